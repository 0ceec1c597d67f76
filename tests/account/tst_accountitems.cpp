/*
 * Clicks through the settings pages of a real main window and checks what the user sees against
 * what the fake back end received. One fixture, one signed-in account and one window serve all the
 * tests. Before each test, pending replies are waited for and faults and recorded requests are
 * cleared, but account data stays, so a test that depends on a certain list sets it first. A page
 * that should be rebuilt is followed with a QPointer, which turns null once the old page is
 * deleted; a page that should stay is compared by address.
 */
#include "account/MePage.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace testsupport;

// The account number, bindings and devices items against the stand-in back end, through the
// window that opens them.
class TestAccountItems : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Comes from fx->createWindow(); the teardown resets only fx and deletes nothing through this
    // pointer.
    MainWindow *w = nullptr;

    FakeBackend &backend() { return fx->login.backend; }
    FakeAccount *me() { return backend().accountByUsername(fx->account.username); }
    // Needs the signed-in account to exist at the back end, since the result of me() is
    // dereferenced directly.
    FakeAccountSettings &settings() { return backend().settingsOf(*me()); }
    int requests(const QByteArray &method, const QString &path)
    {
        return backend().requestsTo(method, path).size();
    }
    // The page shown at this moment. A rebuild or another item changes the result, so widgets
    // found earlier must be looked up again afterwards.
    QWidget *content() const
    {
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    QString title() const
    {
        auto *label = content()->findChild<QLabel *>(QStringLiteral("itemTitle"));
        return label ? label->text() : QString();
    }
    // Searches only the page now shown, so a page that has been replaced but not yet deleted
    // cannot supply a stale widget. Null when nothing matches.
    template<typename T>
    T *find(const QString &name) const
    {
        return content()->findChild<T *>(name);
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A missing field fails the test, but the check returns only from this helper; the calling
    // test function runs on.
    void type(const QString &field, const QString &text)
    {
        auto *edit = find<QLineEdit>(field);
        QVERIFY2(edit, qPrintable(field));
        edit->setText(text);
    }
    // Answers the one question box the click opens.
    void answer(QAbstractButton *button, QMessageBox::StandardButton reply, const QString &question)
    {
        // The driver has to exist before the click: the count is checked as soon as click()
        // returns, so the box must have opened and been answered by then. The expected question is
        // the window title and the text joined by "|".
        ModalDriver driver([reply, question](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QCOMPARE(box->windowTitle() + "|" + box->text(), question);
            box->button(reply)->click();
        });
        click(button);
        QCOMPARE(driver.opened, 1);
    }
    // Opens an item and waits for the page that replaces the one shown before.
    QWidget *open(const QString &tag)
    {
        w->openSettingsItem(tag);
        return content();
    }
    QStringList rowTexts(const QString &listName) const
    {
        QStringList texts;
        auto *list = find<QWidget>(listName);
        // A missing list gives a marker text instead of an empty result; otherwise a test that
        // expects no rows would pass on a page without the list.
        if (!list)
            return {"no list"};
        for (QLabel *label : list->findChildren<QLabel *>(QStringLiteral("boundText")))
            texts << label->text();
        return texts;
    }
    QStringList deviceTitles() const
    {
        QStringList titles;
        for (QLabel *label : content()->findChildren<QLabel *>(QStringLiteral("deviceTitle")))
            titles << label->text();
        return titles;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        // The seams are replaced before the fixture and the window are made, so from the start
        // quitting and tray messages do nothing and a tray counts as available.
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        w->resize(1200, 900);
    }
    void cleanupTestCase() { fx.reset(); }
    void init()
    {
        // An answer still on its way from the last test would take this test's faults.
        TRY_VERIFY(testsupport::noReplyRunning());
        backend().clearFaults();
        // With the record emptied here, a check for 0 or 2 requests speaks of the current test
        // alone.
        backend().clearRequests();
    }

    // Every settings item opened from its row shows its own page in the content pane: the menu's
    // rows on the "Me" page, the profile card, and the keyword row of the profile page.
    void everyItemOpensItsPageFromItsRow_data()
    {
        // The rows are clicked in order, each on the page the one before it opened. "keywords"
        // therefore goes from the profile card to the profile page and from there to the keyword
        // page.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("pageClass");
        // Builds a one-click path from an item's tag: "about" becomes the row "meRow_about".
        const auto menu = [](const char *tag) {
            return QStringList{QStringLiteral("meRow_") + tag};
        };
        QTest::newRow("message notice") << menu("message_notice") << "MessageNoticePage";
        QTest::newRow("feedback") << menu("feedback") << "FeedbackPage";
        QTest::newRow("about") << menu("about") << "AboutPage";
        QTest::newRow("delete account") << menu("delete_account") << "DeleteAccountPage";
        QTest::newRow("teen mode") << menu("teen_mode") << "TeenModePage";
        QTest::newRow("customer service") << menu("customer_service") << "CustomerServicePage";
        QTest::newRow("chat background") << menu("chat_background") << "ChatBackgroundEntryPage";
        QTest::newRow("general") << menu("general_setting") << "GeneralSettingsPage";
        QTest::newRow("automation") << menu("pc_automation") << "AutomationPage";
        QTest::newRow("account id") << menu("set_account") << "AccountIdPage";
        QTest::newRow("bindings") << menu("bind_manage") << "AccountBindingPage";
        QTest::newRow("devices") << menu("device_manage") << "DeviceManagementPage";
        QTest::newRow("profile") << QStringList{"profileCard"} << "ProfilePage";
        QTest::newRow("keywords") << QStringList{"profileCard", "row_keyword_config"}
                                  << "KeywordPage";
        QTest::newRow("password") << menu("change_password") << "PasswordPage";
        QTest::newRow("real name") << menu("real_name_auth") << "RealNameAuthPage";
        QTest::newRow("qr code") << menu("my_qrcode") << "MyQrCodePage";
    }
    void everyItemOpensItsPageFromItsRow()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, pageClass);
        w->switchMainPage(MainWindow::MePage);
        ::MePage *me = w->mePage();
        // Another item's page first, so the one asked for replaces it.
        open(QStringLiteral("unknown_item"));
        // An unknown tag gives the placeholder page, a class that none of the data rows expects,
        // so a click without effect cannot pass.
        QCOMPARE(content()->metaObject()->className(), "PendingItemPage");
        for (const QString &row : rows) {
            // The first row is on the "Me" page, built a row at a time; the next on the page shown.
            QWidget *in = row == rows.first() ? static_cast<QWidget *>(me) : content();
            QAbstractButton *button = nullptr;
            // The lookup sits inside the polled condition and is repeated until the row has been
            // created and is visible.
            TRY_VERIFY((button = in->findChild<QAbstractButton *>(row)) && button->isVisible());
            click(button);
        }
        QCOMPARE(content()->metaObject()->className(), pageClass);
        // Opening an item changes only the right pane; the "Me" page has to stay current on the
        // left.
        QCOMPARE(w->findChild<QStackedWidget *>(QStringLiteral("leftStack"))->currentWidget(),
                 static_cast<QWidget *>(me));
    }

    void accountNumberBlanksAreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
    }
    void accountNumberBlanksAreRefused()
    {
        QFETCH(QString, typed);
        open("set_account");
        type("accountEdit", typed);
        ToastWatch toasts(w);
        click(find<QPushButton>("saveAccountButton"));
        // Compared without waiting: the refusal comes from the page itself during the click, not
        // from an answer of the back end.
        QCOMPARE(toasts.texts(), QStringList{"请输入Nuvarin号"});
        // Gives a request sent by mistake time to reach the back end, without which the count of 0
        // would prove little.
        QTest::qWait(50);
        QCOMPARE(requests("POST", "/user/setAccount"), 0);
        QCOMPARE(find<QPushButton>("saveAccountButton")->text(), QStringLiteral("保存"));
    }

    // The number is trimmed, sent even when it is the one already set, and a success rebuilds
    // the page with the new number.
    void accountNumberSaved()
    {
        // Cleared only on the client side, so the page starts from "not set" whatever earlier
        // tests stored at the back end.
        service()->currentUser.account = QString();
        QPointer<QWidget> page = open("set_account");
        QCOMPARE(find<QLabel>("currentAccountLabel")->text(),
                 QStringLiteral("当前Nuvarin号：未设置"));
        QCOMPARE(find<QLineEdit>("accountEdit")->text(), QString());
        // The first round sends a number with blanks around it, the second the very number the
        // first one set; both must be sent as "nuvarin_x1".
        for (const QString &typed :
             {QStringLiteral("  nuvarin_x1 "), QStringLiteral("nuvarin_x1")}) {
            type("accountEdit", typed);
            ToastWatch toasts(w);
            auto *save = find<QPushButton>("saveAccountButton");
            click(save);
            // Checked right after the click, before the test waits for anything, so the button is
            // still seen in its busy state. It goes away with the page and is not used after the
            // wait below.
            QCOMPARE(save->text(), QStringLiteral("保存中..."));
            QVERIFY(!save->isEnabled());
            // The old page must be deleted, which tells a rebuild from an update of the labels in
            // place.
            TRY_VERIFY(!page);
            QCOMPARE(toasts.texts(), QStringList{"Nuvarin号设置成功"});
            QCOMPARE(title(), QStringLiteral("Nuvarin号设置"));
            QCOMPARE(find<QLabel>("currentAccountLabel")->text(),
                     QStringLiteral("当前Nuvarin号：nuvarin_x1"));
            QCOMPARE(find<QLineEdit>("accountEdit")->text(), QStringLiteral("nuvarin_x1"));
            // Follows the rebuilt page, so that the second round waits for this one to go.
            page = content();
        }
        const QList<RecordedRequest> sent = backend().requestsTo("POST", "/user/setAccount");
        QCOMPARE(sent.size(), 2);
        for (const RecordedRequest &request : sent)
            QCOMPARE(request.json().value("account").toString(), QStringLiteral("nuvarin_x1"));
        QCOMPARE(me()->account, QStringLiteral("nuvarin_x1"));
    }

    // A refusal keeps the page and what was typed; the button comes back.
    void accountNumberRefused()
    {
        // A second account at the back end already holds the number, which makes the request below
        // a conflict.
        FakeAccount other;
        other.userId = 602;
        other.username = QStringLiteral("13900000602");
        other.account = QStringLiteral("taken_1");
        backend().addAccount(other);
        QPointer<QWidget> page = open("set_account");
        type("accountEdit", "taken_1");
        ToastWatch toasts(w);
        click(find<QPushButton>("saveAccountButton"));
        TRY_COMPARE(toasts.texts(), QStringList{"该Nuvarin号已被占用"});
        // Leaves time for a rebuild after the toast; without the wait, the comparison of the page
        // could pass too early.
        QTest::qWait(50);
        QCOMPARE(content(), page.data());
        QCOMPARE(find<QLineEdit>("accountEdit")->text(), QStringLiteral("taken_1"));
        QVERIFY(find<QPushButton>("saveAccountButton")->isEnabled());
        QCOMPARE(find<QPushButton>("saveAccountButton")->text(), QStringLiteral("保存"));
    }

    // An answer after the page has gone only toasts: the item shown then stays.
    void accountAnswerAfterThePageIsGone()
    {
        // The delay of 300 ms keeps the answer back until "about" has replaced the page that
        // asked.
        backend().injectFault("POST", "/user/setAccount", FakeReply::ok().delayed(300));
        QPointer<QWidget> page = open("set_account");
        type("accountEdit", "later_1");
        ToastWatch toasts(w);
        click(find<QPushButton>("saveAccountButton"));
        open("about");
        TRY_VERIFY(!page);
        TRY_COMPARE(toasts.texts(), QStringList{"Nuvarin号设置成功"});
        // The toast is already there; a mistaken return to the account page could still follow it,
        // so the title is read a little later.
        QTest::qWait(50);
        QCOMPARE(title(), QStringLiteral("关于Nuvarin"));
    }

    void bindingBlanksAreRefused_data()
    {
        // The kind is the suffix of widget names and part of the request paths: "phone" leads to
        // bindValue_phone, sendCode_phone, /captcha-send/bind-phone and /phone/add.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("toast");
        QTest::newRow("phone code, no number") << "phone"
                                               << ""
                                               << ""
                                               << "sendCode"
                                               << "请输入手机号";
        QTest::newRow("phone code, spaces") << "phone"
                                            << "  "
                                            << ""
                                            << "sendCode"
                                            << "请输入手机号";
        QTest::newRow("e-mail code, no address") << "email"
                                                 << ""
                                                 << ""
                                                 << "sendCode"
                                                 << "请输入邮箱";
        // The code is a single blank, so it must count as missing although the field is not empty.
        QTest::newRow("bind without code") << "phone"
                                           << "13911112222"
                                           << " "
                                           << "bind"
                                           << "请填写完整信息";
        QTest::newRow("bind without address") << "email"
                                              << ""
                                              << "123456"
                                              << "bind"
                                              << "请填写完整信息";
    }
    void bindingBlanksAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, code);
        QFETCH(QString, button);
        open("bind_manage");
        type("bindValue_" + kind, value);
        type("bindCode_" + kind, code);
        ToastWatch toasts(w);
        click(find<QPushButton>(button + "_" + kind));
        QTEST(toasts.texts().join("|"), "toast");
        QTest::qWait(50);
        // Both requests are ruled out whichever button was clicked: neither a code nor a binding
        // may be asked for.
        QCOMPARE(requests("GET", "/captcha-send/bind-" + kind), 0);
        QCOMPARE(requests("POST", "/" + kind + "/add"), 0);
    }

    // The button is not locked while a code is on its way: the second click comes before the first
    // answer is waited for, and still gets a request and a toast of its own.
    void twoCodeClicksSendTwoRequests()
    {
        open("bind_manage");
        type("bindValue_phone", " 13911112222 ");
        ToastWatch toasts(w);
        click(find<QPushButton>("sendCode_phone"));
        click(find<QPushButton>("sendCode_phone"));
        TRY_COMPARE(toasts.texts(), (QStringList{"验证码已发送", "验证码已发送"}));
        const QList<RecordedRequest> sent = backend().requestsTo("GET", "/captcha-send/bind-phone");
        QCOMPARE(sent.size(), 2);
        // The field holds " 13911112222 "; the number has to arrive without the blanks.
        QCOMPARE(sent.first().query.queryItemValue("phone"), QStringLiteral("13911112222"));
    }

    // A new binding rebuilds the page, which lists it; what was typed is gone.
    void bindingRebuildsThePage()
    {
        // Starts from no addresses, so the one bound here must be the only row afterwards.
        settings().emails.clear();
        QPointer<QWidget> page = open("bind_manage");
        type("bindValue_email", "new@nuvarin.test");
        // The code is taken from the back end's own settings, so the binding is accepted.
        type("bindCode_email", settings().bindCode);
        ToastWatch toasts(w);
        click(find<QPushButton>("bind_email"));
        TRY_VERIFY(!page);
        QCOMPARE(toasts.texts(), QStringList{"邮箱绑定成功"});
        // The rebuilt page loads its list with a request of its own, so the row may appear later
        // than the toast.
        TRY_COMPARE(rowTexts("boundList_email"), QStringList{"new@nuvarin.test"});
        QCOMPARE(find<QLineEdit>("bindValue_email")->text(), QString());
        QCOMPARE(find<QLineEdit>("bindCode_email")->text(), QString());
    }

    // A refused code leaves the same page object with the typed number still in it. The code typed
    // here has to differ from the back end's bindCode.
    void wrongCodeKeepsThePage()
    {
        QPointer<QWidget> page = open("bind_manage");
        type("bindValue_phone", "13922223333");
        type("bindCode_phone", "000000");
        ToastWatch toasts(w);
        click(find<QPushButton>("bind_phone"));
        TRY_COMPARE(toasts.texts(), QStringList{"验证码错误"});
        QTest::qWait(50);
        QCOMPARE(content(), page.data());
        QCOMPARE(find<QLineEdit>("bindValue_phone")->text(), QStringLiteral("13922223333"));
    }

    // "No" sends nothing; "Yes" unbinds by the entry's id and the page is rebuilt without it.
    void unbindAsksFirst()
    {
        // The id 41 differs from the number on purpose of the check: the request path must carry
        // the id.
        settings().phones = {{41, QStringLiteral("13900004141")}};
        open("bind_manage");
        TRY_COMPARE(rowTexts("boundList_phone"), QStringList{"13900004141"});
        auto *unbind = find<QWidget>("boundList_phone")->findChild<QPushButton *>("unbindButton");
        answer(unbind, QMessageBox::No, "解绑|确定解绑该手机号？");
        QTest::qWait(50);
        QCOMPARE(requests("DELETE", "/phone/untie/41"), 0);
        // Uses the button found before the first question, which works only because "No" leaves
        // the page and its rows alone.
        answer(unbind, QMessageBox::Yes, "解绑|确定解绑该手机号？");
        TRY_COMPARE(requests("DELETE", "/phone/untie/41"), 1);
        TRY_COMPARE(rowTexts("boundList_phone"), QStringList());
        // A rebuilt page that is still loading shows no rows either; the back end's own list
        // proves that the binding is gone.
        QVERIFY(settings().phones.isEmpty());
    }

    // An entry without its text shows an empty row that still unbinds by its id.
    void entryWithoutPhone()
    {
        backend().injectFault("GET", "/phone/list",
                              FakeReply::ok(QJsonArray{QJsonObject{{"id", 77}}}));
        open("bind_manage");
        // One row with an empty text, which is not the same as no rows at all.
        TRY_COMPARE(rowTexts("boundList_phone"), QStringList{""});
        auto *unbind = find<QWidget>("boundList_phone")->findChild<QPushButton *>("unbindButton");
        answer(unbind, QMessageBox::Yes, "解绑|确定解绑该手机号？");
        TRY_COMPARE(requests("DELETE", "/phone/untie/77"), 1);
    }

    void failedListIsSilent()
    {
        // The account does have an address, so an empty list below can only come from the failed
        // request.
        settings().emails = {{51, QStringLiteral("kept@nuvarin.test")}};
        backend().injectFault("GET", "/email/list", FakeReply::envelope(500, "列表失败"));
        ToastWatch toasts(w);
        // Connected before the page opens, so the signal cannot be missed. Its first argument is
        // false for a failed load.
        QSignalSpy loaded(service(), &NimService::emailListLoaded);
        open("bind_manage");
        QVERIFY(loaded.wait(kTryLimitMs));
        QCOMPARE(loaded.first().at(0).toBool(), false);
        QCOMPARE(rowTexts("boundList_email"), QStringList());
        QCOMPARE(toasts.texts(), QStringList());
    }

    // The device in use is in the accent with its mark and has no buttons.
    void deviceList()
    {
        // Covers the fallbacks for names. The second device has no name, so its title is taken
        // from type 3, "Windows", and its detail reads "Windows  10.0". The third has a name, but
        // type 6 has no label, so its detail starts with the text for an unknown device.
        settings().devices = {
            FakeDevice{1, true, QStringLiteral("Linux PC"), QStringLiteral("Debian 12"), 3, true},
            FakeDevice{2, false, QString(), QStringLiteral("10.0"), 3, true},
            FakeDevice{3, false, QStringLiteral("Box"), QStringLiteral("1"), 6, true}};
        open("device_manage");
        TRY_COMPARE(deviceTitles(), (QStringList{"Linux PC  (当前设备)", "Windows", "Box"}));
        const QList<QWidget *> cards = content()->findChildren<QWidget *>("deviceCard");
        QCOMPARE(cards.size(), 3);
        QVERIFY(cards.at(0)->findChildren<QPushButton *>().isEmpty());
        QVERIFY(cards.at(0)->findChild<QLabel *>("deviceTitle")->styleSheet().contains("#4d7cff"));
        // The accent must be missing on another device's card, or the check above would also hold
        // if every title had it.
        QVERIFY(!cards.at(1)->findChild<QLabel *>("deviceTitle")->styleSheet().contains("#4d7cff"));
        QCOMPARE(cards.at(1)->findChild<QLabel *>("deviceDetail")->text(),
                 QStringLiteral("Windows  10.0"));
        QCOMPARE(cards.at(2)->findChild<QLabel *>("deviceDetail")->text(),
                 QStringLiteral("未知设备  1"));
        for (QWidget *card : {cards.at(1), cards.at(2)}) {
            QVERIFY(card->findChild<QPushButton *>("signOutButton"));
            QVERIFY(card->findChild<QPushButton *>("unbindDeviceButton"));
        }
    }

    // A JSON true in isPresent does not mark the device in use: the title carries no mark and the
    // card still offers signing out. Without a name, client type 1 is shown as "Android".
    void booleanPresenceMarksNone()
    {
        backend().injectFault("GET", "/device/info",
                              FakeReply::ok(QJsonArray{
                                  QJsonObject{{"id", 9}, {"isPresent", true}, {"clientType", 1}}}));
        open("device_manage");
        TRY_COMPARE(deviceTitles(), QStringList{"Android"});
        QVERIFY(find<QPushButton>("signOutButton"));
    }

    // "下线" goes at once; "解绑" asks, and "No" sends nothing.
    void deviceOperations()
    {
        // The first device is the one in use and has no buttons, so looking up a button by name on
        // this page can only find the second device's.
        settings().devices = {
            FakeDevice{1, true, QStringLiteral("Linux PC"), QStringLiteral("Debian 12"), 3, true},
            FakeDevice{2, false, QStringLiteral("Pixel"), QStringLiteral("14"), 1, true}};
        QPointer<QWidget> page = open("device_manage");
        TRY_COMPARE(deviceTitles().size(), 2);
        answer(find<QPushButton>("unbindDeviceButton"), QMessageBox::No,
               "解绑设备|确定解绑该设备？");
        QTest::qWait(50);
        QCOMPARE(requests("DELETE", "/device/unbind/2"), 0);

        ToastWatch toasts(w);
        click(find<QPushButton>("signOutButton"));
        TRY_COMPARE(requests("DELETE", "/device/logout/2"), 1);
        TRY_VERIFY(!page);
        QCOMPARE(toasts.texts(), QStringList{"设备已下线"});
        // Signing out rebuilds the page but keeps the device in the list; only unbinding removes
        // it.
        TRY_COMPARE(deviceTitles().size(), 2);

        // Looked up again, because the earlier button went away with the old page.
        answer(find<QPushButton>("unbindDeviceButton"), QMessageBox::Yes,
               "解绑设备|确定解绑该设备？");
        TRY_COMPARE(requests("DELETE", "/device/unbind/2"), 1);
        TRY_COMPARE(deviceTitles(), QStringList{"Linux PC  (当前设备)"});
    }

    void deviceFailures_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the back end's text") << "设备服务繁忙"
                                             << "设备服务繁忙";
        // With an empty message from the back end, the page falls back to a text of its own.
        QTest::newRow("no text") << ""
                                 << "获取设备失败";
    }
    void deviceFailures()
    {
        QFETCH(QString, msg);
        backend().injectFault("GET", "/device/info", FakeReply::envelope(500, msg));
        open("device_manage");
        // The label appears only once the failed answer is in, so it is polled for before its text
        // is read.
        TRY_VERIFY(find<QLabel>("deviceFailure"));
        QTEST(find<QLabel>("deviceFailure")->text(), "shown");
        QVERIFY(content()->findChildren<QWidget *>("deviceCard").isEmpty());
    }

    void emptyDeviceList()
    {
        settings().devices.clear();
        // A page still loading looks like one with no devices, so the checks wait for the signal
        // that the load has ended.
        QSignalSpy loaded(service(), &NimService::devicesLoaded);
        open("device_manage");
        QVERIFY(loaded.wait(kTryLimitMs));
        QVERIFY(content()->findChildren<QWidget *>("deviceCard").isEmpty());
        // An empty list is not a failure: neither cards nor the failure text may show.
        QVERIFY(!find<QLabel>("deviceFailure"));
        QCOMPARE(title(), QStringLiteral("设备管理"));
    }

private:
    // The client's process-wide service, as opposed to backend(): tests set its currentUser and
    // listen to its signals directly.
    NimService *service() const { return NimService::instance(); }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included below, after the
// class is complete.
NUVARIN_TEST_MAIN(TestAccountItems)
#include "tst_accountitems.moc"
