#include "app/NimService.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"
#include "platform/nim/Audio.h"
#include "platform/nim/testing.h"
#include "support/Bubbles.h"
#include "support/LogCapture.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

using testsupport::SoundServer;
namespace tone = testsupport::tone;

namespace {

constexpr int kToneMs = 1500;
constexpr int kPadMs = 300;
// What a play may lose or gain at its ends: a window of the measure and the server's latency.
constexpr int kWholeMs = 100;
// What the measure may miss of a clip written sample by sample: a window at each end of its tone.
constexpr int kEdgesMs = 20;

NimService *service()
{
    return NimService::instance();
}

QString captureFailedLine()
{
    return QStringLiteral("[NimService] 录音完成: rescode= 500 path=  duration= ");
}

QString moduleFile(const QString &dir)
{
    return QDir(dir).filePath(QLatin1String(nim::kAudioModuleFile));
}

bool moduleBeside(const QString &dir)
{
    return QFileInfo::exists(moduleFile(dir));
}

std::unique_ptr<nim::AudioModule> loadModule(const QString &dir)
{
    QLibrary library(moduleFile(dir));
    const auto entry =
        reinterpret_cast<nim::AudioModuleEntry>(library.resolve(nim::kAudioModuleEntry));
    return std::unique_ptr<nim::AudioModule>(entry ? entry() : nullptr);
}

} // namespace

// Voice clips through the real media back end and a sound server of the test's own, as the
// program has them: the desktop audio module loaded and readied as at the IM sign-in, what the
// microphone gives recorded, and what a play gives heard on the speaker.
class AudioSoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!server.start())
            QSKIP(qPrintable("no sound server: " + server.error()));
        log = std::make_unique<testsupport::LogCapture>();
        nim::testing::reset();
        // The module beside the program, not the scripted one, loaded as the program loads it;
        // its object is kept to look at the media objects it holds.
        nim::Audio::SetModuleLoader({moduleBeside, [this](const QString &dir) {
                                         auto module = loadModule(dir);
                                         moduleObject = dynamic_cast<QObject *>(module.get());
                                         return module;
                                     }});
        service()->initAudio();
        QVERIFY(nim::Audio::IsLoaded());
        // As at the sign-in; a use that comes first waits for the load.
        nim::Audio::Prepare();
        QVERIFY(!nim::Audio::PlayAudio(QDir::temp().filePath("missing.m4a").toStdString(), "", ""));
        QVERIFY(moduleObject);
    }
    void cleanupTestCase()
    {
        service()->cleanupAudio();
        log.reset();
    }

    // The microphone is open while a recording runs and at no other time: not after the module
    // was readied at the sign-in, not between recordings; each recording opens it again.
    void microphoneOpenOnlyWhileRecording()
    {
        TRY_COMPARE(server.inputStreams(), 0);
        for (int clip = 0; clip < 2; ++clip) {
            QVERIFY(!record(tone::between(kPadMs, kToneMs)).isEmpty());
            TRY_COMPARE(server.inputStreams(), 0);
        }
    }

    // A clip received from a peer, downloaded into the voice cache, plays whole: the first time,
    // and again from the cache.
    void receivedClipPlaysWholeFirstAndAgain()
    {
        const QString clip = record(tone::between(kPadMs, kToneMs));
        QVERIFY(!clip.isEmpty());
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        FakeBackend backend;
        QVERIFY(backend.listenLocal());
        backend.route("GET", "/voice/clip", [bytes](const RecordedRequest &) {
            FakeReply reply;
            reply.body = bytes;
            return reply;
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/voice/clip").arg(backend.port());
        const QString source =
            QJsonDocument(QJsonObject{{"url", url}, {"ext", QFileInfo(clip).suffix()}})
                .toJson(QJsonDocument::Compact);
        QDir(paths::voiceCacheDir()).removeRecursively();
        MessageDisplayWidget view;
        view.resize(600, 600);
        connect(&view, &MessageDisplayWidget::voicePlaybackRequested, service(),
                &NimService::playVoice);
        view.append(testsupport::bubbles::voice("v1", false, QDateTime::currentDateTime(), source,
                                                kToneMs + 2 * kPadMs, "小王"));
        for (int play = 0; play < 3; ++play) {
            const QByteArray heard = playAndHear([&] { view.playVoice(source); });
            const QString what = QStringLiteral("play %1: %2 ms of tone, from %3 ms on")
                                     .arg(play)
                                     .arg(tone::toneMs(heard))
                                     .arg(tone::firstToneMs(heard));
            QVERIFY2(qAbs(tone::toneMs(heard) - kToneMs) <= kWholeMs, qPrintable(what));
        }
        QCOMPARE(backend.requestsTo("GET", "/voice/clip").size(), 1);
    }

    // A capture that ends before any sound came is a failed recording: no clip, no file left;
    // the next one records.
    void emptyCaptureFailsAndTheNextRecords()
    {
        QSignalSpy clips(service(), &NimService::voiceRecordFinished);
        log->clear();
        const QStringList files = QDir(audioDir()).entryList(QDir::Files);
        QVERIFY(nim::Audio::StartCapture("voice_msg", "", 0, 180));
        QVERIFY(nim::Audio::StopCapture());
        TRY_VERIFY(log->lines().filter("[NimService] 录音完成").size() == 1);
        QVERIFY2(
            log->lines().filter("[NimService] 录音完成").first().startsWith(captureFailedLine()),
            qPrintable(log->lines().filter("[NimService] 录音完成").first()));
        QCOMPARE(clips.size(), 0);
        QCOMPARE(QDir(audioDir()).entryList(QDir::Files), files);

        const QString clip = record(tone::between(kPadMs, kToneMs));
        QVERIFY(!clip.isEmpty());
    }

    // A microphone that gives nothing (its source suspended on the server: an input opened on it
    // never readies) fails the recording by itself, while it is still held: a second input is
    // tried, then the failure is told; no clip comes and no file is left. Each try opens one
    // input at most; the ones still opening close as soon as they open, and the next recording on
    // a working microphone records.
    void silentMicrophoneIsToldWhileHeld()
    {
        QSignalSpy clips(service(), &NimService::voiceRecordFinished);
        log->clear();
        const QStringList files = QDir(audioDir()).entryList(QDir::Files);
        QVERIFY(server.suspendMicrophone(true));
        QVERIFY(nim::Audio::StartCapture("voice_msg", "", 0, 180));
        int mostInputs = 0;
        const auto told = [&] {
            mostInputs = qMax(mostInputs, server.inputStreams());
            return !log->lines().filter("[NimService] 录音完成").isEmpty();
        };
        const bool ended = QTest::qWaitFor(told, kTryLimitMs);
        QVERIFY(server.suspendMicrophone(false));
        QVERIFY(ended);
        QCOMPARE(log->lines().filter("[NimService] 录音完成"),
                 QStringList{captureFailedLine() + "0"});
        QVERIFY2(mostInputs <= 2, qPrintable(QString::number(mostInputs)));
        TRY_COMPARE(server.inputStreams(), 0);
        // Stopping what already ended tells nothing more.
        QVERIFY(nim::Audio::StopCapture());
        QCOMPARE(clips.size(), 0);
        QCOMPARE(QDir(audioDir()).entryList(QDir::Files), files);

        QVERIFY(!record(tone::between(kPadMs, kToneMs)).isEmpty());
    }

    // A play ends once the clip's last sample reached the speaker, not when the output took it:
    // the clip's end is heard whole before what is played after the play was told finished,
    // however much of it the output still held. The clips end in tone; the short one's tone is
    // no longer than what the output holds.
    void playEndsOnceTheClipsEndWasHeard_data()
    {
        QTest::addColumn<int>("toneMs");
        QTest::newRow("long") << kToneMs;
        QTest::newRow("short") << 100;
    }
    void playEndsOnceTheClipsEndWasHeard()
    {
        QFETCH(int, toneMs);
        const QString clip = QDir(audioDir()).filePath(QStringLiteral("ends_in_tone.wav"));
        QFile file(clip);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tone::wav(tone::after(kPadMs, toneMs)));
        file.close();
        bool played = false;
        const QByteArray heard =
            playAndHear([&] { played = nim::Audio::PlayAudio(clip.toStdString(), "", ""); });
        QVERIFY(played);
        const QString what = QStringLiteral("%1 ms of tone, from %2 ms to %3 ms")
                                 .arg(tone::toneMs(heard))
                                 .arg(tone::firstToneMs(heard))
                                 .arg(tone::lastToneEndMs(heard));
        // A loaded machine may play it with gaps, which only add windows.
        QVERIFY2(tone::toneMs(heard) >= toneMs - kEdgesMs, qPrintable(what));
    }

private:
    static QString audioDir()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/audio";
    }

    // Records what is said once the microphone is open, so the clip holds all of it; the clip's
    // file, empty when none came: a recording that fails fails the test.
    QString record(const QByteArray &samples)
    {
        QSignalSpy clips(service(), &NimService::voiceRecordFinished);
        const int ended = log->lines().filter("[NimService] 录音完成").size();
        if (!nim::Audio::StartCapture("voice_msg", "", 0, 180))
            return {};
        if (!QTest::qWaitFor([this] { return server.inputStreams() == 1; }, kTryLimitMs))
            return {};
        // Said once the input is open: what comes before is no part of the clip.
        server.say(samples);
        nim::Audio::StopCapture();
        const auto reported = [this, ended] {
            return log->lines().filter("[NimService] 录音完成").size() > ended;
        };
        if (!QTest::qWaitFor(reported, kTryLimitMs) || clips.isEmpty())
            return {};
        return clips.first().first().toString();
    }

    // What the speaker gave while `play` played a clip to its end.
    QByteArray playAndHear(const std::function<void()> &play)
    {
        log->clear();
        if (!server.listen())
            return {};
        play();
        const auto ended = [this] {
            return !log->lines().filter("[NimService] 播放完成").isEmpty();
        };
        if (!QTest::qWaitFor(ended, kTryLimitMs))
            return {};
        return server.heardBeforeMark();
    }

    SoundServer server;
    std::unique_ptr<testsupport::LogCapture> log;
    QPointer<QObject> moduleObject;
};

NUVARIN_TEST_MAIN(AudioSoundTest)
#include "tst_audiosound.moc"
