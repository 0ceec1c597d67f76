/*
 * Drives the handling of incoming calls in a signed-in main window against the NIM and NERTC test
 * doubles. A test first builds a ModalDriver with the steps to play, then either emits the
 * signalling signal or injects an SDK notice; the driver acts inside the modal dialog, and
 * afterwards the test reads the recorded SDK calls, the window's state and the captured log. The
 * driver has to exist before the invitation, because an emitted one runs its dialog to the end
 * before the emit returns. One signed-in fixture, one log capture and the service singletons are
 * shared by all tests, so the per-test setup and cleanup put back what a test changed.
 */
#include "app/NimService.h"
#include "calls/CallSignaling.h"
#include "calls/CallTimings.h"
#include "calls/RtcService.h"
#include "core/Palette.h"
#include "platform/nertc/testing.h"
#include "platform/nim/testing.h"
#include "support/EngineProbe.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPushButton>

using namespace testsupport;
namespace engine = nertc::testing;

namespace {

// The peer in the invitations and cancels built here. offlineInvitation expects the display name
// looked up for this account to be 艾米, so the id and that name have to change together.
const QString kCaller = QStringLiteral("accid_amy");

// Exists from the end of initTestCase() until cleanupTestCase(), and is emptied before each test
// so that exact line counts hold.
std::unique_ptr<LogCapture> capturedLog;

// Collects the arguments of the recorded NIM calls named op, in recorded order. An empty result is
// how the tests prove that a request was not sent.
QList<QVariantMap> argsOf(const QString &op)
{
    QList<QVariantMap> out;
    for (const nim::CallRecord &call : nim::testing::calls(op))
        out << call.args;
    return out;
}

// The name is a Qt object name and must belong to a QLabel below the dialog, since the lookup
// result is used directly.
QString text(const QDialog *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name))->text();
}

// Sends a real press and release to the button's centre, so its handlers have run when this
// returns. In a driver step it therefore belongs last, after the dialog has been read.
void click(QDialog *dialog, const char *name)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
}

// A step for the incoming dialog only.
ModalDriver::Step onIncoming(std::function<void(QDialog *)> act)
{
    // Matching on the ending covers both 语音来电 and 视频来电, while the call windows, 语音通话 and 视频通话, do
    // not match.
    return {[](QDialog *d) { return d->windowTitle().endsWith(QStringLiteral("来电")); },
            std::move(act)};
}

// Builds an invitation at SDK level, one layer below the signal that invite() emits, so the code
// that unpacks notices takes part in the test.
std::shared_ptr<nim::SignalingNotifyInfoInvite> invitationFromTheList(const QString &channelId)
{
    auto notice = std::make_shared<nim::SignalingNotifyInfoInvite>();
    notice->event_type = nim::kSignalingEventInvite;
    notice->channel_info.channel_id = channelId.toStdString();
    notice->channel_info.channel_name = "call_accid_601_1";
    notice->channel_info.channel_type = nim::kSignalingChannelTypeAudio;
    notice->from_account_id = kCaller.toStdString();
    // This name differs from 艾米, so offlineInvitation would fail if the dialog took the caller's
    // name from here.
    notice->custom_info = R"({"name":"不会显示"})";
    // Deriving the id from the channel keeps invitations for different channels from counting as
    // repeats: ch-off gives req-ch-off.
    notice->request_id = "req-" + channelId.toStdString();
    return notice;
}

// The cancel is tied to its invitation by the channel id and the sender alone; no request id is
// filled in.
std::shared_ptr<nim::SignalingNotifyInfo> cancelOf(const QString &channelId)
{
    auto notice = std::make_shared<nim::SignalingNotifyInfo>();
    notice->event_type = nim::kSignalingEventCancelInvite;
    notice->channel_info.channel_id = channelId.toStdString();
    notice->from_account_id = kCaller.toStdString();
    return notice;
}

} // namespace

// Invitations reaching a signed-in window: which ring, what the dialog shows, and what its
// three answers send.
class TestIncomingCall : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from the fixture. cleanup() drops the window, so this must not be used again until
    // init() has set it.
    MainWindow *w = nullptr;
    NimService *service = NimService::instance();

    // Emits the signal straight from the signalling object, without an SDK notice. The channel
    // name is fixed because answerJoins looks for the same text in the accept request, the join
    // and the log. Callers can check results on the next line, as the dialog has closed by then.
    void invite(const QString &channelId, const QString &callType, const QString &callerName,
                const QString &requestId, const QString &token = QStringLiteral("rtc-token"))
    {
        emit service->signaling()->signalingCallReceived(
            channelId, QStringLiteral("call_accid_601_9"), callType, kCaller, callerName, requestId,
            QStringLiteral("call_accid_601_9"), token);
    }

private slots:
    void initTestCase()
    {
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        engine::reset();
        // Engine events would otherwise arrive unasked; answerJoins expects callConnected() to be
        // still false while the call window is open.
        engine::setAutomaticEvents(false);
        // The timings are global. The ones not set here keep their defaults, and cleanupTestCase()
        // restores the whole set.
        CallTimings timings;
        timings.closeMs = 20;
        CallTimings::set(timings);
        // Created after sign-in, so the lines logged while signing in are not captured.
        capturedLog = std::make_unique<LogCapture>();
    }
    void init()
    {
        // Handled request ids are kept by the window. Several tests and data rows reuse req-1 and
        // still expect it to ring, which works because each starts with a fresh window.
        w = fx->freshWindow();
        QVERIFY(w);
        // Cleared after the window is made, so engine calls and log lines caused by its creation
        // do not count towards the test.
        engine::clearCalls();
        capturedLog->clear();
    }
    void cleanup()
    {
        // The window goes first, then any call still held by the RTC singleton is ended. Waiting
        // for NIM to become idle comes last, so that work started by either step does not run into
        // the next test.
        fx->window.reset();
        RtcService::instance()->endCall();
        QVERIFY(nim::testing::waitForIdle());
    }
    void cleanupTestCase()
    {
        capturedLog.reset();
        CallTimings::set(CallTimings());
        // The engine belongs to a singleton and outlives single tests, so it is destroyed here,
        // before the fixture.
        RtcService::instance()->destroyEngine();
        fx.reset();
    }

    // What the dialog shows of the invitation; the caller's name is the peer's text, shown as
    // given, one line, never as markup. Rejecting sends the invitation's ids back.
    void shownAndRejected_data()
    {
        QTest::addColumn<QString>("callType");
        QTest::addColumn<QString>("callerName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        const QString voice = QStringLiteral("邀请你进行语音通话");
        QTest::newRow("voice") << "audio" << "艾米" << "语音来电" << voice << "艾米" << "艾";
        QTest::newRow("video") << "video" << "艾米" << "视频来电" << "邀请你进行视频通话"
                               << "艾米" << "艾";
        // The type is compared with case: "Video" is not "video" and falls back to a voice call.
        QTest::newRow("another type is voice")
            << "Video" << "艾米" << "语音来电" << voice << "艾米" << "艾";
        // The override character is dropped, the line break becomes a space and the tags stay as
        // typed, giving <b>艾</b> 米. The letter is the first character of that cleaned name, hence
        // < and not the invisible U+202E.
        QTest::newRow("markup and a direction override")
            << "audio" << QString(QChar(0x202E)) + "<b>艾</b>\n米"
            << "语音来电" << voice << "<b>艾</b> 米"
            << "<";
        QTest::newRow("one character") << "audio" << "Z" << "语音来电" << voice << "Z" << "Z";
    }
    void shownAndRejected()
    {
        QFETCH(QString, callType);
        QFETCH(QString, callerName);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QStringList seen;
        // The texts are copied out while the dialog is open and compared once it has closed. A
        // failing QCOMPARE in here leaves the lambda, not the test function.
        ModalDriver driver({onIncoming([&](QDialog *d) {
            seen << d->windowTitle() << text(d, "incomingSubtitle") << text(d, "incomingNameLabel")
                 << text(d, "incomingLetter");
            // Plain text format is what makes the label show tags as characters; with Qt's
            // automatic detection the same name could be rendered as rich text.
            QCOMPARE(d->findChild<QLabel *>("incomingNameLabel")->textFormat(), Qt::PlainText);
            QCOMPARE(d->parentWidget(), w);
            click(d, "incomingRejectButton");
        })});
        invite(QStringLiteral("ch-1"), callType, callerName, QStringLiteral("req-1"));
        QVERIFY(driver.finished());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(seen, (QStringList{title, subtitle, name, letter}));
        const QList<QVariantMap> rejects = argsOf(QStringLiteral("nim_signaling_reject"));
        QCOMPARE(rejects.size(), 1);
        QCOMPARE(rejects.first().value("channel_id").toString(), "ch-1");
        QCOMPARE(rejects.first().value("account_id").toString(), kCaller);
        QCOMPARE(rejects.first().value("request_id").toString(), "req-1");
        QCOMPARE(capturedLog->count(QStringLiteral("[MainWindow] 拒绝了来电")), 1);
        QVERIFY(!w->inCall());
    }

    // The dialog comes up whatever page the window shows.
    void ringsOnAnyPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("contacts") << int(MainWindow::ContactsPage);
        QTest::newRow("discover") << int(MainWindow::DiscoverPage);
        QTest::newRow("me") << int(MainWindow::MePage);
    }
    void ringsOnAnyPage()
    {
        QFETCH(int, page);
        w->switchMainPage(page);
        ModalDriver driver({onIncoming([](QDialog *d) { click(d, "incomingRejectButton"); })});
        invite(QStringLiteral("ch-p"), QStringLiteral("audio"), QStringLiteral("艾米"),
               QStringLiteral("req-p%1").arg(page));
        QCOMPARE(driver.opened, 1);
    }

    // An invitation is known by its request id, else its channel id; one with neither is
    // never a repeat.
    void repeats_data()
    {
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QString>("requestId");
        QTest::addColumn<int>("dialogs");
        // With both ids present the request id is the key. The next row falls back to ch-1, and
        // the last has no key, so both of its deliveries ring.
        QTest::newRow("same request id") << "ch-1" << "req-1" << 1;
        QTest::newRow("same channel id, no request id") << "ch-1" << "" << 1;
        QTest::newRow("no ids") << "" << "" << 2;
    }
    void repeats()
    {
        QFETCH(QString, channelId);
        QFETCH(QString, requestId);
        QFETCH(int, dialogs);
        const auto reject = [](QDialog *d) { click(d, "incomingRejectButton"); };
        // Two steps are supplied although some rows open one dialog, so the test compares the
        // opened count and does not ask whether the driver finished.
        ModalDriver driver({onIncoming(reject), onIncoming(reject)});
        invite(channelId, QStringLiteral("audio"), QStringLiteral("艾米"), requestId);
        // The first dialog has already been rejected by now, so a repeat is recognised after its
        // call was dealt with, not just while it rings.
        invite(channelId, QStringLiteral("audio"), QStringLiteral("艾米"), requestId);
        QCOMPARE(driver.opened, dialogs);
        // Same choice of key as the window makes. One dialog means one ignored delivery and one
        // log line (2 - 1); two dialogs mean none (2 - 2).
        const QString key = requestId.isEmpty() ? channelId : requestId;
        QCOMPARE(capturedLog->count("[MainWindow] 重复来电信令，忽略 requestId: " + key),
                 2 - dialogs);
    }

    // While a call is open an invitation is rejected at once, without a dialog, and marked:
    // delivered again later it is ignored.
    void busyRejectsAndMarks()
    {
        ModalDriver driver({{[](QDialog *d) { return d->windowTitle() == "语音通话"; },
                             [&](QDialog *d) {
                                 // Sent from inside the open call window, so the window is in a
                                 // call when the invitation arrives. The hang-up follows to let
                                 // showCallWindow() return.
                                 invite("ch-busy", "audio", "小波", "req-busy");
                                 click(d, "callHangupButton");
                             }}});
        w->showCallWindow(QStringLiteral("艾米"), kCaller, false, false);
        QVERIFY(driver.finished());
        const QList<QVariantMap> rejects = argsOf(QStringLiteral("nim_signaling_reject"));
        QCOMPARE(rejects.size(), 1);
        QCOMPARE(rejects.first().value("channel_id").toString(), "ch-busy");
        QCOMPARE(rejects.first().value("request_id").toString(), "req-busy");
        QVERIFY(w->handledCallRequestIds().contains("req-busy"));
        QVERIFY(!w->inCall());

        // This driver has no title to match and does nothing; it is there to count dialogs that
        // should not open.
        ModalDriver none([](QDialog *) {});
        invite("ch-busy", "audio", "小波", "req-busy");
        QCOMPARE(none.opened, 0);
        // The earlier reject is still on record, so a total of 1 shows that the second delivery
        // sent nothing.
        QCOMPARE(argsOf(QStringLiteral("nim_signaling_reject")).size(), 1);
    }

    // From the offline list an invitation carries no name: the dialog shows the one looked up
    // for the caller. Cancelled behind it in the same list, it does not ring.
    void offlineInvitation()
    {
        QString shown;
        ModalDriver driver({onIncoming([&](QDialog *d) {
            shown = text(d, "incomingNameLabel");
            click(d, "incomingRejectButton");
        })});
        nim::testing::injectOfflineSignalingNotices({invitationFromTheList("ch-off")});
        // Injected notices arrive asynchronously, so this polls, where the tests using invite()
        // can check at once.
        TRY_VERIFY(driver.finished());
        QCOMPARE(shown, service->getDisplayName(kCaller));
        // The literal rules out that both sides merely agree on a fallback, such as the bare
        // account id.
        QCOMPARE(shown, QStringLiteral("艾米"));

        ModalDriver none([](QDialog *) {});
        // Both notices go in one list with the cancel second, so the invitation must not ring
        // before the rest of the list has been looked at.
        nim::testing::injectOfflineSignalingNotices(
            {invitationFromTheList("ch-gone"), cancelOf("ch-gone")});
        QVERIFY(nim::testing::waitForIdle());
        // A dialog that should stay away gives no event to wait for, so after NIM is idle the
        // event loop gets another 50 ms in which a late one would show up.
        QTest::qWait(50);
        QCOMPARE(none.opened, 0);
    }

    // The caller's cancel closes the dialog and sends nothing back; another channel's end
    // leaves it ringing.
    void callerCancels()
    {
        // Starts false so that the later check also fails if the step never runs.
        bool stillOpen = false;
        ModalDriver driver({onIncoming([&](QDialog *d) {
            emit service->signaling()->callEnded(QStringLiteral("ch-other"), kCaller);
            stillOpen = d->isVisible();
            // No button is clicked in this step; the matching channel id alone has to close the
            // dialog and let invite() return.
            emit service->signaling()->callEnded(QStringLiteral("ch-1"), kCaller);
        })});
        invite(QStringLiteral("ch-1"), QStringLiteral("audio"), QStringLiteral("艾米"),
               QStringLiteral("req-1"));
        QVERIFY(driver.finished());
        QVERIFY(stillOpen);
        QCOMPARE(capturedLog->count(QStringLiteral("[MainWindow] 主叫方已取消，关闭来电弹窗")), 1);
        QVERIFY(argsOf(QStringLiteral("nim_signaling_reject")).isEmpty());
        QVERIFY(argsOf(QStringLiteral("nim_signaling_accept")).isEmpty());
    }

    // Answering accepts with the invitation's ids, joins the RTC channel it names with its token
    // as this account, and runs the call window as the callee.
    void answerJoins_data()
    {
        QTest::addColumn<QString>("callType");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("title");
        QTest::newRow("voice") << "audio" << "rtc-token" << "语音通话";
        QTest::newRow("video, offline without token") << "video" << "" << "视频通话";
    }
    void answerJoins()
    {
        QFETCH(QString, callType);
        QFETCH(QString, token);
        QFETCH(QString, title);
        QStringList seen;
        // The steps follow the order of the windows: answering closes the incoming dialog, and the
        // call window then opens under the title for the call type.
        ModalDriver driver(
            {onIncoming([](QDialog *d) { click(d, "incomingAnswerButton"); }),
             {[&](QDialog *d) { return d->windowTitle() == title; },
              [&](QDialog *d) {
                  seen << d->findChild<QLabel *>("callNameLabel")->text()
                       << d->findChild<QLabel *>("callStatusLabel")->text()
                       << d->findChild<QLabel *>("callHangupCaption")->text()
                       << w->currentSignalingChannelId();
                  // The call counts as open before the engine reports a connection. The status
                  // label already reads 通话已接通 at this point, so that text does not follow
                  // callConnected().
                  QVERIFY(w->inCall());
                  QVERIFY(!w->callConnected());
                  click(d, "callHangupButton");
              }}});
        invite(QStringLiteral("ch-1"), callType, QStringLiteral("艾米"), QStringLiteral("req-1"),
               token);
        QVERIFY(driver.finished());
        QCOMPARE(seen, (QStringList{"艾米", "通话已接通", "挂断", "ch-1"}));
        const QList<QVariantMap> accepts = argsOf(QStringLiteral("nim_signaling_accept"));
        QCOMPARE(accepts.size(), 1);
        QCOMPARE(accepts.first().value("channel_id").toString(), "ch-1");
        QCOMPARE(accepts.first().value("account_id").toString(), kCaller);
        QCOMPARE(accepts.first().value("request_id").toString(), "req-1");
        QCOMPARE(accepts.first().value("nertc_channel_name").toString(), "call_accid_601_9");
        // The token and channel name must reach the engine unchanged; the voice row expects
        // joinChannel(rtc-token,call_accid_601_9,0).
        QVERIFY(engineCalls().contains(QStringLiteral("joinChannel(%1,call_accid_601_9,0)")
                                           .arg(token)));
        const QString kind = callType == "video" ? "视频" : "语音";
        QCOMPARE(capturedLog->count(QStringLiteral("[RtcService] 开始%1通话, channel: "
                                                   "call_accid_601_9 uid: accid_601")
                                        .arg(kind)),
                 1);
        // The callee hangs up and writes no record.
        QCOMPARE(argsOf(QStringLiteral("nim_signaling_leave")).size(), 1);
        QVERIFY(argsOf(QStringLiteral("nim_talk_send_msg")).isEmpty());
        QVERIFY(!w->inCall());
        QVERIFY(!RtcService::instance()->inChannel);
    }

    // The RTC engine is made for the first invitation with the service's key, which the log
    // never shows.
    void keyNeverLogged()
    {
        // An engine left over from an earlier test would be reused, and neither the context nor
        // the initialisation line checked below would come from this invitation.
        RtcService::instance()->destroyEngine();
        ModalDriver driver({onIncoming([](QDialog *d) { click(d, "incomingRejectButton"); })});
        invite(QStringLiteral("ch-k"), QStringLiteral("audio"), QStringLiteral("艾米"),
               QStringLiteral("req-k"));
        // The call was rejected, yet the engine exists: it is set up when an invitation comes in,
        // not when it is answered.
        QVERIFY(RtcService::instance()->isInitialized());
        QCOMPARE(QString::fromStdString(engine::lastContext().appKey), service->appKey);
        // The log line carries the masked form of the key. The loop below then searches all lines
        // captured since init() for the full one.
        const QString line = QStringLiteral("[MainWindow] 被叫方 RTC 初始化结果: true appKey: %1")
                                 .arg(RtcService::maskedKey(service->appKey));
        QCOMPARE(capturedLog->count(line), 1);
        for (const QString &logged : capturedLog->lines())
            QVERIFY2(!logged.contains(service->appKey), qPrintable(logged));
    }

    void screenshot()
    {
        ModalDriver driver({onIncoming([](QDialog *d) {
            // The sample points below are fixed numbers, so the size is checked first; x = 180 is
            // the middle of the 360 pixel width.
            QCOMPARE(d->size(), QSize(360, 500));
            QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
            const QImage shot = saveScreenshot(d, QStringLiteral("call_incoming"));
            auto *reject = d->findChild<QPushButton *>("incomingRejectButton");
            auto *answer = d->findChild<QPushButton *>("incomingAnswerButton");
            QCOMPARE(colorAt(shot, d, d, 180, 6), QColor("#1a1d26"));
            // Points count from the corner of the widget passed in: the same (34, 8) gives red on
            // the reject button and green on the answer button.
            QCOMPARE(colorAt(shot, d, reject, 34, 8), QColor("#F53F3F"));
            QCOMPARE(colorAt(shot, d, answer, 34, 8), QColor("#34C759"));
            QCOMPARE(colorAt(shot, d, answer, 34, 34), QColor(Qt::white));
            QCOMPARE(colorAt(shot, d, d->findChild<QLabel *>("incomingLetter"), 10, 55),
                     QColor("#2a2d36"));
            click(d, "incomingRejectButton");
        })});
        invite(QStringLiteral("ch-s"), QStringLiteral("video"), QStringLiteral("艾米"),
               QStringLiteral("req-s"));
        QVERIFY(driver.finished());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included below for
// its meta-object code to be built.
NUVARIN_TEST_MAIN(TestIncomingCall)
#include "tst_incomingcall.moc"
