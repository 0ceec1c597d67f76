#include "app/NimService.h"
#include "calls/CallTimings.h"
#include "calls/RtcService.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Clock.h"
#include "mainwindow/ChatPage.h"
#include "platform/nertc/testing.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace testsupport;
namespace engine = nertc::testing;

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1765000000);
constexpr int kTalkSeconds = 65;

QString labelText(const QWidget *d, const char *name)
{
    return d->findChild<QLabel *>(QLatin1String(name))->text();
}

void click(QDialog *d, const char *name)
{
    QTest::mouseClick(d->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
}

bool isCallWindow(const QDialog *d)
{
    return d->findChild<QPushButton *>("callHangupButton") != nullptr;
}

bool isIncoming(const QDialog *d)
{
    return d->findChild<QPushButton *>("incomingAnswerButton") != nullptr;
}

QStringList callRecordsIn(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        const QString content = args.at(1).toString();
        if (content.startsWith(QLatin1String("[CALL_RECORD]")))
            out << args.at(0).toString() + " " + content;
    }
    return out;
}

} // namespace

// Two people on one machine, each with a window on an account of their own: A calls B from the
// chat, B's window rings with A's name, B answers and hangs up, and each side ends with one call
// record, written by A. The RTC service is one per process, so the far side's RTC events come
// from the engine's control surface; what each side does rests on signalling.
class TestTwoWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *a = nullptr;
    MainWindow *b = nullptr;

    QString bAccid() const { return fx->secondAccount.accid; }

    // A places a voice call to B from the open chat's tool bar; returns once A's window closed.
    void callFromTheChat()
    {
        for (QToolButton *button : a->chatPage()->findChildren<QToolButton *>()) {
            if (button->toolTip() == QStringLiteral("语音通话"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }

private slots:
    void initTestCase()
    {
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        QVERIFY(fx->signInSecond());
        a = fx->createWindow();
        b = fx->createSecondWindow();
        QVERIFY(a && b);
        engine::reset();
        CallTimings timings;
        // An ended call's window stays a moment with its last status: the modal driver ticks, and
        // on a loaded machine a window gone in 20 ms can close before the tick that reads it.
        timings.closeMs = 2000;
        CallTimings::set(timings);
        a->openConversation(bAccid());
        QVERIFY(nim::testing::waitForIdle());
    }
    void cleanup() { clock::reset(); }
    void cleanupTestCase()
    {
        CallTimings::set(CallTimings());
        RtcService::instance()->destroyEngine();
        fx.reset();
    }

    void answeredThenHungUpByTheCallee()
    {
        QSignalSpy toB(fx->secondService.get(), &NimService::messageReceived);
        QSignalSpy onA(NimService::instance(), &NimService::messageReceived);
        QStringList seen;
        clock::setNow(kStart);
        ModalDriver driver({
            {[this](QDialog *d) { return isIncoming(d) && d->parentWidget() == b; },
             [&](QDialog *d) {
                 seen << "A: " + labelText(a->findChild<QDialog *>(), "callStatusLabel");
                 seen << "B rings: " + labelText(d, "incomingNameLabel");
                 click(d, "incomingAnswerButton");
             }},
            {[this](QDialog *d) { return isCallWindow(d) && d->parentWidget() == b; },
             [&](QDialog *d) {
                 seen << "B: " + labelText(d, "callStatusLabel");
                 QVERIFY(engine::fireUserJoined(4242, "b"));
                 auto *aWindow = a->findChild<QDialog *>();
                 QVERIFY(QTest::qWaitFor(
                     [&] {
                         return a->callConnected() && labelText(aWindow, "callStatusLabel") ==
                                                          QStringLiteral("通话已接通");
                     },
                     kTryLimitMs));
                 seen << "A: " + labelText(aWindow, "callStatusLabel");
                 QCOMPARE(b->currentSignalingChannelId(), a->currentSignalingChannelId());
                 clock::setNow(kStart.addSecs(kTalkSeconds));
                 click(d, "callHangupButton");
             }},
        });
        callFromTheChat();
        QVERIFY(driver.finished());
        QCOMPARE(seen, (QStringList{"A: 等待对方接受邀请...", "B rings: 测试者",
                                    "B: 通话已接通", "A: 通话已接通"}));
        QVERIFY(!a->inCall());
        TRY_VERIFY(!b->inCall());

        const QString record = QStringLiteral("[CALL_RECORD]audio|1|%1").arg(kTalkSeconds);
        TRY_COMPARE(callRecordsIn(toB), QStringList{fx->account.accid + " " + record});
        QCOMPARE(callRecordsIn(onA), QStringList{bAccid() + " " + record});
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(callRecordsIn(toB).size(), 1);
        // A's chat shows the record as its call pill.
        const QString pill = callpill::statusText(1, kTalkSeconds, true);
        TRY_COMPARE(shownText(a->transcript()).count(pill), 1);
        // Only B hung up; A was told by signalling and sent nothing.
        int leavesByA = 0;
        int leavesByB = 0;
        for (const nim::CallRecord &call : nim::testing::calls(QStringLiteral("nim_signaling_leave")))
            (call.client == 0 ? leavesByA : leavesByB)++;
        QCOMPARE(leavesByA, 0);
        QCOMPARE(leavesByB, 1);
        QVERIFY(!RtcService::instance()->inChannel);
    }

    // After a call both sides are free again: a second call rings, B rejects it, and A writes
    // the rejection.
    void aSecondCallIsRejected()
    {
        QSignalSpy toB(fx->secondService.get(), &NimService::messageReceived);
        QStringList seen;
        ModalDriver driver({
            {[this](QDialog *d) { return isIncoming(d) && d->parentWidget() == b; },
             [&](QDialog *d) {
                 seen << "B rings: " + labelText(d, "incomingNameLabel");
                 click(d, "incomingRejectButton");
             }},
            {[this](QDialog *d) { return isCallWindow(d) && d->parentWidget() == a; },
             [&](QDialog *d) {
                 QVERIFY(QTest::qWaitFor(
                     [&] {
                         return labelText(d, "callStatusLabel") == QStringLiteral("对方已拒绝");
                     },
                     kTryLimitMs));
                 seen << "A: " + labelText(d, "callStatusLabel");
             }},
        });
        callFromTheChat();
        QCOMPARE(seen, (QStringList{"B rings: 测试者", "A: 对方已拒绝"}));
        TRY_COMPARE(callRecordsIn(toB), QStringList{fx->account.accid + " [CALL_RECORD]audio|3|0"});
        QVERIFY(!a->inCall());
        QVERIFY(!b->inCall());
    }

    // B as an AI partner of A: the tool bar button asks B's price and A's balance, and only
    // "拨打" in the cost box places the call, which rings on B.
    void anAiPartnerIsCalledFromTheCostBox()
    {
        FakeBackend &backend = fx->login.backend;
        backend.route("POST", "/friend/list/ai", [this](const RecordedRequest &) {
            const QJsonObject partner{{"accid", bAccid()}, {"noteName", "小林"}};
            return FakeReply::ok(QJsonObject{{"all", QJsonArray{partner}}});
        });
        backend.aiVoicePrices.insert(bAccid(), 2.0);
        backend.walletOf(fx->account).coins = 7;
        NimService *service = NimService::instance();
        service->walletOrigin = backend.baseUrl().section(QLatin1Char('/'), 0, 2);
        a = fx->createWindow();
        QVERIFY(a);
        TRY_VERIFY(service->aiPartnerAccids.contains(bAccid()));
        a->openConversation(bAccid());
        QVERIFY(nim::testing::waitForIdle());

        QSignalSpy toB(fx->secondService.get(), &NimService::messageReceived);
        QStringList seen;
        ModalDriver driver({
            {[this](QDialog *d) {
                 return qobject_cast<QMessageBox *>(d) && d->parentWidget() == a;
             },
             [&](QDialog *d) {
                 auto *box = static_cast<QMessageBox *>(d);
                 seen << box->windowTitle() + "|" + box->text();
                 for (QAbstractButton *button : box->buttons()) {
                     if (button->text() == QStringLiteral("拨打"))
                         QTest::mouseClick(button, Qt::LeftButton);
                 }
             }},
            {[this](QDialog *d) { return isIncoming(d) && d->parentWidget() == b; },
             [&](QDialog *d) {
                 seen << "B rings: " + labelText(d, "incomingNameLabel");
                 click(d, "incomingRejectButton");
             }},
            {[this](QDialog *d) { return isCallWindow(d) && d->parentWidget() == a; },
             [&](QDialog *d) {
                 QVERIFY(QTest::qWaitFor(
                     [&] {
                         return labelText(d, "callStatusLabel") == QStringLiteral("对方已拒绝");
                     },
                     kTryLimitMs));
                 seen << "A: " + labelText(d, "callStatusLabel");
             }},
        });
        callFromTheChat();
        TRY_VERIFY(driver.finished());
        TRY_VERIFY(!a->inCall());
        QCOMPARE(seen, (QStringList{"语音通话费用|通话费用：2 金币/分钟\n当前余额：7 金币\n"
                                    "可通话约：3 分钟",
                                    "B rings: 测试者", "A: 对方已拒绝"}));
        TRY_COMPARE(callRecordsIn(toB), QStringList{fx->account.accid + " [CALL_RECORD]audio|3|0"});
        QCOMPARE(backend.requestsTo("GET", "/friend/details/accid/" + bAccid()).size(), 1);
        service->aiPartnerAccids.remove(bAccid());
    }
};

NUVARIN_TEST_MAIN(TestTwoWindows)
#include "tst_twowindows.moc"
