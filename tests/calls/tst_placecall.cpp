/*
 * Places calls from a signed-in main window and checks what reaches the scripted IM layer and the
 * scripted RTC engine. The call window holds up the code that opened it, so a test first sets up a
 * ModalDriver whose handler works the window, then starts the call, and reads the recorded
 * invitations, engine calls and log lines afterwards. The signed-in fixture and the log capture
 * serve the whole run, while init hands each test a fresh window and an empty log. cleanup then
 * ends whatever the test left running, so that nothing of it reaches the next one.
 */
#include "app/NimService.h"
#include "calls/CallSignaling.h"
#include "calls/CallTimings.h"
#include "calls/RtcService.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/Clock.h"
#include "mainwindow/ChatPage.h"
#include "platform/nertc/testing.h"
#include "platform/nim/testing.h"
#include "support/EngineProbe.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

using namespace testsupport;
namespace engine = nertc::testing;

namespace {

// The channel name carries the moment to the millisecond. The odd ending 123 would be lost if the
// name were built from whole seconds.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1765000000123);

// Made after the sign-in, so it holds no sign-in lines, and emptied by init before each test.
// Lines counted in a test are therefore that test's own.
std::unique_ptr<LogCapture> capturedLog;

// The size of the result is also the number of times `op` was called, which is how the tests show
// that exactly one invitation went out.
QList<QVariantMap> argsOf(const QString &op)
{
    QList<QVariantMap> out;
    for (const nim::CallRecord &call : nim::testing::calls(op))
        out << call.args;
    return out;
}

// The dialog must have a label of that object name, as the lookup result is used without a null
// check.
QString labelText(const QDialog *d, const char *name)
{
    return d->findChild<QLabel *>(QLatin1String(name))->text();
}

// Goes through the button as a user would, so the window ends the call itself, with the leave and
// the call record that follow from it.
void hangUp(QDialog *d)
{
    QTest::mouseClick(d->findChild<QPushButton *>("callHangupButton"), Qt::LeftButton);
}

// Tells the ModalDriver which dialog its handler is for. The hang-up button is the mark because
// the title differs between voice and video calls.
bool isCallWindow(const QDialog *d)
{
    return d->findChild<QPushButton *>("callHangupButton") != nullptr;
}

} // namespace

// Placing a call from a signed-in window: the invitation and the RTC join it makes, the call
// window it runs, and every place a call starts from.
class TestPlaceCall : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from the fixture. init sets it for each test, and it is stale from the moment
    // cleanup resets the fixture's window.
    MainWindow *w = nullptr;
    NimService *service = NimService::instance();

    // Runs `start`, looks at the call window it opens and hangs up; returns what was seen.
    QStringList placeAndHangUp(const std::function<void()> &start)
    {
        QStringList seen;
        // The driver has to exist before `start` runs, because `start` may not return until the
        // call window has closed.
        ModalDriver driver({{isCallWindow, [&](QDialog *d) {
                                 seen << d->windowTitle() << labelText(d, "callNameLabel");
                                 hangUp(d);
                             }}});
        start();
        // Both conditions count: the handler has run, and the window has left the call. On a
        // timeout the marker joins the list, so the caller's comparison fails with a readable
        // reason. If no window opened, the marker is the only entry; if one opened but the call
        // never ended, it is the third.
        if (!QTest::qWaitFor([&] { return driver.finished() && !w->inCall(); }, kTryLimitMs))
            seen << QStringLiteral("<no call window>");
        return seen;
    }

    // Selects the friend on the contacts page, which shows the friend's card.
    bool selectFriend(const QString &name)
    {
        auto *list = fx->find<QListView>("friendList");
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // A row matches when its text contains the name, and the first match from the top is
            // taken.
            if (index.data().toString().contains(name)) {
                // visualRect answers in viewport coordinates, so the click goes to the viewport
                // and not to the list widget around it.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(index).center());
                return true;
            }
        }
        // Lets the caller's QVERIFY stop the test before it presses a call button for some other
        // friend.
        return false;
    }

private slots:
    void initTestCase()
    {
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        engine::reset();
        // Set after the reset, so that the reset cannot undo it. With automatic events off, the
        // engine sends no join or leave report of its own during these tests.
        engine::setAutomaticEvents(false);
        capturedLog = std::make_unique<LogCapture>();
    }
    void init()
    {
        // Starts from the defaults each time, so a limit shortened by one test, such as the 50 ms
        // for no answer, does not carry over to the next. Only the closing delay is cut, to 20 ms.
        CallTimings timings;
        timings.closeMs = 20;
        CallTimings::set(timings);
        w = fx->freshWindow();
        QVERIFY(w);
        // Drops engine calls recorded before the test body, which compares the recorded list with
        // an exact one.
        engine::clearCalls();
        capturedLog->clear();
    }
    void cleanup()
    {
        // Only one test sets the clock, but it is released here so that this also happens when
        // that test fails half-way.
        clock::reset();
        // The window goes first. Ending the call and resetting the engine then happen with no
        // window left to react to them.
        fx->window.reset();
        RtcService::instance()->endCall();
        engine::reset();
        engine::setAutomaticEvents(false);
        // Waits out the IM work still under way, so its late answers do not land in the next
        // test's spies.
        QVERIFY(nim::testing::waitForIdle());
    }
    void cleanupTestCase()
    {
        // The capture ends before the engine and the fixture are taken down, so it does not
        // outlive the run it records.
        capturedLog.reset();
        CallTimings::set(CallTimings());
        RtcService::instance()->destroyEngine();
        fx.reset();
    }

    // The call is named for the peer and the moment; only this call's confirmation gives the
    // window its signalling channel, which the hang-up then leaves.
    void startCallNamesAndConfirms()
    {
        // Set before the call starts, since the channel name is built from the clock's current
        // time.
        clock::setNow(kNow);
        // Built as call, the peer's account and the milliseconds: accid_bo at 1765000000123 gives
        // this text.
        const QString channel = QStringLiteral("call_accid_bo_1765000000123");
        QString confirmed;
        QString afterOther;
        QString status;
        QSignalSpy received(service, &NimService::messageReceived);
        ModalDriver driver({{isCallWindow, [&](QDialog *d) {
                                 // Read before any waiting, so it is the text the window opens
                                 // with.
                                 status = labelText(d, "callStatusLabel");
                                 // The id is empty until the invitation is confirmed, and the
                                 // confirmation arrives only while the event loop runs, hence the
                                 // wait inside the handler.
                                 QVERIFY(QTest::qWaitFor(
                                     [&] { return !w->currentSignalingChannelId().isEmpty(); },
                                     kTryLimitMs));
                                 confirmed = w->currentSignalingChannelId();
                                 // A confirmation for a channel name this call did not use. The id
                                 // read right after it must still be the first one.
                                 emit service->signaling()->callInviteSuccess(
                                     QStringLiteral("call_x_1"), QStringLiteral("other"));
                                 afterOther = w->currentSignalingChannelId();
                                 hangUp(d);
                             }}});
        // Returns only once the call window is done, so the locals filled by the handler can be
        // checked straight away.
        w->startCall(QStringLiteral("小波"), QStringLiteral("accid_bo"), false);
        QVERIFY(driver.finished());
        QCOMPARE(status, QStringLiteral("等待对方接受邀请..."));
        QVERIFY(!confirmed.isEmpty());
        QCOMPARE(afterOther, confirmed);
        QVERIFY(capturedLog->contains("[MainWindow] 主叫方获取信令频道ID: " + confirmed));

        const QList<QVariantMap> invites = argsOf(QStringLiteral("nim_signaling_call"));
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.first().value("channel_name").toString(), channel);
        QCOMPARE(invites.first().value("account_id").toString(), "accid_bo");
        QCOMPARE(invites.first().value("channel_type").toInt(), 1);
        QCOMPARE(invites.first().value("custom_info").toString(), R"({"name":"测试者"})");
        // The engine gets an empty token and uid 0. The signed-in account, accid_601, shows up
        // only in the log line checked next.
        QCOMPARE(engineCalls().filter("joinChannel"), QStringList{"joinChannel(," + channel + ",0)"});
        QVERIFY(capturedLog->contains("[RtcService] 开始语音通话, channel: " + channel +
                                      " uid: accid_601"));
        const QList<QVariantMap> leaves = argsOf(QStringLiteral("nim_signaling_leave"));
        QCOMPARE(leaves.size(), 1);
        // The leave names the id that came with the confirmation, not the channel name the
        // invitation was sent with.
        QCOMPARE(leaves.first().value("channel_id").toString(), confirmed);
        QVERIFY(nim::testing::waitForIdle());
        QStringList records;
        for (const QList<QVariant> &args : std::as_const(received)) {
            // The third argument is the message kind. Other messages that arrive meanwhile are
            // passed over.
            if (args.at(2).toString() == QLatin1String("call"))
                records << args.at(0).toString() + " " + args.at(1).toString();
        }
        // A hang-up before an answer is recorded as status 2, whereas a call that nobody answers
        // gives 4 in failedRtcStillOpensTheWindow.
        QCOMPARE(records, QStringList{"accid_bo [CALL_RECORD]audio|2|0"});
        QVERIFY(!w->inCall());

        // The confirmation is awaited only while the call runs.
        emit service->signaling()->callInviteSuccess(channel, QStringLiteral("late"));
        // The id is kept after the call ends, and the signal above carries the right channel name.
        // A listener still connected would therefore have replaced the id with "late".
        QCOMPARE(w->currentSignalingChannelId(), confirmed);
    }

    // An RTC engine that fails does not stop the call: the invitation goes out, the window opens
    // and, with nobody answering, ends as unanswered.
    void failedRtcStillOpensTheWindow_data()
    {
        QTest::addColumn<bool>("engineFails");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("join refused") << false << QStringList{"[MainWindow] RTC 通话启动失败"};
        // Two lines are expected because the call start is still tried after the init has failed,
        // and fails in its turn.
        QTest::newRow("engine not made")
            << true << QStringList{"[MainWindow] RTC 初始化失败", "[MainWindow] RTC 通话启动失败"};
    }
    void failedRtcStillOpensTheWindow()
    {
        QFETCH(bool, engineFails);
        QFETCH(QStringList, lines);
        // An engine left by an earlier test would be kept, as a repeated init does nothing.
        // Destroying it makes this call create one, which is where the scripted failure applies.
        RtcService::instance()->destroyEngine();
        if (engineFails)
            engine::setCreateFails(true);
        else
            engine::setResult("joinChannel", 30005);
        // Copies the current timings to keep the 20 ms closing delay from init, and shortens only
        // the wait for an answer. This must precede startCall to affect the call.
        CallTimings timings = CallTimings::current();
        timings.noAnswerMs = 50;
        CallTimings::set(timings);
        QStringList seen;
        QSignalSpy received(service, &NimService::messageReceived);
        ModalDriver driver({{isCallWindow, [&](QDialog *d) {
                                 seen << labelText(d, "callNameLabel");
                                 // The handler never hangs up. The 50 ms limit ends the call, and
                                 // the test only waits for the status text to say so.
                                 QVERIFY(QTest::qWaitFor(
                                     [&] {
                                         return labelText(d, "callStatusLabel") == "对方无响应";
                                     },
                                     kTryLimitMs));
                                 seen << labelText(d, "callStatusLabel");
                             }}});
        w->startCall(QStringLiteral("小波"), QStringLiteral("accid_bo"), false);
        QCOMPARE(seen, (QStringList{"小波", "对方无响应"}));
        for (const QString &line : std::as_const(lines))
            QCOMPARE(capturedLog->count(line), 1);
        QCOMPARE(argsOf(QStringLiteral("nim_signaling_call")).size(), 1);
        QVERIFY(!RtcService::instance()->inChannel);
        QStringList records;
        for (const QList<QVariant> &args : std::as_const(received)) {
            if (args.at(2).toString() == QLatin1String("call"))
                records << args.at(1).toString();
        }
        QCOMPARE(records, QStringList{"[CALL_RECORD]audio|4|0"});
    }

    // While a call runs, another one is refused with a toast and nothing is sent.
    void busyRefuses()
    {
        QStringList toasts;
        ModalDriver driver({{isCallWindow, [&](QDialog *d) {
                                 // Asked from inside the handler, while the first call is still
                                 // running. It names another friend and the other kind of call, so
                                 // the refusal does not hang on a repeat of the same call.
                                 w->requestCall(QStringLiteral("艾米"), QStringLiteral("accid_amy"),
                                                true);
                                 // Read before the hang-up, while the toast is still on the
                                 // window.
                                 for (const QLabel *toast : toastsOn(w))
                                     toasts << toast->text();
                                 hangUp(d);
                             }}});
        w->startCall(QStringLiteral("小波"), QStringLiteral("accid_bo"), false);
        QCOMPARE(toasts, QStringList{"当前正在通话中"});
        // The one invitation is the first call's; the refused one sent none.
        QCOMPARE(argsOf(QStringLiteral("nim_signaling_call")).size(), 1);
        QVERIFY(!w->inCall());
    }

    // The open chat's tool bar buttons and a click on a call record call the chat's peer.
    void fromTheChat_data()
    {
        // Holds a button's tooltip, or the word "redial" for the row that has no button to press.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("voice button") << "语音通话" << QStringList{"语音通话", "艾米"};
        QTest::newRow("video button") << "视频通话" << QStringList{"视频通话", "艾米"};
        QTest::newRow("call record") << "redial" << QStringList{"视频通话", "艾米"};
    }
    void fromTheChat()
    {
        QFETCH(QString, trigger);
        QFETCH(QStringList, seen);
        w->openConversation(QStringLiteral("accid_amy"));
        // Lets the IM work of opening the chat finish before the call adds its own.
        QVERIFY(nim::testing::waitForIdle());
        const QStringList shown = placeAndHangUp([&] {
            if (trigger == QLatin1String("redial")) {
                // Sends the signal a click on a record gives rise to, without needing a record in
                // the chat. The true asks for video, which is why this row expects the video
                // title.
                emit w->transcript()->callRecordRedial(true);
                return;
            }
            for (QToolButton *button : w->chatPage()->findChildren<QToolButton *>()) {
                if (button->toolTip() == trigger)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        QCOMPARE(shown, seen);
        const QList<QVariantMap> invites = argsOf(QStringLiteral("nim_signaling_call"));
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.first().value("account_id").toString(), "accid_amy");
    }

    // A call record the IM layer acknowledged shows sent, whatever road the call window took:
    // the microphone toggled, the window minimised to its bar, restored by the bar, cancelled;
    // placed from the open chat, or from the friend's card while the chat waits behind it.
    void callRecordSentAfterMinimiseRestoreCancel_data()
    {
        QTest::addColumn<bool>("fromCard");
        QTest::newRow("from the chat") << false;
        QTest::newRow("from the friend's card") << true;
    }
    void callRecordSentAfterMinimiseRestoreCancel()
    {
        QFETCH(bool, fromCard);
        w->openConversation(QStringLiteral("accid_amy"));
        QVERIFY(nim::testing::waitForIdle());
        // In the signal's arguments the second is the message id and the third the new status.
        QSignalSpy sendStatus(service, &NimService::sendStatusChanged);
        ModalDriver driver(
            {{isCallWindow, [&](QDialog *d) {
                  QTest::mouseClick(d->findChild<QPushButton *>("callMediaButton"), Qt::LeftButton);
                  QTest::mouseClick(d->findChild<QPushButton *>("callMinimiseButton"),
                                    Qt::LeftButton);
                  // Looked up on the main window, since the bar belongs to it and not to the call
                  // dialog.
                  auto *bar = w->findChild<QPushButton *>("callBar");
                  QVERIFY(bar && bar->isVisible());
                  QTest::mouseClick(bar, Qt::LeftButton);
                  // The bar must bring back the same dialog, because the hang-up below is clicked
                  // on `d`.
                  QVERIFY(d->isVisible());
                  hangUp(d);
              }}});
        // The chat with this friend stays open behind the contacts page, so the record has to
        // reach a transcript that is not in view.
        if (fromCard) {
            QTest::mouseClick(fx->find<QToolButton>("contactsNavBtn"), Qt::LeftButton);
            QVERIFY(selectFriend(QStringLiteral("艾米")));
            QTest::mouseClick(w->findChild<QPushButton *>("detailVoiceCallButton"), Qt::LeftButton);
        } else {
            for (QToolButton *button : w->chatPage()->findChildren<QToolButton *>()) {
                if (button->toolTip() == QStringLiteral("语音通话"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        QVERIFY(QTest::qWaitFor([&] { return driver.finished() && !w->inCall(); }, kTryLimitMs));
        QVERIFY(nim::testing::waitForIdle());
        // The IM layer acknowledged the record.
        TRY_VERIFY(!sendStatus.isEmpty());
        QCOMPARE(sendStatus.last().at(2).toString(), QStringLiteral("sent"));
        // Ties the acknowledgement to a bubble: the record found in the chat must carry this very
        // id.
        const QString callRecordSent = sendStatus.last().at(1).toString();
        if (fromCard)
            QTest::mouseClick(fx->find<QToolButton>("chatNavBtn"), Qt::LeftButton);
        // The chat's newest call record: this call's.
        const auto record = [this]() -> BubbleSpec {
            // Reads the model anew at each call, because TRY_COMPARE repeats it while rows may
            // still change. With no record yet it returns an empty bubble, whose id does not
            // match, so the waiting goes on.
            const TranscriptModel *model = w->transcript()->model();
            for (int row = model->rowCount() - 1; row >= 0; --row) {
                if (model->rowAt(row).message.kind == BubbleSpec::Kind::CallRecord)
                    return model->rowAt(row).message;
            }
            return {};
        };
        // Once the ids match, the checks below are known to look at this call's bubble and not at
        // an older record.
        TRY_COMPARE(record().msgId, callRecordSent);
        QCOMPARE(record().callStatus, 2);
        QVERIFY(!record().failed);
        QVERIFY(!record().pending);
    }

    // On the friend's card at the window's own size, both call buttons can be reached and call
    // the friend shown.
    void fromTheFriendCard_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("channelType");
        QTest::newRow("voice") << "detailVoiceCallButton" << "语音通话" << 1;
        QTest::newRow("video") << "detailVideoCallButton" << "视频通话" << 2;
    }
    void fromTheFriendCard()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(int, channelType);
        QTest::mouseClick(fx->find<QToolButton>("contactsNavBtn"), Qt::LeftButton);
        QVERIFY(selectFriend(QStringLiteral("小波")));
        // Being reachable only means something at the real size, so a window that had grown to fit
        // its content must fail here.
        QCOMPARE(w->size(), QSize(MainWindow::kWidth, MainWindow::kHeight));

        auto *call = w->findChild<QPushButton *>(button);
        QVERIFY(call->isVisible());
        QVERIFY(call->isEnabled());
        // A QScrollArea keeps its widget inside a viewport, so the area is two parents up from the
        // column. The cast and the check after it guard that layout.
        auto *scroll = qobject_cast<QScrollArea *>(
            fx->find<QWidget>("contactDetailColumn")->parentWidget()->parentWidget());
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(call);
        // The button's whole rectangle, mapped into viewport coordinates, has to fit; one that is
        // partly cut off fails.
        QVERIFY(scroll->viewport()->rect().contains(
            QRect(call->mapTo(scroll->viewport(), QPoint(0, 0)), call->size())));
        // Taken for the voice row alone, and before the click opens the call window.
        if (channelType == 1) {
            const QImage shot = saveScreenshot(w, QStringLiteral("call_friend_card"));
            QCOMPARE(colorAt(shot, w, call, 6, 20), QColor("#1b1d22"));
        }

        const QStringList seen = placeAndHangUp([&] { QTest::mouseClick(call, Qt::LeftButton); });
        QCOMPARE(seen, (QStringList{title, "小波"}));
        const QList<QVariantMap> invites = argsOf(QStringLiteral("nim_signaling_call"));
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.first().value("account_id").toString(), "accid_bo");
        // The invitation's type follows the button: 1 for voice, 2 for video.
        QCOMPARE(invites.first().value("channel_type").toInt(), channelType);
    }
};

NUVARIN_TEST_MAIN(TestPlaceCall)
#include "tst_placecall.moc"
