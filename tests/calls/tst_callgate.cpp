#include "account/RechargeDialog.h"
#include "account/WalletApi.h"
#include "app/NimService.h"
#include "calls/CallRules.h"
#include "calls/CallTimings.h"
#include "calls/RtcService.h"
#include "chatview/MessageDisplayWidget.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nertc/testing.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace testsupport;

namespace {

const QString kPartner = QStringLiteral("ai_partner_1");
const QString kPriceRoute = QStringLiteral("/friend/details/accid/ai_partner_1");
const QString kBalanceRoute = QStringLiteral("/user/assets/info");

bool isCallWindow(const QDialog *d)
{
    return d->findChild<QPushButton *>("callHangupButton") != nullptr;
}

int invites()
{
    return int(nim::testing::calls(QStringLiteral("nim_signaling_call")).size());
}

// What one call attempt led to.
struct Outcome
{
    QStringList boxes;   // "title|text" of each message box
    QStringList toasts;  // toasts shown on the window
    QStringList dialogs; // titles of the other dialogs run
    QStringList calls;   // "title peer" of each call window
};

} // namespace

// The way into a call: the real-name gate, the busy check, and for an AI partner its price against
// the coin balance, told in a cost box that places the call or offers a recharge.
class TestCallGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = NimService::instance();
    QStringList boxes;
    QString answer; // the button a message box is answered with

    FakeBackend &backend() { return fx->login.backend; }
    int requests(const QByteArray &method, const QString &path)
    {
        return int(backend().requestsTo(method, path).size());
    }

    // Runs `start`, lets every reply and the call window it leads to end, and returns what was
    // shown on the way. Call windows are hung up; other dialogs are closed.
    Outcome attempt(const std::function<void()> &start)
    {
        Outcome out;
        boxes.clear();
        ToastWatch toasts(w);
        ModalDriver driver(QList<ModalDriver::Step>{
            {nullptr, [&](QDialog *d) {
                 if (isCallWindow(d)) {
                     out.calls << d->windowTitle() + " " +
                                      d->findChild<QLabel *>("callNameLabel")->text();
                     QTest::mouseClick(d->findChild<QPushButton *>("callHangupButton"),
                                       Qt::LeftButton);
                 } else {
                     out.dialogs << d->windowTitle();
                     d->reject();
                 }
             }}});
        start();
        // Between the price and the balance no reply runs: the attempt object tells the end.
        [&] {
            TRY_VERIFY(!w->findChild<QObject *>(QStringLiteral("callAttempt")) && noReplyRunning());
            TRY_VERIFY(!w->inCall());
        }();
        out.boxes = boxes;
        out.toasts = toasts.texts();
        return out;
    }

private slots:
    void initTestCase()
    {
        MainWindowSeams seams;
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes << box.windowTitle() + "|" + box.text();
            for (QAbstractButton *button : box.buttons()) {
                if (button->text() == answer)
                    button->click();
            }
            return 0;
        };
        seams.quit = [] {};
        seams.trayAvailable = [] { return false; };
        mainseams::set(seams);
        CallTimings timings;
        timings.closeMs = 20;
        CallTimings::set(timings);

        fx = std::make_unique<MainWindowFixture>();
        backend().route("POST", "/friend/list/ai", [](const RecordedRequest &) {
            const QJsonObject partner{{"accid", kPartner}, {"noteName", "小爱"}};
            return FakeReply::ok(QJsonObject{{"all", QJsonArray{partner}}});
        });
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        TRY_VERIFY(service->aiPartnerAccids.contains(kPartner));
        service->walletOrigin = backend().baseUrl().section(QLatin1Char('/'), 0, 2);
        nertc::testing::reset();
    }
    void init()
    {
        answer.clear();
        service->currentUser.riskValue = 0;
        service->currentUser.approveStatus = false;
        backend().clearFaults();
        backend().clearRequests();
        nim::testing::clearCalls();
    }
    void cleanupTestCase()
    {
        mainseams::set(MainWindowSeams());
        CallTimings::set(CallTimings());
        RtcService::instance()->destroyEngine();
        fx.reset();
    }

    void coinsPerMinute_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("coins");
        QTest::newRow("0.2") << 0.2 << 1;
        QTest::newRow("2.0") << 2.0 << 2;
        QTest::newRow("2.01") << 2.01 << 3;
        QTest::newRow("beyond int") << 1e12 << std::numeric_limits<int>::max();
    }
    void coinsPerMinute()
    {
        QFETCH(double, price);
        QTEST(callrules::coinsPerMinute(price), "coins");
    }

    // An AI partner's call: its price, then the balance, then the box; the call only from
    // "拨打", the recharge only from "去充值".
    void partnerCall_data()
    {
        QTest::addColumn<double>("price"); // NaN: the price cannot be read
        QTest::addColumn<int>("balance");  // -1: the balance cannot be read
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("balanceQueries");
        const auto box = [](const char *title, int perMinute, int balance, const QString &last) {
            return QStringList{QStringLiteral("%1|通话费用：%2 金币/分钟\n当前余额：%3 金币\n%4")
                                   .arg(QString::fromUtf8(title))
                                   .arg(perMinute)
                                   .arg(balance)
                                   .arg(last)};
        };
        const QStringList none;
        QTest::newRow("5 coins at 2 a minute")
            << 2.0 << 5 << "拨打" << box("语音通话费用", 2, 5, "可通话约：2 分钟") << none << none
            << 1 << 1;
        QTest::newRow("price 0.2 costs 1")
            << 0.2 << 5 << "拨打" << box("语音通话费用", 1, 5, "可通话约：5 分钟") << none << none
            << 1 << 1;
        QTest::newRow("price 2.01 costs 3")
            << 2.01 << 5 << "拨打" << box("语音通话费用", 3, 5, "可通话约：1 分钟") << none << none
            << 1 << 1;
        QTest::newRow("2 coins last a minute")
            << 2.0 << 2 << "拨打" << box("语音通话费用", 2, 2, "可通话约：1 分钟") << none << none
            << 1 << 1;
        QTest::newRow("cancelled")
            << 2.0 << 5 << "取消" << box("语音通话费用", 2, 5, "可通话约：2 分钟") << none << none
            << 0 << 1;
        QTest::newRow("1 coin is short")
            << 2.0 << 1 << "取消" << box("金币不足", 2, 1, "余额不足，无法拨打") << none << none
            << 0 << 1;
        QTest::newRow("short, recharge")
            << 2.0 << 1 << "去充值" << box("金币不足", 2, 1, "余额不足，无法拨打") << none
            << QStringList{"金币充值"} << 0 << 1;
        QTest::newRow("free") << 0.0 << 5 << "" << none << none << none << 1 << 0;
        QTest::newRow("price unreadable")
            << qQNaN() << 5 << "" << none << QStringList{"获取通话价格失败，稍后重试"} << none << 0
            << 0;
        QTest::newRow("balance unreadable")
            << 2.0 << -1 << "" << none << QStringList{"获取金币余额失败，稍后重试"} << none << 0
            << 1;
    }
    void partnerCall()
    {
        QFETCH(double, price);
        QFETCH(int, balance);
        QFETCH(int, calls);
        QFETCH(QString, button);
        answer = button;
        if (qIsNaN(price)) {
            backend().aiVoicePrices.remove(kPartner);
            backend().injectFault("GET", kPriceRoute, FakeReply::httpStatus(500, "{}"));
        } else {
            backend().aiVoicePrices.insert(kPartner, price);
        }
        if (balance < 0)
            backend().injectFault("GET", kBalanceRoute, FakeReply::envelope(500, "钱包维护中"));
        else
            backend().walletOf(fx->account).coins = balance;

        const Outcome out =
            attempt([&] { w->requestCall(QStringLiteral("小爱"), kPartner, false); });
        QTEST(out.boxes, "boxes");
        QTEST(out.toasts, "toasts");
        QTEST(out.dialogs, "dialogs");
        QCOMPARE(out.calls.size(), calls);
        if (calls)
            QCOMPARE(out.calls.first(), QStringLiteral("语音通话 小爱"));
        QCOMPARE(invites(), calls);
        QCOMPARE(requests("GET", kPriceRoute), 1);
        QTEST(requests("GET", kBalanceRoute) - int(out.dialogs.size()), "balanceQueries");
    }

    // The service reads a negative price as none; should one come, the call is free.
    void negativePriceCallsAtOnce()
    {
        backend().aiVoicePrices.insert(kPartner, 2.0);
        backend().injectFault("GET", kPriceRoute, FakeReply::httpStatus(500, "{}").delayed(200));
        const Outcome out = attempt([&] {
            w->requestCall(QStringLiteral("小爱"), kPartner, false);
            emit service->wallet()->aiVoicePriceLoaded(true, -1);
        });
        QCOMPARE(out.calls, QStringList{"语音通话 小爱"});
        QCOMPARE(out.boxes, QStringList());
        QCOMPARE(out.toasts, QStringList());
        QCOMPARE(requests("GET", kBalanceRoute), 0);
    }

    // A video call to a partner shows the same box and places a video call.
    void partnerVideoCall()
    {
        backend().aiVoicePrices.insert(kPartner, 2.0);
        backend().walletOf(fx->account).coins = 5;
        answer = QStringLiteral("拨打");
        const Outcome out =
            attempt([&] { w->requestCall(QStringLiteral("小爱"), kPartner, true); });
        QCOMPARE(out.boxes.size(), 1);
        QVERIFY(out.boxes.first().startsWith(QStringLiteral("语音通话费用|")));
        QCOMPARE(out.calls, QStringList{"视频通话 小爱"});
    }

    // A new attempt drops the one still waiting: its price, when it comes, opens nothing.
    void aNewAttemptDropsTheOld()
    {
        backend().aiVoicePrices.insert(kPartner, 2.0);
        backend().walletOf(fx->account).coins = 5;
        answer = QStringLiteral("取消");
        backend().injectFault(
            "GET", kPriceRoute,
            FakeReply::json(
                QJsonObject{{"code", 200}, {"data", QJsonObject{{"servicePrice", 2.0}}}})
                .delayed(300));
        const Outcome out = attempt([&] {
            w->requestCall(QStringLiteral("小爱"), kPartner, false);
            w->requestCall(QStringLiteral("小爱"), kPartner, true);
        });
        QCOMPARE(requests("GET", kPriceRoute), 2);
        QCOMPARE(requests("GET", kBalanceRoute), 1);
        QCOMPARE(out.boxes.size(), 1);
        QCOMPARE(out.calls, QStringList());
    }

    // A peer outside the AI-partner set is called at once, without a price.
    void otherPeersAreCalledAtOnce()
    {
        const Outcome out = attempt(
            [&] { w->requestCall(QStringLiteral("小波"), QStringLiteral("accid_bo"), false); });
        QCOMPARE(out.calls, QStringList{"语音通话 小波"});
        QCOMPARE(out.boxes, QStringList());
        QCOMPARE(requests("GET", QStringLiteral("/friend/details/accid/accid_bo")), 0);
        QCOMPARE(requests("GET", kBalanceRoute), 0);
    }

    // Without an open chat the tool bar buttons warn; the record's redial does nothing.
    void noOpenChat()
    {
        QVERIFY(w->openConversationId().isEmpty());
        Outcome out = attempt([&] { emit w->chatPage()->callRequested(true); });
        QCOMPARE(out.boxes, QStringList{"提示|请先选择一个会话"});
        QCOMPARE(out.calls, QStringList());
        out = attempt([&] { emit w->chatPage()->redialRequested(false); });
        QCOMPARE(out.boxes, QStringList());
        QCOMPARE(out.calls, QStringList());
        QCOMPARE(invites(), 0);
    }

    // An account that has not passed the real-name check reaches no call: the gate's toast,
    // the verification item, and nothing asked or sent.
    void realNameGate_data()
    {
        QTest::addColumn<QString>("accid");
        QTest::newRow("chat tool bar") << "accid_bo";
        QTest::newRow("AI partner's chat") << kPartner;
    }
    void realNameGate()
    {
        QFETCH(QString, accid);
        service->currentUser.riskValue = 65;
        w->openConversation(accid);
        QVERIFY(nim::testing::waitForIdle());
        auto *content = w->findChild<QStackedWidget *>(QStringLiteral("rightStack"));
        const Outcome out = attempt([&] {
            for (QToolButton *button : w->chatPage()->findChildren<QToolButton *>()) {
                if (button->toolTip() == QStringLiteral("语音通话"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        QCOMPARE(out.toasts, QStringList{"请先完成实名认证"});
        QCOMPARE(out.calls, QStringList());
        QCOMPARE(out.boxes, QStringList());
        QCOMPARE(invites(), 0);
        QCOMPARE(requests("GET", kPriceRoute), 0);
        QCOMPARE(requests("GET", kBalanceRoute), 0);
        // The verification item, under the tag until its page is built, then under its title.
        QStringList titles;
        for (QLabel *label : content->currentWidget()->findChildren<QLabel *>())
            titles << label->text();
        QVERIFY2(titles.contains(QStringLiteral("real_name_auth")) ||
                     titles.contains(QStringLiteral("实名认证")),
                 qPrintable(titles.join(',')));
    }
};

NUVARIN_TEST_MAIN(TestCallGate)
#include "tst_callgate.moc"
