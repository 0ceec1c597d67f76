/*
 * Covers the paid side of the account: the bill rules as plain functions, then the member centre,
 * bill list and purchase dialog inside a signed-in window. The fake back end holds a demo wallet,
 * and cases inject faults into its routes before they open the page that asks. Pages replace one
 * another in the window's right-hand stack, so content() is read again after each step and
 * QPointers show when an old page is deleted. Message boxes and opened links are recorded by seams
 * in boxes and opened, which init() empties after the window is built.
 */
#include "account/BillListPage.h"
#include "account/MePage.h"
#include "account/MemberCenterPage.h"
#include "account/MemberPurchaseDialog.h"
#include "account/MemberRules.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace testsupport;

namespace {

// Used both to inject answers and to count the requests that arrived, so the two cannot drift
// apart.
const QString kBalanceRoute = QStringLiteral("/user/assets/info");
const QString kBillsRoute = QStringLiteral("/user/assets/trans/page");

bool near(const QColor &colour, const QColor &want)
{
    // Each channel may be off by up to 7, which absorbs small rendering differences: for a wanted
    // red of 0x13, that is 19, values from 12 to 26 pass.
    return qAbs(colour.red() - want.red()) < 8 && qAbs(colour.green() - want.green()) < 8 &&
           qAbs(colour.blue() - want.blue()) < 8;
}

// Whether any pixel of the widget in the picture is near the colour: text strokes.
bool drawnWith(const QImage &shot, QWidget *root, QWidget *widget, const QColor &want)
{
    // Stops at the first match. Smoothed text has many blended edge pixels, so a single pixel near
    // the full colour is enough.
    for (int y = 0; y < widget->height(); ++y) {
        for (int x = 0; x < widget->width(); ++x) {
            if (near(colorAt(shot, root, widget, x, y), want))
                return true;
        }
    }
    return false;
}

QString text(const QWidget *page, const char *name)
{
    auto *label = page->findChild<QLabel *>(QLatin1String(name));
    // The marker keeps a missing label apart from a label with an empty text; several cases expect
    // it.
    return label ? label->text() : QStringLiteral("<none>");
}

QJsonObject bill(const QJsonValue &type, const QJsonValue &remark, const QJsonValue &direction,
                 const QJsonValue &amount)
{
    // The time is the same for all rows; bills() checks it against this literal.
    QJsonObject object{{"transTime", "2026-12-01 10:20:00"}};
    const QList<QPair<const char *, QJsonValue>> fields = {{"transType", type},
                                                           {"remark", remark},
                                                           {"incomeExpenseType", direction},
                                                           {"transAmount", amount}};
    for (const auto &field : fields) {
        // An undefined value leaves the key out, while an empty string keeps the key with an empty
        // value. The bill rows use both.
        if (!field.second.isUndefined())
            object.insert(QLatin1String(field.first), field.second);
    }
    return object;
}

} // namespace

// The member centre with its balances, the bill list and the membership purchase dialog; the
// window reaches the centre from the Me page, past the real-name gate.
class TestMemberCenter : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QStringList boxes;
    QList<QUrl> opened;

    NimService *service() const { return NimService::instance(); }
    FakeBackend &backend() { return fx->login.backend; }
    QWidget *content() const
    {
        // Not to be kept across a click that changes pages: the page returned earlier may be
        // deleted by then.
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    // The Me page shown with all its rows.
    void showMePage()
    {
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("menuNavBtn")),
                          Qt::LeftButton);
        // The rows are built over several turns of the event loop, so a member row looked up too
        // early would not be found.
        TRY_VERIFY(w->mePage()->isBuilt());
    }
    void clickMemberRow()
    {
        showMePage();
        auto *row = w->mePage()->findChild<QPushButton *>("meRow_member_center");
        // A failed check leaves this helper and not the test slot; openCentre() then finds another
        // page and returns null, which its callers check.
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
    }
    // The member centre from the Me page, once its balances have come.
    MemberCenterPage *openCentre()
    {
        clickMemberRow();
        // Null when the click led elsewhere, for instance to the verification item when the gate
        // is closed.
        auto *page = qobject_cast<MemberCenterPage *>(content());
        // The result is dropped on purpose of the helper's callers, who check the balance labels
        // themselves.
        if (page)
            (void)QTest::qWaitFor([&] { return noReplyRunning(); }, kTryLimitMs);
        return page;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        MainWindowSeams seams;
        // Title and text are joined with a bar, so one string comparison covers both.
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes << box.windowTitle() + "|" + box.text();
            return int(QMessageBox::Ok);
        };
        // Answers true as if the browser had opened, and keeps the address for counting.
        seams.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        seams.quit = [] {};
        seams.trayAvailable = [] { return false; };
        mainseams::set(seams);
    }
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        // The wallet has to be in place before the member centre or bill list asks for it; each
        // fixture begins with its own copy of the demo data.
        backend().walletOf(fx->account) = FakeBackend::demoWallet();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        service()->walletOrigin = backend().baseUrl().section(QLatin1Char('/'), 0, 2);
        boxes.clear();
        opened.clear();
    }
    void cleanup() { fx.reset(); }
    // The lambdas hold this, so the default seams are put back before the test object goes away.
    void cleanupTestCase() { mainseams::set(MainWindowSeams()); }

    void bills_data()
    {
        QTest::addColumn<QJsonObject>("bill");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("colour");
        // Passed to bill() to leave a key out of the object.
        const QJsonValue none(QJsonValue::Undefined);
        // Kind and direction are matched without regard to case. A coin income is shown in gold
        // with a plus sign.
        QTest::newRow("recharge in capitals")
            << bill("COIN_RECHARGE", none, "INCOME", 12.5) << "充值金币"
            << "+12.5"
            << "#ffd700";
        QTest::newRow("call cost") << bill("call_cost", none, "expense", 3) << "通话支出金币"
                                   << "-3"
                                   << "#9498a8";
        // The same direction as a recharge but in blue: for an income the colour depends on
        // whether coins or diamonds come in.
        QTest::newRow("diamond income") << bill("call_salary", none, "Income", 3) << "通话收入钻石"
                                        << "+3"
                                        << "#4d7cff";
        // A withdrawal counts as outgoing even when the direction is empty. Its known kind beats
        // the remark "x", and an amount sent as text keeps its two decimals.
        QTest::newRow("coin withdrawal") << bill("coin_withdraw", "x", "", "100.00") << "金币提现"
                                         << "-100.00"
                                         << "#9498a8";
        QTest::newRow("diamond withdrawal, no direction")
            << bill("diamond_withdraw", none, none, 7) << "钻石提现"
            << "-7"
            << "#9498a8";
        QTest::newRow("other kind: its remark")
            << bill("member_buy", "会员开通", "income", 30) << "会员开通"
            << "+30"
            << "#ffd700";
        // With neither a known kind nor a remark the title falls back to a general word, and a
        // missing amount reads as 0, here with the minus of an expense.
        QTest::newRow("other kind, no remark") << bill("gift", "", "expense", none) << "交易"
                                               << "-0"
                                               << "#9498a8";
        // Tags stay visible as characters and the line feed becomes a blank, so a remark can
        // neither style its row nor stretch it.
        QTest::newRow("a remark is one plain line")
            << bill(none, "<b>奖励</b>\n活动", "expense", 1) << "<b>奖励</b> 活动"
            << "-1"
            << "#9498a8";
        // An amount sent as a number is written with six significant digits, so 1234567 turns into
        // 1.23457e+06.
        QTest::newRow("six digits")
            << bill("call_cost", none, "expense", 1234567.0) << "通话支出金币"
            << "-1.23457e+06"
            << "#9498a8";
    }
    void bills()
    {
        QFETCH(QJsonObject, bill);
        const memberrules::BillRow row = memberrules::billRow(bill);
        QTEST(row.title, "title");
        QTEST(row.amount, "amount");
        QTEST(QString::fromLatin1(row.colour), "colour");
        QCOMPARE(row.time, QStringLiteral("2026-12-01 10:20:00"));
    }

    // The user card's fallbacks and both balances as the back end gives them; a balance that
    // cannot be read is a failure, not 0.
    void centre_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("balanceFails");
        QTest::addColumn<QStringList>("shown");
        // The list holds badge, name, coins and diamonds in that order. The badge is the first
        // character of the name, or a question mark when there is none.
        QTest::newRow("named") << "小明" << false << QStringList{"小", "小明", "1280", "36"};
        QTest::newRow("no nickname") << "" << false << QStringList{"?", "未知用户", "1280", "36"};
        QTest::newRow("balance fails")
            << "小明" << true << QStringList{"小", "小明", "获取失败", "获取失败"};
    }
    void centre()
    {
        QFETCH(QString, nickname);
        QFETCH(bool, balanceFails);
        // Built first: the turns its rows take would let the profile's answer put the name back.
        showMePage();
        // Set after the Me page is complete and before the centre is opened, which reads the name
        // for its card.
        service()->currentUser.nickname = nickname;
        if (balanceFails)
            backend().injectFault("GET", kBalanceRoute, FakeReply::envelope(500, "维护中"));
        MemberCenterPage *page = openCentre();
        QVERIFY(page);
        // Three dots stand in both balances' place until the answer comes; waiting for them to go
        // covers the failure text as well as a number.
        TRY_VERIFY(text(page, "memberCoins") != QLatin1String("..."));
        QTEST((QStringList{text(page, "memberBadge"), text(page, "memberName"),
                           text(page, "memberCoins"), text(page, "memberDiamonds")}),
              "shown");
        // One page in the item's place.
        QCOMPARE(w->findChildren<MemberCenterPage *>().size(), 1);
        // A second click on the row puts a new centre in the old one's place. The count may be 2
        // until the old page is deleted, hence the wait.
        clickMemberRow();
        TRY_COMPARE(w->findChildren<MemberCenterPage *>().size(), 1);
    }

    // "充值" opens the recharge dialog; "账单" puts the bill list in the centre's place.
    void centreLeadsOn()
    {
        MemberCenterPage *page = openCentre();
        QVERIFY(page);
        QString title;
        // Set up before the click, since the dialog is modal and has come and gone by the time the
        // click returns.
        ModalDriver driver([&](QDialog *d) { title = d->windowTitle(); });
        QTest::mouseClick(page->findChild<QPushButton *>("memberRecharge"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("金币充值"));
        // Turns null on deletion, which proves that the centre was removed and not just covered by
        // the bill list.
        QPointer<MemberCenterPage> centre = page;
        QTest::mouseClick(page->findChild<QPushButton *>("memberBillsButton"), Qt::LeftButton);
        QVERIFY(qobject_cast<BillListPage *>(content()));
        TRY_VERIFY(!centre);
        TRY_COMPARE(content()->findChildren<QWidget *>("billRow").size(),
                    FakeBackend::demoWallet().bills.size());
        const QList<RecordedRequest> asked = backend().requestsTo("POST", kBillsRoute);
        // Opening the list sends a single request, for the first page of twenty.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().json(), (QJsonObject{{"pageNum", 1}, {"pageSize", 20}}));
    }

    // Not verified: the gate's toast and the verification item, no member centre and no
    // balance asked.
    void centreBehindTheGate()
    {
        // With these two values the gate refuses the member row. They are set on the signed-in
        // user directly, with no answer from the back end needed.
        service()->currentUser.riskValue = 65;
        service()->currentUser.approveStatus = false;
        // Forgets what signing in and building the window asked, so that the count of balance
        // requests starts at 0.
        backend().clearRequests();
        ToastWatch toasts(w);
        clickMemberRow();
        QCOMPARE(toasts.texts(), QStringList{"请先完成实名认证"});
        QVERIFY(w->findChildren<MemberCenterPage *>().isEmpty());
        QStringList titles;
        for (QLabel *label : content()->findChildren<QLabel *>())
            titles << label->text();
        // Either the item's key or its title will do, so the case does not depend on which of them
        // the page shows.
        QVERIFY2(titles.contains(QStringLiteral("real_name_auth")) ||
                     titles.contains(QStringLiteral("实名认证")),
                 qPrintable(titles.join(',')));
        QCOMPARE(backend().requestsTo("GET", kBalanceRoute).size(), 0);
    }

    // What the bill list shows for each answer; it asks once, and a late answer after the page
    // was replaced touches nothing.
    void billList_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: the stand-in's demo bills
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("rows");
        // With bills on show the status label is gone, which text() reports as its marker for a
        // missing label.
        QTest::newRow("demo bills") << QByteArray() << "<none>" << 6;
        QTest::newRow("no bills") << QByteArray(R"({"code":200,"data":{"list":[]}})")
                                  << "暂无账单记录" << 0;
        // The back end's own message is shown, tags included, in place of a general failure text.
        QTest::newRow("refused") << QByteArray(R"({"code":500,"msg":"<i>账单服务维护</i>"})")
                                 << "<i>账单服务维护</i>" << 0;
    }
    void billList()
    {
        QFETCH(QByteArray, reply);
        if (!reply.isEmpty())
            backend().injectFault("POST", kBillsRoute,
                                  FakeReply::json(QJsonDocument::fromJson(reply).object()));
        w->showBillList();
        auto *page = qobject_cast<BillListPage *>(content());
        QVERIFY(page);
        // Read before the event loop has had a turn, so the answer cannot have replaced the
        // loading text yet.
        QCOMPARE(text(page, "billStatus"), QStringLiteral("加载中..."));
        TRY_VERIFY(text(page, "billStatus") != QStringLiteral("加载中..."));
        QTEST(text(page, "billStatus"), "status");
        QTEST(int(page->findChildren<QWidget *>("billRow").size()), "rows");
        auto *status = page->findChild<QLabel *>("billStatus");
        // Skipped for the demo bills, where the label no longer exists. Plain text keeps tags in
        // the back end's message from being rendered.
        if (status)
            QCOMPARE(status->textFormat(), Qt::PlainText);
        QCOMPARE(backend().requestsTo("POST", kBillsRoute).size(), 1);
    }

    void lateAnswersTouchNothing()
    {
        // Both answers are held back for 200 ms, long enough for the three page changes below to
        // come first.
        backend().injectFault("POST", kBillsRoute,
                              FakeReply::ok(QJsonObject{{"list", QJsonArray{}}}).delayed(200));
        backend().injectFault("GET", kBalanceRoute,
                              FakeReply::ok(QJsonObject{{"coinBalance", 9}}).delayed(200));
        w->showBillList();
        QPointer<QWidget> bills = content();
        w->showMemberCenter();
        QPointer<QWidget> centre = content();
        w->openSettingsItem(QStringLiteral("about"));
        // Both pages must be deleted before the answers are waited for; otherwise they would
        // arrive at a living page and prove nothing.
        TRY_VERIFY(!bills && !centre);
        // Lets the late answers run out, so that a handler still tied to a deleted page would have
        // had its chance to act.
        TRY_VERIFY(noReplyRunning());
        QCOMPARE(content()->objectName(), QStringLiteral("aboutPage"));
    }

    // The purchase dialog: the phone is checked before anything is ordered; an order with a pay
    // text opens its page and closes the dialog, a refused one keeps it open.
    void purchase_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QByteArray>("reply"); // empty: the stand-in's order
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("orders");
        QTest::addColumn<bool>("closed");
        // The phone is trimmed before the check, so two blanks count as no number at all.
        QTest::newRow("no phone") << "  " << QByteArray() << QStringList{"提示|请输入手机号"} << 0
                                  << false;
        // Eleven digits, but the number starts with 2; the next row has the right start and one
        // digit too few.
        QTest::newRow("not a mobile") << "23800000000" << QByteArray()
                                      << QStringList{"提示|请输入正确的手机号"} << 0 << false;
        QTest::newRow("ten digits")
            << "1380000000" << QByteArray() << QStringList{"提示|请输入正确的手机号"} << 0 << false;
        // The outer blanks are cut before the check. The box confirms that the pay page was
        // opened, not that anything was paid.
        QTest::newRow("paid in the browser")
            << " 13800000601 " << QByteArray()
            << QStringList{"支付|已打开支付页面，请在浏览器中完成支付。"} << 1 << true;
        // A code of 0 is a refusal on this route, and the box shows the message sent with it.
        QTest::newRow("refused") << "13800000601" << QByteArray(R"({"code":0,"msg":"库存不足"})")
                                 << QStringList{"购买失败|库存不足"} << 1 << false;
    }
    void purchase()
    {
        QFETCH(QString, phone);
        QFETCH(QByteArray, reply);
        // The route carries the plan and the phone number, so the fault applies just to rows with
        // this very number.
        if (!reply.isEmpty())
            backend().injectFault("GET", "/order/create-pc/month/13800000601",
                                  FakeReply::json(QJsonDocument::fromJson(reply).object()));
        QPointer<QDialog> dialog;
        QString confirmText;
        // The step runs while the dialog is open, inside the call to showMemberPurchaseDialog()
        // below, which is why the driver is built first.
        ModalDriver driver(QList<ModalDriver::Step>{
            {nullptr, [&](QDialog *d) {
                 dialog = d;
                 d->findChild<QLineEdit *>("memberPhone")->setText(phone);
                 // Guarded, because a successful order deletes the dialog and this button with it
                 // while the step is still waiting.
                 QPointer<QPushButton> confirm = d->findChild<QPushButton *>("memberConfirm");
                 // The wait after the click ends when the dialog has closed or when the button can
                 // be clicked again. A phone that fails the check leaves the button enabled, so
                 // there is nothing to wait for.
                 QTest::mouseClick(confirm, Qt::LeftButton);
                 (void)QTest::qWaitFor(
                     [&] { return !dialog || !dialog->isVisible() || confirm->isEnabled(); },
                     kTryLimitMs);
                 if (confirm)
                     confirmText = confirm->text();
                 // A dialog still open has to be closed by hand, or the call that shows it would
                 // not return.
                 if (dialog && dialog->isVisible())
                     dialog->reject();
             }}});
        w->showMemberPurchaseDialog(w, QStringLiteral("month"), QStringLiteral("月度会员"), 30, 30);
        QVERIFY(driver.finished());
        QTEST(boxes, "boxes");
        QFETCH(int, orders);
        int ordered = 0;
        // Counted by the start of the path, so an order for another plan or number would be
        // noticed too.
        for (const RecordedRequest &request : backend().requests())
            ordered += request.path.startsWith(QLatin1String("/order/create-pc/")) ? 1 : 0;
        QCOMPARE(ordered, orders);
        QFETCH(bool, closed);
        // The pay page is opened exactly when the dialog closes by itself: one link for an
        // accepted order, none otherwise.
        QCOMPARE(opened.size(), closed ? 1 : 0);
        QVERIFY(!dialog); // deleted once closed
        // After a refusal the button carries its plain text without the price, unlike the text the
        // dialog opens with.
        if (orders && !closed)
            QCOMPARE(confirmText, QStringLiteral("确认购买"));
    }

    void purchaseDialogPrices()
    {
        // Default seams will do, since neither dialog is shown modally and nothing is ordered
        // here.
        const PaymentSeams seams;
        // The list price comes before the price to pay: 298 is struck out and 198 also goes on the
        // button.
        MemberPurchaseDialog sale(service()->wallet(), service()->currentUser.username, seams,
                                  "year", "年度会员", 298, 198);
        QCOMPARE(sale.windowTitle(), QStringLiteral("购买年度会员"));
        QCOMPARE(text(&sale, "memberListPrice"), QStringLiteral("¥298"));
        QVERIFY(sale.findChild<QLabel *>("memberListPrice")->font().strikeOut());
        QCOMPARE(text(&sale, "memberPrice"), QStringLiteral("¥198"));
        QCOMPARE(sale.findChild<QPushButton *>("memberConfirm")->text(),
                 QStringLiteral("确认购买 ¥198"));
        // The phone field starts with the name the user signed in with.
        QCOMPARE(sale.findChild<QLineEdit *>("memberPhone")->text(), fx->account.username);
        // Equal prices mean no discount, so the label for the list price is not created at all.
        // The fraction in 29.9 is kept without a padded zero.
        MemberPurchaseDialog plain(service()->wallet(), service()->currentUser.username, seams,
                                   "month", "月度会员", 29.9, 29.9);
        QCOMPARE(text(&plain, "memberListPrice"), QStringLiteral("<none>"));
        QCOMPARE(text(&plain, "memberPrice"), QStringLiteral("¥29.9"));
        const QImage shot = saveScreenshot(&sale, QStringLiteral("account_memberpurchase"));
        // Samples the dialog's background 4 pixels from its left edge at half height.
        QVERIFY(near(colorAt(shot, &sale, &sale, 4, sale.height() / 2), "#13151b"));
        QVERIFY(drawnWith(shot, &sale, sale.findChild<QLabel *>("memberPrice"), QColor("#ffd700")));
    }

    void screenshots()
    {
        MemberCenterPage *page = openCentre();
        QVERIFY(page);
        // Waits for the real balance, or the picture would show the three dots and have no number
        // to test for its colour.
        TRY_COMPARE(text(page, "memberCoins"), QStringLiteral("1280"));
        // Gives pending layout and style changes a turn before the picture is taken.
        QCoreApplication::processEvents();
        QImage shot = saveScreenshot(page, QStringLiteral("account_membercenter"));
        QVERIFY(!shot.isNull());
        auto *header = page->findChild<QWidget *>("headerBar");
        QVERIFY(near(colorAt(shot, page, header, header->width() - 4, 10), "#13151b"));
        auto *coinCard = page->findChild<QWidget *>("memberCoinCard");
        // The coin and diamond cards have different backgrounds, so swapped cards would fail here.
        QVERIFY(near(colorAt(shot, page, coinCard, coinCard->width() / 2, 6), "#1a1520"));
        auto *diamondCard = page->findChild<QWidget *>("memberDiamondCard");
        QVERIFY(near(colorAt(shot, page, diamondCard, diamondCard->width() - 20, 6), "#151a20"));
        // The two balances are told apart by colour as well: gold for coins, light blue for
        // diamonds.
        QVERIFY(drawnWith(shot, page, page->findChild<QLabel *>("memberCoins"), QColor("#ffd700")));
        QVERIFY(
            drawnWith(shot, page, page->findChild<QLabel *>("memberDiamonds"), QColor("#4dd0ff")));
        auto *badge = page->findChild<QLabel *>("memberBadge");
        QVERIFY(near(colorAt(shot, page, badge, 24, 6), "#4d7cff"));

        QTest::mouseClick(page->findChild<QPushButton *>("memberBillsButton"), Qt::LeftButton);
        auto *bills = qobject_cast<BillListPage *>(content());
        QVERIFY(bills);
        // The rows appear once the bills have been answered, and the amounts below are read by
        // position.
        TRY_VERIFY(!bills->findChildren<QWidget *>("billRow").isEmpty());
        QCoreApplication::processEvents();
        shot = saveScreenshot(bills, QStringLiteral("account_billlist"));
        const QList<QLabel *> amounts = bills->findChildren<QLabel *>("billAmount");
        QCOMPARE(amounts.at(0)->text(), QStringLiteral("+1386"));
        QVERIFY(drawnWith(shot, bills, amounts.at(0), QColor("#ffd700")));
        // The third demo bill is an income too, but drawn in the blue that bills() expects for
        // diamonds, so the colour picked by the rule is shown to reach the screen.
        QCOMPARE(amounts.at(2)->text(), QStringLiteral("+12.5"));
        QVERIFY(drawnWith(shot, bills, amounts.at(2), QColor("#4d7cff")));
        QWidget *row = bills->findChildren<QWidget *>("billRow").first();
        QVERIFY(near(colorAt(shot, bills, row, row->width() / 2, 4), "#13151b"));
    }
};

NUVARIN_TEST_MAIN(TestMemberCenter)
#include "tst_membercenter.moc"
