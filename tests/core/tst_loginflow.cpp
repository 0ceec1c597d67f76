/*
 * Drives a LoginDialog through its widgets, found by object name, and checks both what the pages
 * show and what the fixture's back end and key store hold afterwards. One test registers an
 * account page by page. The next signs in with the remember box ticked and opens a second dialog,
 * and the last does the same with a key store that can't be reached. Answers arrive through the
 * event loop, so steps that depend on one wait on a signal spy or a polled condition before they
 * go on.
 */
#include "core/DesktopKeyStore.h"
#include "support/LoginDialogFixture.h"
#include "support/TestMain.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace testsupport;

// The whole login dialog against the stand-in back end, as a new and as a returning user.

namespace {

// Gives the first button with exactly this text, or null if there is none. The match includes
// inner blanks: "确 认" is found only with its space.
QPushButton *buttonWithText(const QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The result is compared with LoginDialog's page enumerators, so their values must follow the
// order of the pages in the stack.
int page(const LoginDialog &dialog)
{
    return child<QStackedWidget>(&dialog, "pageStack")->currentIndex();
}

} // namespace

class TestLoginFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoginDialogFixture> fx;

private slots:
    // Runs before each test function, so accounts, recorded requests and questionsAsked start
    // afresh.
    void init() { fx = std::make_unique<LoginDialogFixture>(); }
    // Also runs after a failed check, which leaves the test function early; the test's local
    // dialogs are already destroyed by then.
    void cleanup() { fx.reset(); }

    void registerSetPasswordCompleteProfile()
    {
        const QString phone = QStringLiteral("13511112222");
        LoginDialog dialog(loginServices());
        dialog.show();
        QTest::mouseClick(button(&dialog, "registerLink"), Qt::LeftButton);
        QCOMPARE(page(dialog), int(LoginDialog::RegisterPage));

        fill(edit(&dialog, "regAccountEdit"), phone);
        // Connected before the click, because a spy records only what is emitted after it was
        // made.
        QSignalSpy loaded(NimService::instance(), &NimService::imageCaptchaLoaded);
        QTest::mouseClick(button(&dialog, "regSendCodeButton"), Qt::LeftButton);
        // The pointer turns null when the dialog is deleted, which the wait after the confirming
        // click relies on; a dialog that was merely hidden would keep it set.
        QPointer<QDialog> captcha = child<QDialog>(&dialog, "captchaDialog");
        QVERIFY(captcha);
        QVERIFY(loaded.wait(5000));
        fill(captcha->findChild<QLineEdit *>(),
             fx->backend.captchaAnswer(loaded.last().at(2).toString()));
        QTest::mouseClick(buttonWithText(captcha, QStringLiteral("确 认")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!captcha, 5000);

        fill(edit(&dialog, "regCodeEdit"), fx->backend.codeSentTo(phone));
        QTest::mouseClick(button(&dialog, "registerButton"), Qt::LeftButton);
        // The agreement box was not ticked: the question came, was answered Yes, and it went on.
        QCOMPARE(fx->questionsAsked, 1);
        QTRY_COMPARE_WITH_TIMEOUT(page(dialog), int(LoginDialog::SetPasswordPage), 5000);
        QCOMPARE(label(&dialog, "regStatusLabel")->text(), QStringLiteral("注册成功，正在进入..."));

        fill(edit(&dialog, "newPasswordEdit"), QStringLiteral("first-pass"));
        fill(edit(&dialog, "confirmPasswordEdit"), QStringLiteral("first-pass"));
        QTest::mouseClick(button(&dialog, "setPasswordButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page(dialog), int(LoginDialog::ProfilePage), 5000);

        fill(edit(&dialog, "nicknameEdit"), QStringLiteral("newcomer"));
        QTest::mouseClick(button(&dialog, "femaleButton"), Qt::LeftButton);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(button(&dialog, "profileButton"), Qt::LeftButton);
        QVERIFY(accepted.wait(5000));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The phone number typed on the register page is the new account's user name. Password,
        // nickname and gender came in later requests, so this shows that they all reached the same
        // account.
        const FakeAccount *account = fx->backend.accountByUsername(phone);
        QVERIFY(account);
        QCOMPARE(account->password, QStringLiteral("first-pass"));
        QCOMPARE(account->nickname, QStringLiteral("newcomer"));
        QCOMPARE(account->gender, 2);
        QVERIFY(account->avatar.endsWith(QStringLiteral("/default/female_avatar.png")));
        // The registered account is not the sign-in page's, so nothing was remembered.
        QVERIFY(!QSettings(LoginDialog::rememberFilePath(), QSettings::IniFormat)
                     .value("remember")
                     .toBool());
    }

    // A sign-in with the box ticked splits what it remembers: the password goes to the key store
    // under the account name, and the settings file must not contain it. A second dialog then has
    // to fill its fields from both.
    void rememberedSignInPrefillsNextDialog()
    {
        FakeAccount demo;
        demo.userId = 77;
        demo.username = QStringLiteral("13800000000");
        demo.password = QStringLiteral("nuvarin-demo");
        demo.nickname = QStringLiteral("demo");
        demo.accid = QStringLiteral("accid_77");
        fx->backend.addAccount(demo);
        {
            // The inner block destroys this dialog before the next one is built, so the second can
            // only get its values from what was stored.
            LoginDialog dialog(loginServices());
            dialog.show();
            child<QCheckBox>(&dialog, "agreementBox")->setChecked(true);
            // Without a position mouseClick aims at the widget's centre, which on a wide check box
            // can lie beyond the part that reacts to clicks.
            QTest::mouseClick(child<QCheckBox>(&dialog, "rememberBox"), Qt::LeftButton,
                              Qt::NoModifier, QPoint(8, 8));
            QVERIFY(child<QCheckBox>(&dialog, "rememberBox")->isChecked());
            fill(edit(&dialog, "accountEdit"), demo.username);
            fill(edit(&dialog, "passwordEdit"), demo.password);
            QSignalSpy accepted(&dialog, &QDialog::accepted);
            QTest::keyClick(edit(&dialog, "passwordEdit"), Qt::Key_Enter);
            QVERIFY(accepted.wait(5000));
            // Enter must submit exactly once, even if both the field and a default button could
            // react to the key.
            QCOMPARE(fx->backend.requestsTo("POST", "/login").size(), 1);
        }
        QCOMPARE(fx->keyStore->value(demo.username), demo.password);
        LoginDialog next(loginServices());
        QCOMPARE(edit(&next, "accountEdit")->text(), demo.username);
        QCOMPARE(edit(&next, "passwordEdit")->text(), demo.password);
        QVERIFY(child<QCheckBox>(&next, "rememberBox")->isChecked());
        QFile file(LoginDialog::rememberFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Searches the raw bytes, so the plain password is found under whatever key it might
        // stand.
        QVERIFY(!file.readAll().contains("nuvarin-demo"));
    }

    void withoutKeyStoreOnlyTheAccountIsRemembered()
    {
        // No session bus and no display to start one: the desktop key store is unreachable.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Both variables stay unset for the rest of the process. This is the last test function,
        // so a test added after it would run without them too.
        qunsetenv("DISPLAY");
        KeyStore::setCurrent(std::make_unique<DesktopKeyStore>());
        FakeAccount demo;
        demo.userId = 78;
        demo.username = QStringLiteral("13800000001");
        demo.password = QStringLiteral("another-pw");
        demo.accid = QStringLiteral("accid_78");
        fx->backend.addAccount(demo);

        // Static, because a lambda converts to a plain handler function only if it captures
        // nothing.
        static int unavailableLines = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &msg) {
                if (msg.startsWith(QStringLiteral("[KeyStore] 系统密钥库不可用")))
                    ++unavailableLines;
                // Passes each message on, counted or not, so the test log still gets it.
                previous(type, context, msg);
            });
        // Two sign-ins and then a third dialog all meet the unreachable store, yet the line may be
        // logged only once: the count must be 1, not 2 or 3.
        for (int round = 0; round < 2; ++round) {
            LoginDialog dialog(loginServices());
            child<QCheckBox>(&dialog, "agreementBox")->setChecked(true);
            child<QCheckBox>(&dialog, "rememberBox")->setChecked(true);
            fill(edit(&dialog, "accountEdit"), demo.username);
            fill(edit(&dialog, "passwordEdit"), demo.password);
            QSignalSpy accepted(&dialog, &QDialog::accepted);
            button(&dialog, "loginButton")->click();
            QVERIFY(accepted.wait(5000));
        }
        LoginDialog next(loginServices());
        QCOMPARE(edit(&next, "accountEdit")->text(), demo.username);
        TRY_COMPARE(unavailableLines, 1);
        QVERIFY(edit(&next, "passwordEdit")->text().isEmpty());
        // Checked again after the wait, so that a second line logged in the meantime is noticed.
        QCOMPARE(unavailableLines, 1);
        qInstallMessageHandler(previous);
    }
};

NUVARIN_TEST_MAIN(TestLoginFlow)
#include "tst_loginflow.moc"
