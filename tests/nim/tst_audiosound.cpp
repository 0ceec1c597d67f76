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
#include <QTimer>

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

// The objects of a class (by name: the test does not link the media library) under `root`.
QObjectList mediaObjects(QObject *root, const char *className)
{
    QObjectList found;
    for (QObject *child : root->findChildren<QObject *>()) {
        if (child->inherits(className))
            found.append(child);
    }
    return found;
}

// Counts, each time an object is made under the module's object, the capture sessions there.
class SessionsAtEachChild : public QObject
{
public:
    explicit SessionsAtEachChild(QObject *module)
        : m_module(module)
    {
        module->installEventFilter(this);
    }
    ~SessionsAtEachChild() override
    {
        if (m_module)
            m_module->removeEventFilter(this);
    }
    QList<int> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The child is not made yet: it is no session by its class, whatever it will be.
        if (watched == m_module && event->type() == QEvent::ChildAdded)
            counts.append(mediaObjects(m_module, "QMediaCaptureSession").size());
        return false;
    }

private:
    QPointer<QObject> m_module;
};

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
            QJsonDocument(QJsonObject{{"url", url}, {"ext", "m4a"}}).toJson(QJsonDocument::Compact);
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

    // A recording started at once after one that heard nothing (a tap on the button, then a
    // press) finds the session of the one before deleted, with the recorder and input it held,
    // before any object of its own is made. Both come in one turn of the event loop, as in the
    // program's handlers: the deferred deletion of the session has not run by then.
    void sessionBeforeIsGoneWhenTheNextStarts()
    {
        QVERIFY(moduleObject);
        log->clear();
        bool started = false;
        bool beforeGone = false;
        QList<int> sessionsAtEachChild;
        int sessions = -1, recorders = -1, inputs = -1;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            if (nim::Audio::StartCapture("voice_msg", "", 0, 180)) {
                const QPointer<QObject> before =
                    mediaObjects(moduleObject, "QMediaCaptureSession").value(0);
                nim::Audio::StopCapture();
                SessionsAtEachChild watch(moduleObject);
                started = before && nim::Audio::StartCapture("voice_msg", "", 0, 180);
                beforeGone = before.isNull();
                sessionsAtEachChild = watch.counts;
                sessions = mediaObjects(moduleObject, "QMediaCaptureSession").size();
                recorders = mediaObjects(moduleObject, "QMediaRecorder").size();
                inputs = mediaObjects(moduleObject, "QAudioInput").size();
            }
            loop.quit();
        });
        loop.exec();
        QVERIFY(started);
        QVERIFY(beforeGone);
        QVERIFY(!sessionsAtEachChild.isEmpty());
        QCOMPARE(sessionsAtEachChild, QList<int>(sessionsAtEachChild.size(), 0));
        QCOMPARE(sessions, 1);
        QCOMPARE(recorders, 1);
        QCOMPARE(inputs, 1);
        QVERIFY(nim::Audio::StopCapture());
        TRY_COMPARE(log->lines().filter("[NimService] 录音完成").size(), 2);
        QCOMPARE(log->lines().filter(captureFailedLine()).size(), 2);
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
    // file, empty when none came. The media back end at times never opens a recording's input
    // (about one recording in eight with four sanitized runs at once), or on a loaded machine has
    // taken in none of what was said by the stop: that recording must end as a failed one, and
    // a later one must record.
    QString record(const QByteArray &samples)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QSignalSpy clips(service(), &NimService::voiceRecordFinished);
            const int ended = log->lines().filter("[NimService] 录音完成").size();
            if (!nim::Audio::StartCapture("voice_msg", "", 0, 180))
                return {};
            const bool open =
                QTest::qWaitFor([this] { return server.inputStreams() == 1; }, kTryLimitMs);
            if (open)
                server.say(samples);
            nim::Audio::StopCapture();
            const auto reported = [this, ended] {
                return log->lines().filter("[NimService] 录音完成").size() > ended;
            };
            if (!QTest::qWaitFor(reported, kTryLimitMs))
                return {};
            if (open && !clips.isEmpty())
                return clips.first().first().toString();
            if (!log->lines()
                     .filter("[NimService] 录音完成")
                     .last()
                     .startsWith(captureFailedLine()) ||
                !clips.isEmpty())
                return {};
            qWarning(open ? "the media back end heard nothing before the stop; recording again"
                          : "the media back end did not open the input; recording again");
        }
        return {};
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
