/*
 * Drives LoginDialog through its widgets, found by object name, and checks what the user sees
 * against the requests that reach a fake back end. init() builds a new LoginDialogFixture for each
 * test and data row and clears what outlives one: the remember file and the currentUser of the
 * shared NimService. Some tests fill fields and click, so a real request runs; the routing tests
 * set currentUser and emit the service's signals themselves. There the dialog reads currentUser
 * when the signal arrives, so the fields must be set before the emit.
 */
#include "core/AccountApi.h"
#include "core/LoginWidgets.h"
#include "core/Palette.h"
#include "core/Session.h"
#include "im/ImLink.h"
#include "support/LoginDialogFixture.h"
#include "support/TestMain.h"

#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

using namespace testsupport;

namespace {

const QString kPhone = QStringLiteral("13900000000");
// The blanks at both ends make a trimmed password show up as a mismatch, both in the request body
// and in the key store.
const QString kPassword = QStringLiteral(" secret pw ");
const QString kEmail = QStringLiteral("user@example.com");
FakeAccount phoneAccount()
{
    FakeAccount account;
    account.userId = 501;
    account.username = kPhone;
    account.password = kPassword;
    account.loginCode = QStringLiteral("654321");
    account.nickname = QStringLiteral("小红");
    account.accid = QStringLiteral("accid_501");
    return account;
}

// Each call opens the file anew. QSettings cannot be copied, but the returned temporary is built
// directly in the caller's variable, so returning it by value works. Its destructor writes pending
// changes out, which is why the tests give a writer a scope of its own before they build a dialog.
QSettings rememberFile()
{
    return QSettings(LoginDialog::rememberFilePath(), QSettings::IniFormat);
}

QStackedWidget *stack(const LoginDialog &dialog)
{
    return child<QStackedWidget>(&dialog, "pageStack");
}

// Counts the service's answers to sign-in and code requests.
struct Answers
{
    // signIns() adds both outcomes, so a test can wait until a request is answered without caring
    // whether it was accepted. The object has to exist before the answer comes in, since a spy
    // records only what is emitted after it is made.
    QSignalSpy ok{NimService::instance(), &NimService::loginSuccess};
    QSignalSpy failed{NimService::instance(), &NimService::loginFailed};
    QSignalSpy codes{NimService::instance(), &NimService::verifyCodeSent};
    int signIns() const { return ok.count() + failed.count(); }
};

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoginDialogFixture> fx;

private slots:
    // QtTest calls this before each test function and again before each data row. The mail account
    // is a copy of the phone account under another name and id, 502 instead of 501; password, code
    // and accid are the same. Deleting the remember file matters because LoginDialog's constructor
    // fills its fields from it.
    void init()
    {
        fx = std::make_unique<LoginDialogFixture>();
        fx->backend.addAccount(phoneAccount());
        FakeAccount mail = phoneAccount();
        mail.userId = 502;
        mail.username = kEmail;
        fx->backend.addAccount(mail);
        QFile::remove(LoginDialog::rememberFilePath());
        NimService::instance()->currentUser = UserInfo();
    }
    // Runs after the test's own locals are gone, also when a check failed and returned early, so
    // the dialogs are destroyed before the fixture and its back end.
    void cleanup() { fx.reset(); }

    void windowShape()
    {
        LoginDialog dialog(loginServices());
        QCOMPARE(dialog.size(), QSize(420, 650));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("登录 - Nuvarin"));
        QCOMPARE(stack(dialog)->currentIndex(), 0);
        // isVisibleTo() asks whether the field would show once the dialog does. The dialog is
        // never shown here, so isVisible() would be false for all its widgets and prove nothing.
        QVERIFY(!child<QWidget>(&dialog, "codeEdit")->isVisibleTo(&dialog));
    }

    void enterSendsOneRequestAndBlocksClosing()
    {
        LoginDialog dialog(loginServices());
        dialog.show();
        tickAgreement(dialog);
        fill(edit(&dialog, "accountEdit"), kPhone);
        fill(edit(&dialog, "passwordEdit"), QStringLiteral("wrong-password"));
        // The delay holds the answer back while the checks below run, so that the busy state can
        // be observed. The fault must be in place before Return is pressed.
        fx->backend.injectFault(
            "POST", "/login",
            FakeReply::envelope(401, QStringLiteral("用户名或密码错误")).delayed(300));
        QSignalSpy failed(NimService::instance(), &NimService::loginFailed);
        edit(&dialog, "passwordEdit")->setFocus();
        QTest::keyClick(edit(&dialog, "passwordEdit"), Qt::Key_Return);
        QCOMPARE(button(&dialog, "loginButton")->text(), QStringLiteral("登录中..."));
        QVERIFY(!button(&dialog, "loginButton")->isEnabled());

        // While the request is in flight nothing closes the dialog.
        QTest::mouseClick(button(&dialog, "closeButton"), Qt::LeftButton);
        // In a QDialog, Escape calls reject() directly while close() sends a close event, so both
        // routes need a check besides the button.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        QVERIFY(dialog.isVisible());

        QVERIFY(failed.wait(5000));
        QCOMPARE(fx->requestCount("POST", "/login"), 1);
        QCOMPARE(label(&dialog, "statusLabel")->text(), QStringLiteral("用户名或密码错误"));
        QCOMPARE(button(&dialog, "loginButton")->text(), QStringLiteral("登 录"));
        // The button that was ignored during the request works again once the answer is in, and it
        // ends the dialog as Rejected.
        QTest::mouseClick(button(&dialog, "closeButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // The two tabs differ in strictness. The e-mail tab refuses a@example before anything is sent,
    // for a sign-in and a code request alike, while the phone tab lets not-a-phone through to the
    // back end in both cases and leaves the judgement to it.
    void accountValidation_data()
    {
        QTest::addColumn<int>("tab"); // 0 phone, 1 e-mail
        QTest::addColumn<bool>("codeRequest");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("status"); // empty: the request goes out
        QTest::newRow("email sign-in without dot") << 1 << false << "a@example"
                                                   << "邮箱格式不正确";
        QTest::newRow("email code without dot") << 1 << true << "a@example"
                                                << "邮箱格式不正确";
        QTest::newRow("email code empty") << 1 << true << ""
                                          << "请输入邮箱";
        QTest::newRow("phone code empty") << 0 << true << ""
                                          << "请输入手机号/Nuvarin号";
        QTest::newRow("phone sign-in anything") << 0 << false << "not-a-phone"
                                                << "";
        QTest::newRow("phone code anything") << 0 << true << "not-a-phone"
                                             << "";
        QTest::newRow("email sign-in valid") << 1 << false << "a.b+c@ex-ample.com"
                                             << "";
    }
    void accountValidation()
    {
        QFETCH(int, tab);
        QFETCH(bool, codeRequest);
        QFETCH(QString, account);
        QFETCH(QString, status);
        LoginDialog dialog(loginServices());
        // Ticked up front so that the agreement question cannot get in the way of the validation.
        tickAgreement(dialog);
        button(&dialog, tab == 1 ? "emailTab" : "phoneTab")->click();
        fill(edit(&dialog, "accountEdit"), account);
        fill(edit(&dialog, "passwordEdit"), QStringLiteral("pw123456"));
        // A code request is a GET to /captcha-send/login, a sign-in a POST to /login. In the row
        // "email code without dot", tab is 1 and codeRequest is true: the send button is clicked,
        // the status label shows 邮箱格式不正确 and no GET is counted.
        const QString path =
            codeRequest ? QStringLiteral("/captcha-send/login") : QStringLiteral("/login");
        const QByteArray method = codeRequest ? "GET" : "POST";
        Answers answers;
        button(&dialog, codeRequest ? "sendCodeButton" : "loginButton")->click();
        if (status.isEmpty()) {
            TRY_COMPARE(fx->requestCount(method, path), 1);
            // Waits for the answer as well, good or bad. not-a-phone is no registered account, so
            // the request has to finish here, not to succeed.
            TRY_VERIFY(codeRequest ? answers.codes.count() > 0 : answers.signIns() > 0);
        } else {
            QCOMPARE(label(&dialog, "statusLabel")->text(), status);
            QCOMPARE(label(&dialog, "statusLabel")->styleSheet(), palette::sheet("color: $error;"));
            QVERIFY(button(&dialog, "loginButton")->isEnabled());
            QCOMPARE(fx->requestCount(method, path), 0);
        }
    }

    // The account and the code are trimmed, the password is not: an account typed with two blanks
    // before it and one after goes out as 13900000000, the code as 654321, and the password keeps
    // its outer blanks.
    void passwordUntrimmedAccountAndCodeTrimmed()
    {
        LoginDialog dialog(loginServices());
        tickAgreement(dialog);
        fill(edit(&dialog, "accountEdit"), QStringLiteral("  ") + kPhone + QStringLiteral(" "));
        fill(edit(&dialog, "passwordEdit"), kPassword);
        QSignalSpy ok(NimService::instance(), &NimService::loginSuccess);
        button(&dialog, "loginButton")->click();
        QVERIFY(ok.wait(5000));
        const QJsonObject body = fx->backend.requestsTo("POST", "/login").value(0).json();
        QCOMPARE(body.value("username").toString(), kPhone);
        QCOMPARE(body.value("password").toString(), kPassword);

        LoginDialog second(loginServices());
        tickAgreement(second);
        fill(edit(&second, "accountEdit"), QStringLiteral(" ") + kPhone);
        button(&second, "modeSwitch")->click();
        fill(edit(&second, "codeEdit"), QStringLiteral(" 654321  "));
        button(&second, "loginButton")->click();
        // The same spy serves both sign-ins: wait() returns on a new emission, not on the one
        // already recorded.
        QVERIFY(ok.wait(5000));
        const QJsonObject codeBody = fx->backend.requestsTo("POST", "/loginByCode").value(0).json();
        QCOMPARE(codeBody.value("username").toString(), kPhone);
        QCOMPARE(codeBody.value("code").toString(), QStringLiteral("654321"));
    }

    void emptyCredentials_data()
    {
        QTest::addColumn<bool>("codeMode");
        QTest::addColumn<QString>("status");
        QTest::newRow("password") << false << "请输入账号和密码";
        QTest::newRow("code") << true << "请输入账号和验证码";
    }
    void emptyCredentials()
    {
        QFETCH(bool, codeMode);
        QFETCH(QString, status);
        LoginDialog dialog(loginServices());
        tickAgreement(dialog);
        fill(edit(&dialog, "accountEdit"), kPhone);
        if (codeMode)
            button(&dialog, "modeSwitch")->click();
        // The switch names the mode it leads to, not the current one: it reads 密码登录 in code mode
        // and 验证码登录 in password mode.
        QCOMPARE(button(&dialog, "modeSwitch")->text(),
                 codeMode ? QStringLiteral("密码登录") : QStringLiteral("验证码登录"));
        button(&dialog, "loginButton")->click();
        QCOMPARE(label(&dialog, "statusLabel")->text(), status);
        // Switching tabs clears the message and keeps the account.
        button(&dialog, "emailTab")->click();
        QVERIFY(label(&dialog, "statusLabel")->text().isEmpty());
        QCOMPARE(edit(&dialog, "accountEdit")->text(), kPhone);
        QCOMPARE(edit(&dialog, "accountEdit")->placeholderText(), QStringLiteral("请输入邮箱"));
    }

    void agreementQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("sent");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }
    void agreementQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, sent);
        // The box is left unticked below, so the login click asks the question and the fixture
        // answers with this value. Only Yes counts as consent: it ticks the box and sends the
        // request, whereas No and Cancel leave the box unticked and the button ready for another
        // try.
        fx->questionAnswer = QMessageBox::StandardButton(answer);
        LoginDialog dialog(loginServices());
        fill(edit(&dialog, "accountEdit"), kPhone);
        fill(edit(&dialog, "passwordEdit"), kPassword);
        Answers answers;
        button(&dialog, "loginButton")->click();
        QCOMPARE(fx->questionsAsked, 1);
        QCOMPARE(child<QCheckBox>(&dialog, "agreementBox")->isChecked(), sent);
        // Checked straight after the click, before the event loop can deliver an answer: in the
        // Yes row the request is still open and the button is disabled.
        QCOMPARE(button(&dialog, "loginButton")->isEnabled(), !sent);
        if (sent) {
            TRY_COMPARE(fx->requestCount("POST", "/login"), 1);
            TRY_VERIFY(answers.signIns() > 0);
        }
        QCOMPARE(fx->requestCount("POST", "/login"), sent ? 1 : 0);
        // The code request asks nothing.
        button(&dialog, "modeSwitch")->click();
        fx->questionsAsked = 0;
        // The Yes row has ticked the box, so it is unticked again; otherwise the zero below would
        // prove nothing for that row.
        child<QCheckBox>(&dialog, "agreementBox")->setChecked(false);
        button(&dialog, "sendCodeButton")->click();
        QCOMPARE(fx->questionsAsked, 0);
    }

    // Remembering takes both a ticked box and a password sign-in. The third row has the box ticked
    // but signs in by code, and nothing is remembered.
    void rememberMeWrite_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("codeSignIn");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("password ticked") << true << false << true;
        QTest::newRow("password unticked") << false << false << false;
        QTest::newRow("code ticked") << true << true << false;
    }
    void rememberMeWrite()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, codeSignIn);
        QFETCH(bool, remembered);
        {
            // An earlier remembered sign-in, with a password left in the file by an old version.
            QSettings old = rememberFile();
            old.setValue("remember", true);
            old.setValue("account", kPhone);
            old.setValue("password", "plain");
            old.setValue("type", 0);
        }
        // The secret of that earlier sign-in, stored under the account name. The ticked password
        // sign-in must replace it with kPassword; the other two rows must remove it.
        fx->keyStore->write(kPhone, QStringLiteral("old-secret"));
        LoginDialog dialog(loginServices());
        tickAgreement(dialog);
        // Set in each row, because the constructor has already loaded the file above and ticked
        // the box from it.
        child<QCheckBox>(&dialog, "rememberBox")->setChecked(ticked);
        // The trailing blank shows that the trimmed name is what gets stored: the file's account
        // and the key store's key are both compared with the bare kPhone.
        fill(edit(&dialog, "accountEdit"), kPhone + QStringLiteral(" "));
        if (codeSignIn) {
            button(&dialog, "modeSwitch")->click();
            fill(edit(&dialog, "codeEdit"), QStringLiteral("654321"));
        } else {
            fill(edit(&dialog, "passwordEdit"), kPassword);
        }
        QSignalSpy ok(NimService::instance(), &NimService::loginSuccess);
        button(&dialog, "loginButton")->click();
        QVERIFY(ok.wait(5000));

        QSettings file = rememberFile();
        QCOMPARE(file.value("remember").toBool(), remembered);
        QVERIFY(!file.contains("password"));
        QCOMPARE(file.contains("account"), remembered);
        // In the rows that forget, a missing type also passes, because toInt() on an invalid
        // QVariant gives 0.
        QCOMPARE(file.value("type").toInt(), 0);
        if (remembered) {
            QCOMPARE(file.value("account").toString(), kPhone);
            QCOMPARE(fx->keyStore->value(kPhone), kPassword);
        } else {
            QVERIFY(!fx->keyStore->contains(kPhone));
        }
    }

    // type 1 selects the e-mail tab, which shows in the placeholder, and the password comes from
    // the key store, not from the file. Each change to the stored data is followed by a new
    // dialog, because the loading is done in the constructor.
    void rememberMeLoad()
    {
        {
            QSettings file = rememberFile();
            file.setValue("remember", true);
            file.setValue("account", kEmail);
            file.setValue("type", 1);
        }
        fx->keyStore->write(kEmail, kPassword);
        LoginDialog dialog(loginServices());
        QCOMPARE(edit(&dialog, "accountEdit")->text(), kEmail);
        QCOMPARE(edit(&dialog, "passwordEdit")->text(), kPassword);
        QCOMPARE(label(&dialog, "accountLabel") ? label(&dialog, "accountLabel")->text()
                                                : QStringLiteral("邮箱"),
                 QStringLiteral("邮箱"));
        QCOMPARE(edit(&dialog, "accountEdit")->placeholderText(), QStringLiteral("请输入邮箱"));
        QVERIFY(child<QCheckBox>(&dialog, "rememberBox")->isChecked());
        QVERIFY(edit(&dialog, "passwordEdit")->isVisibleTo(&dialog));

        // Without a stored secret the account is still filled and the password left empty.
        fx->keyStore->remove(kEmail);
        LoginDialog second(loginServices());
        QCOMPARE(edit(&second, "accountEdit")->text(), kEmail);
        QVERIFY(edit(&second, "passwordEdit")->text().isEmpty());

        // The temporary is destroyed at the end of this statement and writes the file, so the
        // third dialog sees the change. The account is still stored, but with remember off it is
        // not filled in.
        rememberFile().setValue("remember", false);
        LoginDialog third(loginServices());
        QVERIFY(edit(&third, "accountEdit")->text().isEmpty());
    }

    void codeCountdownAndOwnResultsOnly()
    {
        LoginDialog dialog(loginServices());
        dialog.show();
        fill(edit(&dialog, "accountEdit"), kPhone);
        button(&dialog, "modeSwitch")->click();
        QPushButton *send = button(&dialog, "sendCodeButton");
        send->click();
        QVERIFY(!send->isEnabled());
        // Attaching the spy after the click loses nothing: the answer comes over the network and
        // is delivered only once wait() runs the event loop.
        QSignalSpy sent(NimService::instance(), &NimService::verifyCodeSent);
        QVERIFY(sent.wait(5000));
        QCOMPARE(send->text(), QStringLiteral("60s"));
        QCOMPARE(label(&dialog, "statusLabel")->text(), QStringLiteral("验证码已发送"));
        QTRY_COMPARE_WITH_TIMEOUT(send->text(), QStringLiteral("59s"), 2500);

        // The reset dialog's request is answered by the same signal; the sign-in page ignores it.
        child<QPushButton>(&dialog, "forgotLink")->click();
        QDialog *reset = child<QDialog>(&dialog, "resetPasswordDialog");
        QVERIFY(reset);
        // The first button is only the starting value; the loop replaces it with the one that
        // bears the send text.
        QPushButton *resetSend = reset->findChildren<QPushButton *>().value(0);
        for (QPushButton *b : reset->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("获取验证码"))
                resetSend = b;
        }
        fill(reset->findChildren<QLineEdit *>().value(0), kPhone);
        resetSend->click();
        QVERIFY(sent.wait(5000));
        QCOMPARE(resetSend->text(), QStringLiteral("60s"));
        QCOMPARE(send->text(), QStringLiteral("59s"));
        reset->close();

        // The rest of the minute, without waiting for it.
        QTimer *timer = dialog.findChild<QTimer *>();
        QVERIFY(timer);
        // The text stands at 59s, so 58 ticks bring it to 1s with the button still disabled, and
        // one more ends the countdown and frees the button. timeout is a private signal that code
        // outside QTimer cannot emit directly, hence the call by name through the meta-object.
        for (int i = 0; i < 58; ++i)
            QMetaObject::invokeMethod(timer, "timeout");
        QCOMPARE(send->text(), QStringLiteral("1s"));
        QVERIFY(!send->isEnabled());
        QMetaObject::invokeMethod(timer, "timeout");
        QCOMPARE(send->text(), QStringLiteral("获取验证码"));
        QVERIFY(send->isEnabled());
    }

    void failedCodeRequestFreesButton()
    {
        LoginDialog dialog(loginServices());
        // init() registers no account with this number, so the back end refuses the request.
        // verifyCodeSent is emitted for a refusal as well; the button is then free at once,
        // without a countdown, and the status label shows the reason.
        fill(edit(&dialog, "accountEdit"), QStringLiteral("13111111111"));
        button(&dialog, "modeSwitch")->click();
        button(&dialog, "sendCodeButton")->click();
        QSignalSpy sent(NimService::instance(), &NimService::verifyCodeSent);
        QVERIFY(sent.wait(5000));
        QVERIFY(button(&dialog, "sendCodeButton")->isEnabled());
        QCOMPARE(label(&dialog, "statusLabel")->text(), QStringLiteral("账号不存在"));
    }

    void routingPasswordThenProfileThenAccept()
    {
        NimService *service = NimService::instance();
        LoginDialog dialog(loginServices());
        dialog.show();
        // The dialog picks its next page from these fields when loginSuccess arrives. Both steps
        // are open here, and the missing password comes first.
        service->currentUser.nickname = QStringLiteral("新用户");
        service->currentUser.hasPwd = false;
        service->currentUser.userInfoComplete = false;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        emit service->session()->loginSuccess();
        QCOMPARE(stack(dialog)->currentIndex(), int(LoginDialog::SetPasswordPage));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("设置密码 - Nuvarin"));
        QVERIFY(!child<QCheckBox>(&dialog, "agreementBox")->isVisible());
        QCOMPARE(label(&dialog, "statusLabel")->text(), QStringLiteral("欢迎回来，新用户"));

        // currentUser is brought up to date before the signal. The profile is still incomplete, so
        // ProfilePage comes next, with the nickname already filled in.
        service->currentUser.hasPwd = true;
        emit service->account()->loginPasswordSet(true, QStringLiteral("密码设置成功"));
        QCOMPARE(stack(dialog)->currentIndex(), int(LoginDialog::ProfilePage));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("完善资料 - Nuvarin"));
        QCOMPARE(edit(&dialog, "nicknameEdit")->text(), QStringLiteral("新用户"));
        QCOMPARE(toastsOn(&dialog).value(0)->text(), QStringLiteral("密码设置成功"));

        emit service->account()->profileImproved(true, QStringLiteral("资料已保存"));
        // Acceptance is delayed: the count is still 0 right after the emit, and accepted follows
        // within 2000 ms. userInfoComplete stays false in this test, so the reported success alone
        // is enough to finish.
        QCOMPARE(accepted.count(), 0);
        QVERIFY(accepted.wait(2000));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The shorter route: with a complete profile, the password result leads straight to
    // acceptance. The profile page is skipped, so the stack still stands on SetPasswordPage at the
    // end.
    void passwordSetWithCompleteProfileAccepts()
    {
        NimService *service = NimService::instance();
        LoginDialog dialog(loginServices());
        service->currentUser.hasPwd = false;
        service->currentUser.userInfoComplete = true;
        emit service->session()->loginSuccess();
        QCOMPARE(stack(dialog)->currentIndex(), int(LoginDialog::SetPasswordPage));
        service->currentUser.hasPwd = true;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        emit service->account()->loginPasswordSet(true, QStringLiteral("密码设置成功"));
        QVERIFY(accepted.wait(2000));
        QCOMPARE(stack(dialog)->currentIndex(), int(LoginDialog::SetPasswordPage));
    }

    // The back end's sign-in and the IM link's own (it signs in again after a lost connection)
    // both route the dialog; handing over asks for the conversation list once.
    void signInFromEitherSideHandsOver_data()
    {
        QTest::addColumn<bool>("fromImLink");
        QTest::newRow("back end") << false;
        QTest::newRow("IM link") << true;
    }

    void signInFromEitherSideHandsOver()
    {
        QFETCH(bool, fromImLink);
        NimService *service = NimService::instance();
        int listRequests = 0;
        LoginServices services = loginServices();
        // Replaced before the dialog is built from this struct. The lambda writes to listRequests
        // by reference, so the counter is declared ahead of the dialog and outlives it.
        services.fetchConversations = [&listRequests] { ++listRequests; };
        LoginDialog dialog(services);
        service->currentUser.nickname = QStringLiteral("老用户");
        service->currentUser.hasPwd = true;
        service->currentUser.userInfoComplete = true;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        if (fromImLink)
            emit service->imLink()->loginSuccess();
        else
            emit service->session()->loginSuccess();
        QCOMPARE(label(&dialog, "statusLabel")->text(), QStringLiteral("欢迎回来，老用户"));
        // Compared here and again after acceptance: the list is requested as soon as the sign-in
        // is announced, while the dialog is still open, and closing it must not request the list a
        // second time.
        QCOMPARE(listRequests, 1);
        QVERIFY(accepted.wait(2000));
        QCOMPARE(listRequests, 1);
    }

    void agreementLinksOpenSecurePages()
    {
        LoginDialog dialog(loginServices());
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text().startsWith(QStringLiteral("《")))
                b->click();
        // The count comes first because QCOMPARE returns on a mismatch, which keeps the indexing
        // below within range.
        QCOMPARE(fx->openedUrls.size(), 2);
        QCOMPARE(fx->openedUrls[0].scheme(), QStringLiteral("https"));
        QCOMPARE(fx->openedUrls[0].path(), QStringLiteral("/agreement_object.html"));
        QCOMPARE(fx->openedUrls[1].path(), QStringLiteral("/agreement_save.html"));
    }

    void titleBarDragsWindow()
    {
        LoginDialog dialog(loginServices());
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Read only after the window is exposed, because the window system may have placed it
        // somewhere other than (100, 100).
        const QPoint start = dialog.pos();
        // Takes a position local to the dialog and works out the global one from where the dialog
        // stands at that moment. sendEvent() delivers at once, so pos() can be read right after
        // the last call.
        const auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(local), QPointF(dialog.mapToGlobal(local)),
                              Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &event);
        };
        // The press at y = 10 lies in the title bar, and the move from (100, 10) to (150, 40)
        // shifts the window by (50, 30). The later press at y = 200 lies below the bar, so a
        // similar move leaves the window where it is.
        send(QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(150, 40), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(150, 40), Qt::NoButton);
        QCOMPARE(dialog.pos(), start + QPoint(50, 30));
        // Below the title bar nothing drags.
        const QPoint moved = dialog.pos();
        send(QEvent::MouseButtonPress, QPoint(100, 200), Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(150, 240), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(150, 240), Qt::NoButton);
        QCOMPARE(dialog.pos(), moved);
    }

    void emailPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "a@b.cn" << true;
        QTest::newRow("no dot in domain") << "a@b" << false;
        QTest::newRow("one-letter tld") << "a@b.c" << false;
        QTest::newRow("trailing text") << "a@b.cn x" << false;
        QTest::newRow("two ats") << "a@b@c.cn" << false;
    }
    void emailPattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(loginui::isValidEmail(text), valid);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output is included below, after the class
// definition it refers to.
NUVARIN_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
