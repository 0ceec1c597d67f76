/*
 * Drives real call windows through their own blocking loop and checks what is left behind: status
 * text, hang-ups sent, call records and the RTC channel. run() builds one window, acts on it from
 * a script inside that loop and returns an Outcome once it has closed. Signalling is imitated by
 * emitting the service's signals, the RTC engine by firing its events, and time by a settable
 * clock. The services, the host window and the call timings are shared by the tests, so init() and
 * cleanup() put back what a test may have changed.
 */
#include "app/NimService.h"
#include "calls/CallIcon.h"
#include "calls/CallSignaling.h"
#include "calls/CallStyles.h"
#include "calls/CallTimings.h"
#include "calls/CallWindow.h"
#include "calls/RtcService.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "platform/nertc/Types.h"
#include "platform/nertc/testing.h"
#include "platform/nim/testing.h"
#include "support/LogCapture.h"
#include "support/Screenshot.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using namespace testsupport;
namespace engine = nertc::testing;

namespace {

const QString kPeer = QStringLiteral("accid_amy");
const QString kChannel = QStringLiteral("ch-1");
// The clock stands here when the window opens and is answered, then jumps by kTalkSeconds, so a
// talked call is recorded with exactly 75 seconds.
const QDateTime kAnswerTime = QDateTime::fromSecsSinceEpoch(1765000000);
constexpr int kTalkSeconds = 75;

// The message text the caller stores. In the endPaths table status 1 is a talked call, 2 cancelled
// before the answer, 3 rejected and 4 unanswered; only status 1 has a length, as in
// "[CALL_RECORD]audio|1|75".
QString record(int status, int seconds)
{
    return QStringLiteral("[CALL_RECORD]audio|%1|%2").arg(status).arg(seconds);
}

} // namespace

// The call window alone on a signed-in service and the one RTC service, over a plain host window:
// every road a call ends, the RTC errors, the duration, the toggles and the floating bar.
class TestCallWindow : public QObject
{
    Q_OBJECT

    NimService *service = NimService::instance();
    // Both services are singletons shared by the tests, so a channel left open by one would still
    // be open in the next; cleanup() ends it.
    RtcService *rtc = RtcService::instance();
    // Parent of the call window and of the floating bar. It lives through the whole run, so a test
    // that resizes it has to restore the width.
    QWidget host;
    // Shared with the window of the current run: tests set the stored channel id before run() and
    // can read callConnected while the script runs.
    CallState state;

    // What a finished run leaves for checking, gathered because the window itself is gone when
    // run() returns.
    struct Outcome
    {
        QString status; // when the window closed
        int leaves = 0;
        QStringList records;
        bool timedOut = false;
    };

    // Looks a child up by its object name and gives null when there is none or its type differs.
    // The screenshot test uses that null to tell that a voice call has no remote view.
    template<typename T>
    static T *part(const QWidget *window, const char *name)
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    static QString status(const QWidget *window)
    {
        return part<QLabel>(window, "callStatusLabel")->text();
    }

    // Runs a window as caller or callee, in an RTC channel, while `script` acts from inside its
    // loop; the peer answers first when `answered`.
    Outcome run(bool isCaller, bool answered, const std::function<void(CallWindow &)> &script,
                bool video = false, const QString &peerName = QStringLiteral("艾米"))
    {
        // Calls left from sign-in or an earlier run would otherwise be counted as hang-ups of this
        // one.
        nim::testing::clearCalls();
        clock::setNow(kAnswerTime);
        rtc->startVoiceCall(QStringLiteral("call_t"), QStringLiteral("me"), QString());
        // Created before the window, so that a record written at any moment of the run is caught.
        QSignalSpy received(service, &NimService::messageReceived);
        Outcome outcome;
        CallWindow window(service->signaling(), service->messages(), rtc, state, peerName, kPeer,
                          video, isCaller, &host);
        // The label has to be read while the window still exists. Outcome is declared before the
        // window and so outlives it, which keeps the captured reference valid.
        connect(&window, &QDialog::finished, this,
                [&] { outcome.status = status(&window); });
        // A zero timer fires only once window.run() is spinning its loop, so the script meets a
        // window that is already open. With the window as context the timer dies with it.
        QTimer::singleShot(0, &window, [&] {
            // Only a caller waits for an answer; a callee's window is connected from the start, so
            // `answered` has no effect for it.
            if (answered && isCaller)
                emit service->signaling()->callAccepted(kChannel, kPeer);
            // Moved after the answer and before the script: an answered call that ends in the
            // script has lasted 75 seconds by this clock.
            clock::setNow(kAnswerTime.addSecs(kTalkSeconds));
            script(window);
        });
        // Keeps a window that nobody closes from blocking the test. A failed QVERIFY in a script
        // returns from the lambda alone and may leave the window open, and then this timer ends
        // the run and marks it as timed out.
        QTimer::singleShot(kTryLimitMs, &window, [&] {
            outcome.timedOut = true;
            window.reject();
        });
        // Blocks until the window closes; the script and the timers above run inside this call.
        window.run();
        // Lets pending SDK work finish first, so the hang-ups and records read below are complete.
        nim::testing::waitForIdle();
        outcome.leaves = int(nim::testing::calls(QStringLiteral("nim_signaling_leave")).size());
        // The spy holds every message signal of the run. Argument 2 tells the kind and argument 1
        // holds the text, so other kinds of message are left out.
        for (const QList<QVariant> &args : received) {
            if (args.at(2).toString() == QLatin1String("call"))
                outcome.records << args.at(1).toString();
        }
        return outcome;
    }

    // Presses the real button, so its enabled state and its connection are tested along with the
    // handler.
    static void clickHangup(CallWindow &window)
    {
        QTest::mouseClick(part<QPushButton>(&window, "callHangupButton"), Qt::LeftButton);
    }

    // The engine's join answer, delivered to the window before its close timer can run.
    static void joinLate()
    {
        // The event is fired, the engine's own delivery is awaited, and then the calls posted to
        // this thread are run by hand. Returning to the event loop instead could let the 20 ms
        // close timer fire first.
        QVERIFY(engine::fireJoinChannel(7, 7, 0, 5));
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        QCoreApplication::sendPostedEvents();
    }

private slots:
    void initTestCase()
    {
        // Sign-in comes first because the windows are given the service's signalling and messages.
        // Automatic engine events are switched off before the engine is created, so that only
        // events fired by a test reach a window.
        QVERIFY(signInToSdk(service));
        engine::reset();
        engine::setAutomaticEvents(false);
        QVERIFY(rtc->init(kTestAppKey));
        host.resize(1200, 720);
        host.show();
        // Colours and positions are read from the host later, so it must really be on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    void init()
    {
        // Starts each test and each data row from fresh values, whatever the previous one stored.
        state = CallState();
        state.currentSignalingChannelId = kChannel;
        CallTimings timings;
        // Long enough to stay out of the way; the "no answer" row of endPaths shortens it for
        // itself.
        timings.noAnswerMs = 60000;
        timings.closeMs = 20;
        timings.fatalCloseMs = 20;
        // The closing delays are short to keep runs quick, but a device notice must stay long
        // enough for a polling wait to see it before it gives way.
        timings.deviceNoticeMs = 60;
        CallTimings::set(timings);
    }
    void cleanup()
    {
        // Leaves the channel even when a failed check kept the window from doing so, and gives the
        // clock back to real time.
        rtc->endCall();
        clock::reset();
        QVERIFY(nim::testing::waitForIdle());
    }
    void cleanupTestCase()
    {
        CallTimings::set(CallTimings());
        rtc->destroyEngine();
    }

    // Every end of a call: the status it leaves, whether a hang-up goes out, and the one record
    // that only the caller writes.
    void endPaths_data()
    {
        QTest::addColumn<bool>("isCaller");
        QTest::addColumn<bool>("answered");
        // The channel id the state holds when the run starts; empty stands for an invitation not
        // yet confirmed.
        QTest::addColumn<QString>("stored");
        // Fired in order by the script in endPaths(). A word after "ended:" is the channel id the
        // signal carries.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("leaves");
        QTest::addColumn<QStringList>("records");
        const QString ch = kChannel;
        const QString waiting = QStringLiteral("等待对方接受邀请...");
        const QString talking = QStringLiteral("通话已接通");
        const QString gone = QStringLiteral("对方已挂断");
        // Expected of a caller whose call was answered and then ended in the script: status 1 and
        // 75 seconds.
        const QStringList talked{record(1, kTalkSeconds)};
        // Cancelling still tells the peer through a hang-up, and the record says status 2 with no
        // length.
        QTest::newRow("caller hangs up before the answer")
            << true << false << ch << QStringList{"hangup"} << waiting << 1
            << QStringList{record(2, 0)};
        QTest::newRow("caller hangs up after the answer")
            << true << true << ch << QStringList{"hangup"} << talking << 1 << talked;
        QTest::newRow("rejected") << true << false << ch << QStringList{"rejected"}
                                  << "对方已拒绝" << 1 << QStringList{record(3, 0)};
        // The join answer arrives while the rejected window is waiting to close, and must neither
        // replace its text nor add a second record.
        QTest::newRow("an RTC join late after the rejection")
            << true << false << ch << QStringList{"rejected", "joined"} << "对方已拒绝" << 1
            << QStringList{record(3, 0)};
        // Without a stored channel id there is nothing to leave by signalling, so no hang-up goes
        // out, yet the record is still written.
        QTest::newRow("rejected before the invitation was confirmed")
            << true << false << "" << QStringList{"rejected"} << "对方已拒绝" << 0
            << QStringList{record(3, 0)};
        QTest::newRow("callEnded for the stored channel")
            << true << true << ch << QStringList{"ended:ch-1"} << gone << 0 << talked;
        // With no id stored there is nothing to compare with, so a callEnded for the unrelated
        // ch-9 ends the call too.
        QTest::newRow("callEnded with no stored channel")
            << true << true << "" << QStringList{"ended:ch-9"} << gone << 0 << talked;
        // The one row where the signal does not end the call: the hang-up and the record come from
        // the click that the script adds.
        QTest::newRow("callEnded with an empty channel id")
            << true << true << ch << QStringList{"ended:"} << "通话已接通" << 1 << talked;
        // The peer's side ended a call that was never answered, and neither a hang-up nor a record
        // follows.
        QTest::newRow("callEnded before the answer")
            << true << false << ch << QStringList{"ended:ch-1"} << gone << 0 << QStringList();
        QTest::newRow("remote user left") << true << true << ch << QStringList{"left"} << gone
                                          << 0 << talked;
        QTest::newRow("remote user left before the answer")
            << true << false << ch << QStringList{"left"} << gone << 0 << QStringList();
        // No event is fired for this row; the shortened timer in endPaths() ends the call, which
        // sends a hang-up and records status 4.
        QTest::newRow("no answer") << true << false << ch << QStringList{"noAnswer"}
                                   << "对方无响应" << 1 << QStringList{record(4, 0)};
        QTest::newRow("fatal RTC error") << true << true << ch << QStringList{"fatal"}
                                         << "错误: 坏了" << 0 << QStringList();
        // Both signals mean that the peer is gone. The first one ends the call and writes the
        // record, and the second must find that already done.
        QTest::newRow("a second end signal writes no second record")
            << true << true << ch << QStringList{"ended:ch-1", "left"} << gone << 0 << talked;
        // A callee sends a hang-up of its own but leaves the record to the caller, so a call is
        // not listed twice.
        QTest::newRow("callee hangs up")
            << false << false << ch << QStringList{"hangup"} << talking << 1 << QStringList();
        QTest::newRow("callee: callEnded")
            << false << false << ch << QStringList{"ended:ch-1"} << gone << 0 << QStringList();
        QTest::newRow("callee: remote user left")
            << false << false << ch << QStringList{"left"} << gone << 0 << QStringList();
    }
    void endPaths()
    {
        QFETCH(bool, isCaller);
        QFETCH(bool, answered);
        QFETCH(QString, stored);
        QFETCH(QStringList, events);
        QFETCH(QString, status);
        // The fetched variable hides the helper status() in this function, which is why the script
        // calls it with the class name.
        const QString expectedStatus = status;
        QFETCH(int, leaves);
        QFETCH(QStringList, records);
        // Replaces the id set by init(), and must happen before run() opens the window.
        state.currentSignalingChannelId = stored;
        // Set before the window exists, so that it starts with the 30 ms limit; init() brings the
        // long limit back for the next row.
        if (events.contains(QStringLiteral("noAnswer"))) {
            CallTimings timings = CallTimings::current();
            timings.noAnswerMs = 30;
            CallTimings::set(timings);
        }
        const Outcome outcome = run(isCaller, answered, [&](CallWindow &window) {
            // The events are fired back to back. A second end signal is thereby raised while the
            // window is still waiting to close after the first.
            for (const QString &event : events) {
                // "noAnswer" matches no branch and is left to the timer. The rejection
                // deliberately carries another channel id, because it must end the call all the
                // same. mid(6) cuts off "ended:", so "ended:ch-1" gives "ch-1" and "ended:" gives
                // an empty id.
                if (event == QLatin1String("hangup"))
                    clickHangup(window);
                else if (event == QLatin1String("rejected"))
                    emit service->signaling()->callRejected(QStringLiteral("ch-other"), kPeer);
                else if (event.startsWith(QLatin1String("ended:")))
                    emit service->signaling()->callEnded(event.mid(6), kPeer);
                else if (event == QLatin1String("left"))
                    QVERIFY(engine::fireUserLeft(42, 0));
                else if (event == QLatin1String("fatal"))
                    QVERIFY(engine::fireError(40009, "坏了"));
                else if (event == QLatin1String("joined"))
                    joinLate();
            }
            // An empty channel id names another channel than the stored one: the call goes on
            // until the caller hangs up.
            if (events == QStringList{"ended:"}) {
                QCOMPARE(TestCallWindow::status(&window), QStringLiteral("通话已接通"));
                clickHangup(window);
            }
        });
        QVERIFY(!outcome.timedOut);
        QCOMPARE(outcome.status, expectedStatus);
        QCOMPARE(outcome.leaves, leaves);
        QCOMPARE(outcome.records, records);
        // Whichever way the call ended, the RTC channel opened by run() must have been left.
        QVERIFY(!rtc->inChannel);
    }

    void callEndedForAnotherChannelLeavesTheCall()
    {
        const Outcome outcome = run(true, true, [&](CallWindow &window) {
            emit service->signaling()->callEnded(QStringLiteral("ch-other"), kPeer);
            // Longer than the 20 ms close delay, so a close wrongly started by the signal would
            // have happened by the check below.
            QTest::qWait(50);
            QVERIFY(window.isVisible());
            QCOMPARE(status(&window), QStringLiteral("通话已接通"));
            clickHangup(window);
        });
        QVERIFY(!outcome.timedOut);
        QCOMPARE(outcome.records, QStringList{record(1, kTalkSeconds)});
    }

    // A device error shows its text and gives way to "通话中"; any other error shows the
    // engine's message and closes the window without a hang-up or a record.
    void rtcErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("fatal");
        QTest::newRow("40000") << 40000 << "麦克风无权限" << false;
        QTest::newRow("40001") << 40001 << "麦克风不可用，通话继续" << false;
        QTest::newRow("40002") << 40002 << "麦克风不可用，通话继续" << false;
        QTest::newRow("40003") << 40003 << "设备异常，通话继续" << false;
        QTest::newRow("40008") << 40008 << "设备异常，通话继续" << false;
        QTest::newRow("50000") << 50000 << "摄像头异常，通话继续" << false;
        QTest::newRow("40009") << 40009 << "错误: 坏了" << true;
        QTest::newRow("-1") << -1 << "错误: 坏了" << true;
    }
    void rtcErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, notice);
        QFETCH(bool, fatal);
        // Collects the texts in the order they appear; the comparison after the run then shows
        // both the notice and what replaced it.
        QStringList seen;
        const Outcome outcome = run(true, true, [&](CallWindow &window) {
            QVERIFY(engine::fireError(code, "坏了"));
            // The error reaches the window through the engine's events, so the text is polled for
            // rather than read at once.
            QVERIFY(QTest::qWaitFor([&] { return status(&window) == notice; }, kTryLimitMs));
            seen << status(&window);
            // A fatal error closes the window by itself; a click here would add the hang-up that
            // must not be sent.
            if (fatal)
                return;
            // The notice is taken back after deviceNoticeMs, 60 ms here. The text that follows
            // differs from the one shown at the answer, so the wait cannot succeed on the old
            // status.
            QVERIFY(QTest::qWaitFor([&] { return status(&window) == QStringLiteral("通话中"); },
                                    kTryLimitMs));
            seen << status(&window);
            QVERIFY(window.isVisible());
            clickHangup(window);
        });
        QVERIFY(!outcome.timedOut);
        if (fatal) {
            QCOMPARE(seen, QStringList{notice});
            QCOMPARE(outcome.status, notice);
            QCOMPARE(outcome.leaves, 0);
            QCOMPARE(outcome.records, QStringList());
        } else {
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            QCOMPARE(seen, (QStringList{notice, "通话中"}));
            QCOMPARE(outcome.records, QStringList{record(1, kTalkSeconds)});
        }
    }

    void duration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59") << 59 << "00:59";
        QTest::newRow("60") << 60 << "01:00";
        QTest::newRow("6000") << 6000 << "100:00";
    }
    void duration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QString shown;
        // Runs as callee, whose label shows the reported seconds as they are; a caller's label
        // would subtract the ringing time.
        run(false, false, [&](CallWindow &window) {
            emit rtc->callDurationUpdated(seconds);
            shown = part<QLabel>(&window, "callDurationLabel")->text();
            clickHangup(window);
        });
        QCOMPARE(shown, text);
    }

    // The caller is in the channel while it rings: its timer starts at the answer, as the
    // callee's and the record's do, and shows no ringing time before it.
    void callerCountsFromTheAnswer()
    {
        QStringList shown;
        const Outcome outcome = run(true, false, [&](CallWindow &window) {
            auto *label = part<QLabel>(&window, "callDurationLabel");
            // Five seconds of ringing are reported before the answer. They become the starting
            // point, so a later 6 shows 6 - 5 = 1 second and 70 shows 65 seconds, "01:05".
            emit rtc->callDurationUpdated(5);
            shown << label->text();
            emit service->signaling()->callAccepted(kChannel, kPeer);
            shown << label->text();
            emit rtc->callDurationUpdated(6);
            shown << label->text();
            emit rtc->callDurationUpdated(70);
            shown << label->text();
            clickHangup(window);
        });
        QCOMPARE(shown, (QStringList{"00:00", "00:00", "00:01", "01:05"}));
        QVERIFY(!outcome.timedOut);
    }

    // The bar is made once, placed from the host's width at each minimise, follows the duration
    // only while shown, and goes when the call ends. A hidden window leaves the host usable.
    void minimiseAndRestore()
    {
        // Turns null when the bar is deleted, which lets the end of the test see it go without
        // touching a dangling pointer.
        QPointer<QPushButton> firstBar;
        run(false, false, [&](CallWindow &window) {
            auto *minimise = part<QPushButton>(&window, "callMinimiseButton");
            QCOMPARE(minimise->toolTip(), QStringLiteral("最小化"));
            QTest::mouseClick(minimise, Qt::LeftButton);
            QVERIFY(!window.isVisible());
            // The window runs modally; if it stayed the active modal widget while hidden, the host
            // would take no input.
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
            QPushButton *bar = window.callBar();
            QVERIFY(bar && bar->isVisible());
            firstBar = bar;
            QCOMPARE(bar->parentWidget(), &host);
            QCOMPARE(bar->text(), QStringLiteral("📞 艾米  00:00"));
            QCOMPARE(bar->height(), 44);
            // The bar sits 24 pixels from the host's right edge and 84 from its top, so its x
            // depends on both the host's width and its own.
            QCOMPARE(bar->pos(), QPoint(host.width() - bar->width() - 24, 84));
            emit rtc->callDurationUpdated(61);
            QCOMPARE(bar->text(), QStringLiteral("📞 艾米  01:01"));
            const QImage shot = saveScreenshot(&host, QStringLiteral("call_bar"));
            // A point at half the bar's height of 44, close to its left end, where the background
            // shows instead of the text.
            QCOMPARE(colorAt(shot, &host, bar, 8, 22), QColor(palette::kAccent));

            QTest::mouseClick(bar, Qt::LeftButton);
            QVERIFY(window.isVisible());
            QVERIFY(!bar->isVisible());
            // The bar is hidden now, so this second must reach the window only; the bar keeps
            // 01:01 until it is shown again.
            emit rtc->callDurationUpdated(62);
            QCOMPARE(bar->text(), QStringLiteral("📞 艾米  01:01"));

            // Narrowing the host between two minimises shows that the position is worked out anew
            // while the button stays the same one.
            host.resize(900, 720);
            QTest::mouseClick(minimise, Qt::LeftButton);
            QCOMPARE(window.callBar(), firstBar.data());
            // The second missed while the bar was hidden is caught up on when it is shown.
            QCOMPARE(bar->text(), QStringLiteral("📞 艾米  01:02"));
            QCOMPARE(bar->pos(), QPoint(900 - bar->width() - 24, 84));
            // Ends the call while the window is still minimised: run() has to return from a hidden
            // window as well.
            emit service->signaling()->callEnded(kChannel, kPeer);
        });
        // The host is shared, so later tests need its usual width back. The bar's deletion may
        // take a turn of the event loop, hence the retrying check.
        host.resize(1200, 720);
        TRY_VERIFY(firstBar.isNull());
    }

    // The peer's name is its text: markup shows as written, a direction override and line
    // breaks are dropped, in the labels and on the bar alike.
    void peerNameIsPlainText()
    {
        // Starts with a direction override and contains markup, a line break and an ampersand, the
        // four things that could change how a name is displayed.
        const QString name = QString(QChar(0x202E)) + QStringLiteral("<b>Bo</b>\n&Co");
        QStringList seen;
        run(
            false, false,
            [&](CallWindow &window) {
                auto *nameLabel = part<QLabel>(&window, "callNameLabel");
                QCOMPARE(nameLabel->textFormat(), Qt::PlainText);
                QCOMPARE(part<QLabel>(&window, "callAvatar")->textFormat(), Qt::PlainText);
                seen << nameLabel->text() << part<QLabel>(&window, "callAvatar")->text();
                QTest::mouseClick(part<QPushButton>(&window, "callMinimiseButton"),
                                  Qt::LeftButton);
                seen << window.callBar()->text();
                emit service->signaling()->callEnded(kChannel, kPeer);
            },
            false, name);
        // The override is gone, the line break has become a blank, and the avatar shows the first
        // remaining character. The bar is a button, where a single & would mark a shortcut key, so
        // it is doubled there.
        QCOMPARE(seen, (QStringList{"<b>Bo</b> &Co", "<", "📞 <b>Bo</b> &&Co  00:00"}));
    }

    // The first toggle mutes the microphone; the speaker starts on. Each shows its state in
    // caption, style and icon colour.
    void toggles()
    {
        run(false, false, [&](CallWindow &window) {
            auto *media = part<QPushButton>(&window, "callMediaButton");
            auto *mediaCaption = part<QLabel>(&window, "callMediaCaption");
            auto *speaker = part<QPushButton>(&window, "callSpeakerButton");
            auto *speakerCaption = part<QLabel>(&window, "callSpeakerCaption");
            // The active style means opposite things on the two buttons: on the microphone it
            // marks muted, on the speaker it marks switched on. At the start the first is
            // therefore normal and the second active.
            QCOMPARE(mediaCaption->text(), QStringLiteral("麦克风已开"));
            QCOMPARE(media->styleSheet(), callstyles::normalButton());
            QCOMPARE(speakerCaption->text(), QStringLiteral("扬声器已开"));
            QCOMPARE(speaker->styleSheet(), callstyles::activeButton());

            QTest::mouseClick(media, Qt::LeftButton);
            QCOMPARE(mediaCaption->text(), QStringLiteral("麦克风已关"));
            QCOMPARE(media->styleSheet(), callstyles::activeButton());
            // The caption alone could change without effect, so the engine's own mute state is
            // checked after both clicks.
            QVERIFY(engine::engineState().localAudioMuted);
            QTest::mouseClick(media, Qt::LeftButton);
            QCOMPARE(mediaCaption->text(), QStringLiteral("麦克风已开"));
            QCOMPARE(media->styleSheet(), callstyles::normalButton());
            QVERIFY(!engine::engineState().localAudioMuted);

            QTest::mouseClick(speaker, Qt::LeftButton);
            QCOMPARE(speakerCaption->text(), QStringLiteral("扬声器已关"));
            QCOMPARE(speaker->styleSheet(), callstyles::normalButton());
            QTest::mouseClick(speaker, Qt::LeftButton);
            QCOMPARE(speakerCaption->text(), QStringLiteral("扬声器已开"));
            clickHangup(window);
        });
    }

    // The caller's button cancels an invitation until the answer, by signalling or by the peer
    // joining the channel, and hangs up after it; the callee's hangs up from the start.
    void hangupCaptionFollowsTheAnswer_data()
    {
        QTest::addColumn<bool>("isCaller");
        // Says how the answer arrives in the script; empty for the callee, which needs none.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("before");
        QTest::newRow("caller, signalling answer") << true << "signalling"
                                                   << "取消";
        QTest::newRow("caller, peer joins") << true << "join"
                                            << "取消";
        QTest::newRow("callee") << false << ""
                                << "挂断";
    }
    void hangupCaptionFollowsTheAnswer()
    {
        QFETCH(bool, isCaller);
        QFETCH(QString, answer);
        QFETCH(QString, before);
        // Left unanswered by run(), so that the caption can be read before the script brings the
        // answer.
        run(isCaller, false, [&](CallWindow &window) {
            auto *caption = part<QLabel>(&window, "callHangupCaption");
            QCOMPARE(caption->text(), before);
            if (answer == QLatin1String("signalling")) {
                emit service->signaling()->callAccepted(kChannel, kPeer);
            } else if (answer == QLatin1String("join")) {
                // The peer's appearance in the RTC channel counts as an answer even though no
                // callAccepted was signalled.
                QVERIFY(engine::fireUserJoined(42, "b"));
                QVERIFY(engine::waitForEvents(kTryLimitMs));
            }
            // Polled because the join travels through the engine's events; for the callee it holds
            // at once.
            TRY_COMPARE(caption->text(), QStringLiteral("挂断"));
            clickHangup(window);
        });
    }

    // The engine carries sound only: a video call says it has no camera, in the toggle's caption
    // with its button off, as a voice call says it has no microphone; a missing microphone joins
    // that caption. The remote view waits for the peer's video until the answer, then says none
    // comes.
    void videoCallWithoutCamera()
    {
        run(
            true, false,
            [&](CallWindow &window) {
                auto *camera = part<QPushButton>(&window, "callMediaButton");
                auto *caption = part<QLabel>(&window, "callMediaCaption");
                auto *remote = part<QLabel>(&window, "callRemoteView");
                QCOMPARE(caption->text(), QStringLiteral("未检测到摄像头"));
                QVERIFY(!camera->isEnabled());
                QCOMPARE(remote->text(), QStringLiteral("等待对方视频..."));
                // Empties the engine's call list, so that any entry after the click could only
                // come from the disabled button.
                engine::clearCalls();
                QTest::mouseClick(camera, Qt::LeftButton);
                QVERIFY(engine::callTexts().empty());
                QCOMPARE(caption->text(), QStringLiteral("未检测到摄像头"));

                emit service->signaling()->callAccepted(kChannel, kPeer);
                QCOMPARE(remote->text(), QStringLiteral("对方未开启视频"));
                // The missing microphone is added below the camera text rather than replacing it,
                // and the status line keeps telling that the call is connected.
                QVERIFY(engine::fireError(nertc::kErrorNoInputDevice, "no input device"));
                QVERIFY(engine::waitForEvents(kTryLimitMs));
                TRY_COMPARE(caption->text(), QStringLiteral("未检测到摄像头\n未检测到麦克风"));
                // The longer, two-line text needs a new layout pass, so the size is polled until
                // the label holds all of it.
                TRY_VERIFY(caption->width() >= caption->sizeHint().width());
                TRY_VERIFY(caption->height() >= caption->sizeHint().height());
                QCOMPARE(status(&window), QStringLiteral("通话已接通"));
                const QImage shot =
                    saveScreenshot(&window, QStringLiteral("call_window_video_no_devices"));
                // A spot near the top edge where nothing but the window's background is drawn.
                QCOMPARE(colorAt(shot, &window, &window, 200, 6), QColor("#1a1d26"));
                // The camera drawing is dimmed like a missing microphone's.
                QVERIFY(colorAt(shot, &window, camera, 24, 28) != QColor(Qt::white));
                clickHangup(window);
            },
            true);
    }

    // The windows as a person sees them, with the design's colours.
    void screenshots_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("isCaller");
        QTest::addColumn<QString>("file");
        QTest::newRow("voice, caller") << false << true << "call_window_voice";
        // The callee's video window shows the duration label along with the remote view, so it has
        // the most parts to fit.
        QTest::newRow("video, callee") << true << false << "call_window_video";
        QTest::newRow("video, caller") << true << true << "call_window_video_caller";
    }
    void screenshots()
    {
        QFETCH(bool, video);
        QFETCH(bool, isCaller);
        QFETCH(QString, file);
        run(
            isCaller, false,
            [&](CallWindow &window) {
                QCOMPARE(window.windowTitle(), video ? QStringLiteral("视频通话")
                                                     : QStringLiteral("语音通话"));
                QCOMPARE(window.size(), QSize(360, 540));
                QCOMPARE(part<QLabel>(&window, "callAvatar")->text(), QStringLiteral("艾"));
                QCOMPARE(part<QLabel>(&window, "callHangupCaption")->text(),
                         isCaller ? QStringLiteral("取消") : QStringLiteral("挂断"));
                // A callee is connected at once and shows its timer; an unanswered caller has
                // nothing to count yet and hides it.
                QCOMPARE(part<QLabel>(&window, "callDurationLabel")->isVisible(), !isCaller);
                // Null for a voice call, where the view is not created at all.
                QCOMPARE(part<QLabel>(&window, "callRemoteView") != nullptr, video);
                const QImage shot = saveScreenshot(&window, file);
                // Nothing is drawn over anything else: the avatar keeps off the remote view.
                QList<QRect> placed;
                for (const char *name : {"callRemoteView", "callAvatar", "callNameLabel",
                                         "callStatusLabel", "callDurationLabel", "callControls"}) {
                    // Parts that this kind of call lacks or hides are passed over; the rest are
                    // compared in window coordinates, since their parents may differ.
                    auto *shown = part<QWidget>(&window, name);
                    if (!shown || !shown->isVisible())
                        continue;
                    const QRect rect(shown->mapTo(&window, QPoint(0, 0)), shown->size());
                    QVERIFY2(window.rect().contains(rect), name);
                    // Comparing with the parts placed so far is enough, because every pair then
                    // meets once.
                    for (const QRect &other : std::as_const(placed))
                        QVERIFY2(!rect.intersects(other), name);
                    placed.append(rect);
                }
                // The local preview sits inside the remote view, in its lower right corner.
                if (video) {
                    auto *remote = part<QWidget>(&window, "callRemoteView");
                    auto *preview = part<QWidget>(&window, "callLocalPreview");
                    QVERIFY(preview->isVisible());
                    const QRect inRemote(preview->mapTo(remote, QPoint(0, 0)), preview->size());
                    QVERIFY(remote->rect().contains(inRemote));
                    // Together with the containment check above, this puts the preview's lower
                    // edge in the bottom half of the view.
                    QVERIFY(inRemote.bottomRight().y() > remote->height() / 2);
                    // The view's text keeps clear of the preview by the gap the preview keeps
                    // to the view's edges.
                    auto *view = static_cast<QLabel *>(remote);
                    // The area the text really covers, worked out from the label's font and
                    // alignment; the label itself fills the view and would overlap the preview.
                    const QRect text = view->fontMetrics().boundingRect(
                        view->contentsRect(), int(view->alignment()), view->text());
                    // QRect::right() is the last column inside the rectangle, hence the extra 1:
                    // in a view 300 wide, a preview whose right() is 291 leaves 300 - 291 - 1 = 8
                    // free pixels.
                    const int gap = remote->width() - inRemote.right() - 1;
                    QVERIFY(remote->rect().contains(text));
                    // Growing the text by the gap on its four sides turns "at least that far away"
                    // into a plain overlap test.
                    QVERIFY(!text.adjusted(-gap, -gap, gap, gap).intersects(inRemote));
                }
                auto *hangup = part<QPushButton>(&window, "callHangupButton");
                auto *speaker = part<QPushButton>(&window, "callSpeakerButton");
                auto *media = part<QPushButton>(&window, "callMediaButton");
                QCOMPARE(colorAt(shot, &window, &window, 200, 6), QColor("#1a1d26"));
                // Points near the top of the round buttons, above their drawings, so the fill
                // colour is read and not the icon.
                QCOMPARE(colorAt(shot, &window, hangup, 34, 8), QColor("#F53F3F"));
                QCOMPARE(colorAt(shot, &window, speaker, 28, 6), QColor("#E0E0E0"));
                // The white drawings: the receiver across the hang-up button's middle, the
                // microphone body on the toggle; a video call's camera, which it lacks, dimmed.
                QCOMPARE(colorAt(shot, &window, hangup, 34, 34), QColor(Qt::white));
                // The sampled point follows the drawing, (28, 22) for the microphone and (24, 28)
                // for the camera. It must be pure white for a voice call and must not be for a
                // video call, whose camera button is disabled.
                QCOMPARE(colorAt(shot, &window, media, video ? 24 : 28, video ? 28 : 22) ==
                             QColor(Qt::white),
                         !video);
                clickHangup(window);
            },
            video);
    }

    // A side without microphone or speaker: the engine's report takes the toggle's caption, the
    // toggle no longer switches, and the status line goes on telling the call's state.
    void missingDevices()
    {
        run(false, false, [&](CallWindow &window) {
            auto *media = part<QPushButton>(&window, "callMediaButton");
            auto *speaker = part<QPushButton>(&window, "callSpeakerButton");
            auto *mediaCaption = part<QLabel>(&window, "callMediaCaption");
            auto *speakerCaption = part<QLabel>(&window, "callSpeakerCaption");
            // Two reports in a row, one for each toggle, show that the second does not undo or
            // overwrite the first.
            QVERIFY(engine::fireError(nertc::kErrorNoInputDevice, "no input device"));
            QVERIFY(engine::fireError(nertc::kErrorNoOutputDevice, "no output device"));
            QVERIFY(engine::waitForEvents(kTryLimitMs));
            TRY_COMPARE(mediaCaption->text(), QStringLiteral("未检测到麦克风"));
            TRY_COMPARE(speakerCaption->text(), QStringLiteral("未检测到扬声器"));
            QVERIFY(!media->isEnabled());
            QVERIFY(!speaker->isEnabled());
            QCOMPARE(status(&window), QStringLiteral("通话已接通"));
            // Forgets the engine calls made so far, so the list staying empty proves that the
            // clicks on the disabled toggles did nothing.
            engine::clearCalls();
            QTest::mouseClick(media, Qt::LeftButton);
            QTest::mouseClick(speaker, Qt::LeftButton);
            QVERIFY(engine::callTexts().empty());
            QCOMPARE(mediaCaption->text(), QStringLiteral("未检测到麦克风"));

            // Each caption is laid out wide enough for its whole text.
            TRY_VERIFY(mediaCaption->width() >= mediaCaption->sizeHint().width());
            TRY_VERIFY(speakerCaption->width() >= speakerCaption->sizeHint().width());
            const QImage shot = saveScreenshot(&window, QStringLiteral("call_window_no_device"));
            QCOMPARE(colorAt(shot, &window, &window, 200, 6), QColor("#1a1d26"));
            // Both toggles at rest, their drawings dimmed, beside the red hang-up.
            QCOMPARE(colorAt(shot, &window, part<QPushButton>(&window, "callHangupButton"), 34, 8),
                     QColor("#F53F3F"));
            // The speaker starts in its active colour in a normal call; without a device it must
            // no longer look switched on.
            QVERIFY(colorAt(shot, &window, speaker, 28, 6) != QColor("#E0E0E0"));
            // Dimmed but still visible: the microphone's body is not pure white, yet lighter than
            // the button's own surface at (10, 28).
            const QColor micBody = colorAt(shot, &window, media, 28, 22);
            QVERIFY(micBody != QColor(Qt::white));
            QVERIFY(micBody.lightness() > colorAt(shot, &window, media, 10, 28).lightness());
            clickHangup(window);
        });
    }

    // The call's events go to the debug log as "[CallLog]" lines with the text quoted.
    void logLines()
    {
        // Held by pointer so that the capture can be ended before the comparison, while it still
        // covers the whole run, the window's opening lines included.
        auto capture = std::make_unique<LogCapture>();
        run(true, false, [&](CallWindow &window) {
            QVERIFY(engine::fireUserJoined(42, "b"));
            // The window writes the connection into the shared state when the peer joins; waiting
            // for it ensures the join line is logged before the hang-up.
            QVERIFY(QTest::qWaitFor([&] { return state.callConnected; }, kTryLimitMs));
            clickHangup(window);
        });
        // Other parts of the program log during the run as well, so only lines that begin with the
        // tag are compared.
        const QStringList callLog = capture->lines().filter(QRegularExpression("^\\[CallLog\\]"));
        capture.reset();
        QCOMPARE(callLog, (QStringList{"[CallLog] \"通话开始 - 语音\"", "[CallLog] \"角色: 主叫\"",
                                       "[CallLog] \"联系人: 艾米 (accid_amy)\"",
                                       "[CallLog] \"👤 远端用户加入 uid=42\""}));
    }

    // Each drawing covers its own middle in the given colour; an unknown name draws nothing.
    void callIcons_data()
    {
        QTest::addColumn<QString>("name");
        // A point of the 64 by 64 image that lies within the drawing, chosen per icon because the
        // shapes differ.
        QTest::addColumn<QPoint>("inside");
        QTest::newRow("phone") << "phone" << QPoint(32, 32);
        QTest::newRow("mic") << "mic" << QPoint(32, 20);
        QTest::newRow("speaker") << "speaker" << QPoint(18, 32);
        QTest::newRow("camera") << "camera" << QPoint(24, 32);
    }
    void callIcons()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, inside);
        const QImage image = paintCallIcon(name, QColor("#1a1d26")).pixmap(64, 64).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixelColor(inside), QColor("#1a1d26"));
        // The corner must stay transparent, which rules out an icon that passes by simply filling
        // its whole square.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
        // The upper-case form, such as "PHONE", serves as the unknown name, which also shows that
        // names are matched by case. The same inside point must then be fully transparent.
        const QImage none = paintCallIcon(name.toUpper(), Qt::white).pixmap(64, 64).toImage();
        QCOMPARE(none.pixelColor(inside).alpha(), 0);
    }
};

NUVARIN_TEST_MAIN(TestCallWindow)
#include "tst_callwindow.moc"
