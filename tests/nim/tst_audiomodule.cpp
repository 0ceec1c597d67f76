#include "platform/nim/Audio.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

bool mapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// The desktop audio module: initialised with the program, loaded (with Qt Multimedia) only by the
// first recording or playback.
class AudioModuleTest : public QObject
{
    Q_OBJECT

private slots:
    void folderWithoutTheModuleFailsAtInit()
    {
        QTemporaryDir data, empty;
        QVERIFY(!nim::Audio::Init(data.path().toStdString(), empty.path().toStdString()));
        QVERIFY(!nim::Audio::IsLoaded());
    }

    void firstPlaybackLoadsTheModule()
    {
        QTemporaryDir data;
        QVERIFY(!mapped("libQt6Multimedia"));
        QVERIFY(nim::Audio::Init(data.path().toStdString(),
                                 QCoreApplication::applicationDirPath().toStdString()));
        QVERIFY(nim::Audio::IsLoaded());
        QVERIFY(!mapped("libnim_audio_module"));
        QVERIFY(!mapped("libQt6Multimedia"));

        // A missing file plays nothing, but the module is there to say so.
        QVERIFY(!nim::Audio::PlayAudio((data.path() + "/missing.aac").toStdString(), "", ""));
        QVERIFY(mapped("libnim_audio_module"));
        QVERIFY(mapped("libQt6Multimedia"));
        nim::Audio::Cleanup();
    }
};

NUVARIN_TEST_MAIN(AudioModuleTest)
#include "tst_audiomodule.moc"
