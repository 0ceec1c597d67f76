#include "platform/nim/AudioModule.h"
#include "platform/nim/Types.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

namespace {

// A short mono clip of 16-bit samples, a square wave so every part of it is sound.
QByteArray waveClip(int milliseconds)
{
    constexpr int kRate = 8000;
    const int samples = kRate * milliseconds / 1000;
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const qint16 sample = (i / 20) % 2 ? 8000 : -8000;
        pcm.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    }
    QByteArray head;
    const auto u32 = [&head](quint32 v) {
        for (int i = 0; i < 4; ++i)
            head.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&head](quint16 v) { head.append(char(v & 0xff)).append(char(v >> 8)); };
    head.append("RIFF");
    u32(36 + pcm.size());
    head.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    head.append("data");
    u32(pcm.size());
    return head + pcm;
}

struct Start
{
    QMediaPlayer::MediaStatus status;
    qint64 position;
    QString source;
};

// Loaded, and not at the end of a play before: a player set going from there plays no sound.
bool loaded(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
}

} // namespace

// The desktop audio module's playback (the module the program loads, over Qt Multimedia): a clip
// starts once its media is loaded and from its start, whether it is the first clip, another
// one after a clip that played to its end, or the same again, any number of times. What the
// test reads is when the module starts the player, which the module decides, not how the sound
// comes out.
class AudioPlaybackTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QLibrary library(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QLatin1String(nim::kAudioModuleFile)));
        const auto entry =
            reinterpret_cast<nim::AudioModuleEntry>(library.resolve(nim::kAudioModuleEntry));
        QVERIFY2(entry, qPrintable(library.errorString()));
        module.reset(entry());
        QVERIFY(module->init(data.path()));
        nim::AudioModule::Sink sink;
        sink.playStopped = [this](int code, const QString &path) {
            stops.append(QStringLiteral("%1 %2").arg(code).arg(QFileInfo(path).fileName()));
        };
        module->setSink(sink);
        starts.clear();
        stops.clear();
        player = nullptr;
        for (const char *name : {"a.wav", "b.wav"}) {
            QFile file(data.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(waveClip(400));
        }
    }

    void cleanup() { module.reset(); }

    void eachClipStartsLoadedFromItsStart()
    {
        const QStringList clips{"a.wav", "b.wav", "b.wav", "b.wav", "b.wav", "a.wav", "a.wav"};
        QStringList ended;
        for (const QString &clip : clips) {
            play(clip);
            ended.append(QStringLiteral("%1 %2").arg(nim::kResSuccess).arg(clip));
            TRY_COMPARE(stops, ended);
        }
        checkStarts(clips);
    }

    // A clip asked for while the one before still loads: only the later one starts.
    void clipReplacedWhileLoading()
    {
        play("a.wav");
        play("b.wav");
        TRY_COMPARE(stops.size(), 2);
        QCOMPARE(stops, (QStringList{QStringLiteral("%1 a.wav").arg(nim::kResSuccess),
                                     QStringLiteral("%1 b.wav").arg(nim::kResSuccess)}));
        checkStarts({"b.wav"});
    }

private:
    // Asks for the clip and notes each time the module sets the player going: the media's
    // status then and where it stood. A start made inside the call is seen when it returns.
    void play(const QString &clip)
    {
        QVERIFY(module->play(data.filePath(clip), 0));
        if (player)
            return;
        auto *object = dynamic_cast<QObject *>(module.get());
        QVERIFY(object);
        player = object->findChild<QMediaPlayer *>();
        QVERIFY(player);
        if (player->playbackState() == QMediaPlayer::PlayingState)
            noteStart();
        connect(player, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) {
                    if (state == QMediaPlayer::PlayingState)
                        noteStart();
                });
    }

    void noteStart()
    {
        starts.append({player->mediaStatus(), player->position(),
                       QFileInfo(player->source().toLocalFile()).fileName()});
    }

    void checkStarts(const QStringList &clips)
    {
        QCOMPARE(starts.size(), clips.size());
        for (int i = 0; i < clips.size(); ++i) {
            const Start &start = starts.at(i);
            const QString what = QStringLiteral("start %1 (%2): status %3, at %4 ms")
                                     .arg(i)
                                     .arg(start.source)
                                     .arg(int(start.status))
                                     .arg(start.position);
            QCOMPARE(start.source, clips.at(i));
            QVERIFY2(loaded(start.status), qPrintable(what));
            QVERIFY2(start.position == 0, qPrintable(what));
        }
    }

    QTemporaryDir data;
    std::unique_ptr<nim::AudioModule> module;
    QPointer<QMediaPlayer> player;
    QList<Start> starts;
    QStringList stops;
};

NUVARIN_TEST_MAIN(AudioPlaybackTest)
#include "tst_audioplayback.moc"
