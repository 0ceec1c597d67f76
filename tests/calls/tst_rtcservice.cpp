/*
 * Runs the program's single RtcService against a scripted engine and checks the calls that reach
 * the engine, the signals that come out and the lines that are logged. The tests share that
 * service and depend on their order: the first ones need it without an engine,
 * initOnceRetryAfterFailure then creates one, and the call tests after it use that engine. init
 * ends any call and clears the recorded engine calls, but leaves the log alone, so tests compare
 * the log from a remembered position or by counts. The last tests load the sound libraries at run
 * time and check that ALSA's own messages reach the same log.
 */
#include "support/EngineProbe.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include "calls/RtcService.h"
#include "calls/SoundLibraryLog.h"
#include "core/Paths.h"
#include "platform/nertc/AudioDevice.h"
#include "platform/nertc/AudioFormat.h"
#include "platform/nertc/testing.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dlfcn.h>

using testsupport::engineCalls;
namespace engine = nertc::testing;

namespace {

// It has 32 characters, which is the number the log line checked in logNeverHoldsTheKey shows in
// place of the key.
const QString kKey = QStringLiteral("5f1e2d3c4b5a69788796a5b4c3d2e1f0");

// Keeps its lines from test to test. logNeverHoldsTheKey needs those of the earlier inits, so the
// tests that clear the log come after it.
std::unique_ptr<testsupport::LogCapture> logLines;

// The folder beside the test program, which is the service's first choice as long as it can be
// written to.
QString rtcLogDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("rtc_logs");
}

// Counts over everything captured so far, not just the current test. Where earlier tests may have
// logged the same line, take the count before and after and compare the difference, as endCall
// does.
int countLines(const QString &start)
{
    int n = 0;
    for (const QString &line : logLines->lines())
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

} // namespace

// One service for the whole program, as in the client: the tests run in order, first without an
// engine, then with one.
class RtcServiceTest : public QObject
{
    Q_OBJECT

    RtcService *rtc = nullptr;

private slots:
    void initTestCase()
    {
        logLines = std::make_unique<testsupport::LogCapture>();
        engine::reset();
        rtc = RtcService::instance();
        // A second request must give the same object, since all the tests below act on one shared
        // service.
        QCOMPARE(RtcService::instance(), rtc);
    }
    void cleanupTestCase()
    {
        rtc->destroyEngine();
        logLines.reset();
    }
    // Runs before each data row too. The call is ended first, so that the leave it may cause is
    // wiped by clearCalls and stays out of the test's list. With no engine yet, ending the call
    // does no harm.
    void init()
    {
        rtc->endCall();
        engine::setAutomaticEvents(false);
        engine::clearCalls();
    }

    // Without an engine a voice start reports an error, a video start only logs; the speaker
    // and microphone switches do nothing, the camera switch only logs.
    void startBeforeInit_data()
    {
        QTest::addColumn<bool>("video");
        // How many errorOccurred signals the start gives: one for voice, none for video.
        QTest::addColumn<int>("errors");
        QTest::newRow("voice") << false << 1;
        QTest::newRow("video") << true << 0;
    }
    void startBeforeInit()
    {
        QFETCH(bool, video);
        QFETCH(int, errors);
        QSignalSpy errorSpy(rtc, &RtcService::errorOccurred);
        const bool started = video ? rtc->startVideoCall("call_a", "1001", "")
                                   : rtc->startVoiceCall("call_a", "1001", "");
        QVERIFY(!started);
        QVERIFY(!rtc->inChannel);
        // The signal is sent within the start call itself, so the spy is read without waiting.
        QCOMPARE(errorSpy.size(), errors);
        if (errors)
            QCOMPARE(errorSpy.first(), (QVariantList{-1, QStringLiteral("RTC引擎未初始化")}));
        // Both kinds end with the same log line; only the signal sets them apart.
        QCOMPARE(logLines->lines().last(), QStringLiteral("[RtcService] 引擎未初始化"));
    }
    void switchesBeforeInit()
    {
        // Remembers where the log stands, since it still holds the lines of earlier tests.
        const int before = logLines->lines().size();
        rtc->setSpeakerEnabled(true);
        rtc->setMicrophoneMuted(true);
        QCOMPARE(logLines->lines().size(), before);
        rtc->setCameraMuted(true);
        // Comparing all that was added shows that the camera switch wrote exactly one line.
        QCOMPARE(logLines->lines().mid(before), QStringList{"[RtcService] 摄像头: 关闭"});
        QVERIFY(engineCalls().isEmpty());
    }

    // A failed init can be repeated; once it succeeds, later inits touch nothing.
    void initOnceRetryAfterFailure()
    {
        // The first of two ways to fail: no engine is created at all, which is reported as code
        // -1.
        engine::setCreateFails(true);
        QVERIFY(!rtc->init(kKey));
        QCOMPARE(countLines("[RtcService] 初始化 RTC 引擎失败, code: -1"), 1);
        engine::setCreateFails(false);
        // The second way: the engine is created but refuses to initialise, and its own code is
        // passed on to the log.
        engine::setResult("initialize", 20042);
        QVERIFY(!rtc->init(kKey));
        QCOMPARE(countLines("[RtcService] 初始化 RTC 引擎失败, code: 20042"), 1);
        // Only the second attempt had an engine to give back. The refused one is destroyed at
        // once, so the next init starts from nothing.
        QCOMPARE(engine::enginesDestroyed(), 1);
        // After a failed init the service still behaves as if it had no engine.
        QVERIFY(!rtc->startVoiceCall("call_a", "1001", ""));

        // Clears the scripted failure and the counters, so the created count checked at the end
        // starts from zero here. Automatic events are switched off again after it.
        engine::reset();
        engine::setAutomaticEvents(false);
        QVERIFY(rtc->init(kKey));
        QVERIFY(QFileInfo(rtcLogDir()).isDir());
        const engine::ContextRecord context = engine::lastContext();
        QCOMPARE(QString::fromStdString(context.appKey), kKey);
        // The engine is given the path with the platform's own separators.
        QCOMPARE(QString::fromStdString(context.logDir), QDir::toNativeSeparators(rtcLogDir()));
        // One line in the whole log, although init has run three times by now: the failed attempts
        // never got as far as the version.
        QCOMPARE(countLines("[RtcService] NERTC SDK 版本: 5.6.0"), 1);
        QCOMPARE(logLines->lines().last(),
                 QStringLiteral("[RtcService] RTC 引擎初始化成功（通过桥接 DLL）"));

        engine::clearCalls();
        // A different key makes the point: the second init returns true, yet the engine keeps the
        // first key, as no call reaches it and no new engine is created.
        QVERIFY(rtc->init(QStringLiteral("ffffffffffffffffffffffffffffffff")));
        QVERIFY(engineCalls().isEmpty());
        QCOMPARE(engine::enginesCreated(), 1);
        QCOMPARE(logLines->lines().last(), QStringLiteral("[RtcService] 已经初始化过"));
    }

    // The engine logs beside the program when it may write there, else in the data folder.
    void logFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString writable = paths::rtcLogDir(dir.path());
        QCOMPARE(writable, dir.filePath("rtc_logs"));
        // Asking for the path also creates the folder.
        QVERIFY(QFileInfo(writable).isDir());

        // A folder that cannot be made there (a file stands in the way).
        QFile blocker(dir.filePath("program"));
        // A plain file takes the place of the program folder. No folder can be made below a file,
        // whoever runs the test, whereas a read-only folder would not stop an administrator.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString fallback = paths::rtcLogDir(blocker.fileName());
        // The same folder name, now under the program's data folder.
        QCOMPARE(fallback, paths::appDataDir() + "/rtc_logs");
        QVERIFY(QFileInfo(fallback).isDir());
    }

    // What reaches the engine: always uid 0, the token as given ("" when empty).
    void joinRequest_data()
    {
        QTest::addColumn<bool>("video");
        // Ends up only in the log line. The engine is given 0 whatever stands here, as the last
        // row shows with 99.
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("voice, empty token")
            << false << "1001"
            << "" << QStringList{"enableLocalAudio(true)", "joinChannel(,call_a,0)"};
        QTest::newRow("voice, token")
            << false << "1001"
            << "tk-1" << QStringList{"enableLocalAudio(true)", "joinChannel(tk-1,call_a,0)"};
        // A video start makes the same two engine calls as a voice start, so only the log tells
        // them apart.
        QTest::newRow("video asks for audio only")
            << true << "99"
            << "" << QStringList{"enableLocalAudio(true)", "joinChannel(,call_a,0)"};
    }
    void joinRequest()
    {
        QFETCH(bool, video);
        QFETCH(QString, uid);
        QFETCH(QString, token);
        QFETCH(QStringList, calls);
        const int before = logLines->lines().size();
        QVERIFY(video ? rtc->startVideoCall("call_a", uid, token)
                      : rtc->startVoiceCall("call_a", uid, token));
        QVERIFY(rtc->inChannel);
        QCOMPARE(engineCalls(), calls);
        // Empty for voice, because the line about preparing to join names the kind only for video,
        // while the line about the started call names it for both.
        const QString kind = video ? QStringLiteral("视频") : QString();
        // Three lines in this order and nothing else. The token appears by length alone, so "tk-1"
        // is logged as 4.
        QCOMPARE(logLines->lines().mid(before),
                 (QStringList{
                     QStringLiteral("[RtcService] 准备加入%1频道, channel: call_a token长度: %2")
                         .arg(kind)
                         .arg(token.size()),
                     "[RtcService] tovilink_join_channel 返回: 0",
                     QStringLiteral("[RtcService] 开始%1通话, channel: call_a uid: %2")
                         .arg(video ? "视频" : "语音", uid)}));
    }

    // A start while in a channel: the same channel of the same kind joins nothing; another
    // channel or the other kind leaves first and joins again.
    void startWhileInChannel_data()
    {
        QTest::addColumn<bool>("firstVideo");
        QTest::addColumn<bool>("secondVideo");
        QTest::addColumn<QString>("secondChannel");
        QTest::addColumn<QStringList>("calls");
        // The first two calls are what ending a call makes, the last two what a new join makes.
        const QStringList rejoin = {"leaveChannel()", "enableLocalAudio(false)",
                                    "enableLocalAudio(true)", "joinChannel(,call_a,0)"};
        // An empty list means that the start returned true without touching the engine.
        QTest::newRow("voice, voice") << false << false << "call_a" << QStringList();
        QTest::newRow("video, video") << true << true << "call_a" << QStringList();
        QTest::newRow("voice, video") << false << true << "call_a" << rejoin;
        QTest::newRow("video, voice") << true << false << "call_a" << rejoin;
        QTest::newRow("voice, other channel")
            << false << false << "call_b"
            << QStringList{"leaveChannel()", "enableLocalAudio(false)", "enableLocalAudio(true)",
                           "joinChannel(,call_b,0)"};
    }
    void startWhileInChannel()
    {
        QFETCH(bool, firstVideo);
        QFETCH(bool, secondVideo);
        QFETCH(QString, secondChannel);
        QFETCH(QStringList, calls);
        auto start = [this](bool video, const QString &channel) {
            return video ? rtc->startVideoCall(channel, "1001", "")
                         : rtc->startVoiceCall(channel, "1001", "");
        };
        QVERIFY(start(firstVideo, "call_a"));
        // Drops the first join, so the list holds only what the second start did.
        engine::clearCalls();
        QVERIFY(start(secondVideo, secondChannel));
        QVERIFY(rtc->inChannel);
        QCOMPARE(engineCalls(), calls);
    }

    // A refused join: voice reports it, video only logs; neither counts as in a channel.
    void refusedJoin_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("channel");
        // What the engine is told to answer, with 0 for no script. The empty channel name needs
        // none, as it is refused by itself with the invalid-argument code.
        QTest::addColumn<int>("scripted");
        QTest::addColumn<int>("code");
        QTest::newRow("voice, engine code") << false << "call_a" << 20009 << 20009;
        QTest::newRow("voice, empty channel")
            << false << "" << 0 << int(nertc::kErrorInvalidArgument);
        QTest::newRow("video, engine code") << true << "call_a" << 20009 << 20009;
    }
    void refusedJoin()
    {
        QFETCH(bool, video);
        QFETCH(QString, channel);
        QFETCH(int, scripted);
        QFETCH(int, code);
        if (scripted)
            engine::setResult("joinChannel", scripted);
        QSignalSpy errorSpy(rtc, &RtcService::errorOccurred);
        QVERIFY(!(video ? rtc->startVideoCall(channel, "1001", "")
                        : rtc->startVoiceCall(channel, "1001", "")));
        // Taken back here because init does not clear scripted results, and every later join would
        // be refused.
        engine::setResult("joinChannel", 0);
        QVERIFY(!rtc->inChannel);
        // Voice and video log the refusal alike; the difference lies in the signal checked below.
        QCOMPARE(logLines->lines().last(),
                 QStringLiteral("[RtcService] 加入频道失败, code: %1").arg(code));
        if (video) {
            QCOMPARE(errorSpy.size(), 0);
        } else {
            QCOMPARE(errorSpy.size(), 1);
            // The code is given twice, as the signal's number and inside its text: 20009 comes
            // with a text ending in (code=20009).
            QCOMPARE(errorSpy.first(),
                     (QVariantList{code, QStringLiteral("加入频道失败(code=%1)").arg(code)}));
        }
    }

    // Engine-thread events arrive on the GUI thread as signals, in the engine's order.
    void eventsArriveOnGuiThreadInOrder()
    {
        QStringList received;
        bool allOnGui = true;
        // Owns the connections below. When it goes out of scope they go with it, so the shared
        // service cannot later call lambdas that refer to this test's locals.
        QObject context;
        auto seen = [&](const QString &text) {
            received << text;
            // Once one signal has arrived on another thread the flag stays false, whatever
            // follows.
            allOnGui = allOnGui && QThread::currentThread() == qApp->thread();
        };
        connect(rtc, &RtcService::joinedChannel, &context,
                [&](const QString &c, const QString &u) { seen("joined " + c + " " + u); });
        connect(rtc, &RtcService::remoteUserJoined, &context,
                [&](const QString &u) { seen("remoteJoined " + u); });
        connect(rtc, &RtcService::remoteUserLeft, &context,
                [&](const QString &u) { seen("remoteLeft " + u); });
        connect(rtc, &RtcService::errorOccurred, &context, [&](int code, const QString &m) {
            seen(QString("error %1 [%2]").arg(code).arg(m));
        });
        connect(rtc, &RtcService::leftChannel, &context, [&] { seen("left"); });

        // The first id is the largest 64-bit unsigned value and the second is one more than 32
        // bits can hold. Passing either through a signed or narrower type would change the
        // expected text.
        QVERIFY(engine::fireJoinChannel(18446744073709551615ull, 4294967296ull, 0, 12));
        QVERIFY(engine::fireUserJoined(7, "peer"));
        // Gives no signal, only the log line counted at the end. That is why eight events lead to
        // seven entries.
        QVERIFY(engine::fireConnectionStateChange(3, 14));
        QVERIFY(engine::fireError(30, "网络错误"));
        QVERIFY(engine::fireUserLeft(7, 1));
        // A null description must come out as an empty text.
        QVERIFY(engine::fireError(31, nullptr));
        // A join report with a non-zero result becomes an error carrying that code, not a
        // joinedChannel.
        QVERIFY(engine::fireJoinChannel(1, 2, 408, 0));
        QVERIFY(engine::fireLeaveChannel(0));
        // The events cross from the engine's thread, so they arrive only as the event loop runs.
        TRY_COMPARE(received.size(), 7);
        QCOMPARE(received, (QStringList{"joined 18446744073709551615 4294967296", "remoteJoined 7",
                                        "error 30 [网络错误]", "remoteLeft 7", "error 31 []",
                                        "error 408 [加入频道失败]", "left"}));
        QVERIFY(allOnGui);
        QCOMPARE(countLines("[RtcService] 连接状态变化, state: 3 reason: 14"), 1);
    }

    // Every successful join report restarts the count; its first tick says 1. A leave report
    // stops the timer.
    void joinReportRestartsTheCounter()
    {
        QVERIFY(rtc->startVoiceCall("call_a", "1001", ""));
        QSignalSpy ticks(rtc, &RtcService::callDurationUpdated);
        QSignalSpy joined(rtc, &RtcService::joinedChannel);
        // Automatic events are off, so the report that starts the count is sent by hand.
        QVERIFY(engine::fireJoinChannel(900, 42, 0, 0));
        QVERIFY(joined.wait(kTryLimitMs));
        // Both ids are passed on as text, the channel's first and the user's second.
        QCOMPARE(joined.first(), (QVariantList{"900", "42"}));
        // Lets the count reach 2, so that the restart below can be told from a count that simply
        // goes on.
        TRY_COMPARE(ticks.size(), 2);
        QCOMPARE(ticks.at(0).first().toInt(), 1);
        QCOMPARE(ticks.at(1).first().toInt(), 2);

        QVERIFY(engine::fireJoinChannel(900, 42, 0, 0));
        QVERIFY(joined.wait(kTryLimitMs));
        // Cleared only after the second report has arrived, which throws out ticks of the old
        // count. The next one must say 1; without a restart it would say 3 or more.
        ticks.clear();
        QVERIFY(ticks.wait(kTryLimitMs));
        QCOMPARE(ticks.first().first().toInt(), 1);

        QSignalSpy left(rtc, &RtcService::leftChannel);
        QVERIFY(engine::fireLeaveChannel(0));
        QVERIFY(left.wait(kTryLimitMs));
        QTimer *timer = rtc->findChild<QTimer *>();
        // The service keeps its timer as a child object, so it can be found and checked directly
        // instead of waiting to see that no tick comes.
        QVERIFY(timer && !timer->isActive());
        QVERIFY(rtc->inChannel); // a leave report changes no flag
    }

    // Ending a call leaves the channel and turns local audio off, in that order, and logs one
    // line. With no call running it does nothing and logs nothing.
    void endCall_data()
    {
        QTest::addColumn<bool>("inChannel");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("endLines");
        QTest::newRow("in a channel")
            << true << QStringList{"leaveChannel()", "enableLocalAudio(false)"} << 1;
        QTest::newRow("idle") << false << QStringList() << 0;
    }
    void endCall()
    {
        QFETCH(bool, inChannel);
        QFETCH(QStringList, calls);
        QFETCH(int, endLines);
        if (inChannel)
            QVERIFY(rtc->startVoiceCall("call_a", "1001", ""));
        engine::clearCalls();
        // Earlier tests have ended calls too, so only the growth of the count says something about
        // this one.
        const int before = countLines("[RtcService] 通话结束");
        rtc->endCall();
        QVERIFY(!rtc->inChannel);
        QCOMPARE(engineCalls(), calls);
        QCOMPARE(countLines("[RtcService] 通话结束") - before, endLines);
        // The idempotent return no longer applies: the same channel joins again.
        engine::clearCalls();
        QVERIFY(rtc->startVoiceCall("call_a", "1001", ""));
        // The two calls are enableLocalAudio(true) and joinChannel. A service that still believed
        // itself in the channel would make none.
        QCOMPARE(engineCalls().size(), 2);
    }

    // init has ended any call, so this also shows that the microphone and speaker switches reach
    // the engine outside a channel. The state read back from the engine proves that the value
    // arrived, not just the call.
    void switches()
    {
        rtc->setMicrophoneMuted(true);
        QCOMPARE(engine::engineState().localAudioMuted, true);
        QCOMPARE(logLines->lines().last(), QStringLiteral("[RtcService] 麦克风: 静音"));
        rtc->setMicrophoneMuted(false);
        QCOMPARE(engine::engineState().localAudioMuted, false);
        QCOMPARE(logLines->lines().last(), QStringLiteral("[RtcService] 麦克风: 开启"));
        QCOMPARE(engineCalls(),
                 (QStringList{"muteLocalAudioStream(true)", "muteLocalAudioStream(false)"}));
        engine::clearCalls();
        rtc->setSpeakerEnabled(false);
        QCOMPARE(logLines->lines().last(), QStringLiteral("[RtcService] 扬声器: 关闭"));
        QCOMPARE(engine::engineState().speakerEnabled, false);
        rtc->setSpeakerEnabled(true);
        QCOMPARE(engine::engineState().speakerEnabled, true);
        QCOMPARE(engineCalls(),
                 (QStringList{"setSpeakerEnabled(false)", "setSpeakerEnabled(true)"}));
        engine::clearCalls();
        // Even with an engine present the camera switch is only logged, as it was before the init.
        rtc->setCameraMuted(false);
        QCOMPARE(logLines->lines().last(), QStringLiteral("[RtcService] 摄像头: 开启"));
        QVERIFY(engineCalls().isEmpty());
    }

    // Unscripted, the engine's own join report comes through with the channel's id.
    void engineJoinReportReachesTheService()
    {
        // The one test that lets the engine report by itself; init switches this off again before
        // the next.
        engine::setAutomaticEvents(true);
        QSignalSpy joined(rtc, &RtcService::joinedChannel);
        QVERIFY(rtc->startVoiceCall("call_auto", "1001", ""));
        QVERIFY(joined.wait(kTryLimitMs));
        QCOMPARE(joined.first().at(0).toString(),
                 QString::number(engine::channelIdFor("call_auto")));
        // The join asks with uid 0 and leaves the choice to the engine, so the report has to bring
        // a real, non-zero id.
        QVERIFY(joined.first().at(1).toString().toULongLong() != 0);
        QSignalSpy left(rtc, &RtcService::leftChannel);
        rtc->endCall();
        // The leave report also comes from the engine, as its answer to endCall.
        QVERIFY(left.wait(kTryLimitMs));
    }

    // A call may still be running when the engine is destroyed; it is ended first, and the service
    // is then back to having no engine.
    void destroyEngineEndsTheCallAndTheEngine()
    {
        QVERIFY(rtc->startVoiceCall("call_a", "1001", ""));
        engine::clearCalls();
        rtc->destroyEngine();
        // The first two calls are those of endCall. The second leaveChannel belongs to taking down
        // the engine itself.
        QCOMPARE(engineCalls(),
                 (QStringList{"leaveChannel()", "enableLocalAudio(false)", "leaveChannel()"}));
        QCOMPARE(engine::engineState().exists, false);
        QCOMPARE(logLines->lines().last(), QStringLiteral("[RtcService] RTC 引擎已销毁"));
        QSignalSpy errorSpy(rtc, &RtcService::errorOccurred);
        QVERIFY(!rtc->startVoiceCall("call_a", "1001", ""));
        // The same single error as before the first init, so nothing of the old engine is still in
        // use.
        QCOMPARE(errorSpy.size(), 1);
        // Shows that the service can be set up again after a destroy, and leaves it with an engine
        // as the test found it.
        QVERIFY(rtc->init(kKey));
    }

    // The key appears nowhere in the log, only its length.
    void logNeverHoldsTheKey()
    {
        // All lines since the start of the run, which takes in the failed inits, the successful
        // ones and every call in between.
        const QString all = logLines->lines().join('\n');
        QVERIFY(
            all.contains(QStringLiteral("[RtcService] 初始化桥接 DLL, appKey: ****(32) logPath: ") +
                         QDir::toNativeSeparators(rtcLogDir())));
        // Letter case is ignored, so the key would also be found if it were written in capitals.
        QVERIFY(!all.contains(kKey, Qt::CaseInsensitive));
        // Looks for the first eight characters too, which catches a key that was shortened rather
        // than left out.
        QVERIFY(!all.contains(kKey.left(8), Qt::CaseInsensitive));
    }

    // ALSA's handler writes what the library reports as ALSA would, to the debug log.
    void soundLibraryLines_data()
    {
        // With 0 the message stands alone. Any other value is taken as a system error number,
        // whose text is added after a colon, as EIO gives "Input/output error".
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a message") << 0
                                   << "[RtcService] ALSA lib pcm.c:8570:(snd_pcm_recover) "
                                      "underrun occurred";
        QTest::newRow("a system error") << EIO
                                        << "[RtcService] ALSA lib pcm.c:8570:(snd_pcm_recover) "
                                           "underrun occurred: Input/output error";
    }
    void soundLibraryLines()
    {
        QFETCH(int, err);
        QFETCH(QString, expected);
        logLines->clear();
        // Takes a format and its arguments like printf, so "%s occurred" with "underrun" must
        // arrive as one finished text.
        soundlog::alsaMessage("pcm.c", 8570, "snd_pcm_recover", err, "%s occurred", "underrun");
        // The log was cleared just before, so this also proves that one message makes exactly one
        // line.
        QCOMPARE(logLines->lines(), QStringList{expected});
    }

    // Once routed, what ALSA itself reports reaches the log; the call's sound device, opening and
    // closing its streams, leaves the route in place for what the streams report while they run.
    void soundLibraryMessagesGoToTheLog()
    {
        // As the engine's sound device brings it into the program.
        void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(alsa, dlerror());
        // Comes after the library has been loaded, so that there is a handler in the program to
        // replace.
        QVERIFY(soundlog::routeAlsaMessages());
        using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
        // The symbol is a variable that holds the handler, not a function. dlsym therefore gives
        // the address of that variable, and reading through it later shows whichever handler is
        // set at that moment.
        const auto *current = static_cast<Handler *>(dlsym(alsa, "snd_lib_error"));
        QVERIFY(current);
        QCOMPARE(reinterpret_cast<void *>(*current),
                 reinterpret_cast<void *>(&soundlog::alsaMessage));

        // Leaves only what the failed open below makes ALSA report.
        logLines->clear();
        using PcmOpen = int (*)(void **, const char *, int, int);
        // Looked up at run time from the loaded library, so the test needs neither ALSA's headers
        // nor a link to it.
        const auto pcmOpen = reinterpret_cast<PcmOpen>(dlsym(alsa, "snd_pcm_open"));
        QVERIFY(pcmOpen);
        void *pcm = nullptr;
        // A device name that no configuration defines, so the open fails with or without a sound
        // card, and the name makes ALSA's messages easy to find.
        QVERIFY(pcmOpen(&pcm, "nuvarin_no_such_device", 0, 0) < 0);
        const QStringList reported = logLines->lines().filter("nuvarin_no_such_device");
        QVERIFY2(!reported.isEmpty(), qPrintable(logLines->lines().join('\n')));
        // ALSA may report several lines for one failure. The first must have the service's prefix
        // and name ALSA's own source file.
        QVERIFY2(reported.first().startsWith("[RtcService] ALSA lib pcm.c:"),
                 qPrintable(reported.first()));

        // The engine's sound device is a module of its own, expected beside the test program.
        const QString file = QCoreApplication::applicationDirPath() + "/libnertc_portaudio.so";
        void *module = dlopen(file.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(module, dlerror());
        using Entry = nertc::AudioDevice *(*)();
        const auto create = reinterpret_cast<Entry>(dlsym(module, "nertc_portaudio_create_device"));
        QVERIFY(create);
        {
            // The inner block destroys the device before the module is closed. Its destructor is
            // code inside that module and must still be loaded when it runs.
            std::unique_ptr<nertc::AudioDevice> device(create());
            // Played or not, as this machine has a sound card or none.
            device->startPlayback(
                [](std::int16_t *frame) { std::fill(frame, frame + nertc::kFrameSamples, 0); });
            device->stopPlayback();
        }
        // Read through the same address as before, so a handler put in place while the streams
        // were opened or closed would show here.
        QCOMPARE(reinterpret_cast<void *>(*current),
                 reinterpret_cast<void *>(&soundlog::alsaMessage));
        // Closed in the reverse order of loading, the module before the library it was loaded
        // after.
        dlclose(module);
        dlclose(alsa);
    }
};

NUVARIN_TEST_MAIN(RtcServiceTest)
#include "tst_rtcservice.moc"
