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

// The desktop audio module readied ahead, as the IM sign-in does: loaded with Qt Multimedia on a
// thread of its own, without any recording or playback.
class AudioPrepareTest : public QObject
{
    Q_OBJECT

private slots:
    void preparedModuleIsLoadedBeforeTheFirstUse()
    {
        QTemporaryDir data;
        QVERIFY(nim::Audio::Init(data.path().toStdString(),
                                 QCoreApplication::applicationDirPath().toStdString()));
        QVERIFY(!mapped("libnim_audio_module"));
        nim::Audio::Prepare();
        TRY_VERIFY(mapped("libnim_audio_module"));
        QVERIFY(mapped("libQt6Multimedia"));
        // The first playback finds the module there: a missing file is its answer, not a load's.
        QVERIFY(!nim::Audio::PlayAudio((data.path() + "/missing.aac").toStdString(), "", ""));
        nim::Audio::Cleanup();
    }

    // A module that goes while its load runs waits for the load; nothing comes back to it.
    void cleanupDuringTheLoad()
    {
        QTemporaryDir data;
        QVERIFY(nim::Audio::Init(data.path().toStdString(),
                                 QCoreApplication::applicationDirPath().toStdString()));
        nim::Audio::Prepare();
        QCoreApplication::processEvents();
        nim::Audio::Cleanup();
        QVERIFY(!nim::Audio::IsLoaded());
        QCoreApplication::processEvents();
        QVERIFY(!nim::Audio::IsLoaded());
    }
};

NUVARIN_TEST_MAIN(AudioPrepareTest)
#include "tst_audioprepare.moc"
