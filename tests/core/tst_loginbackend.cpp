/*
 * Signs in, signs out and provokes errors through NimService against a FakeBackend on loopback,
 * then compares both ends: what the service reports and what the back end recorded. The tests that
 * use a Fixture each get their own back end and service, so accounts, injected faults and request
 * logs do not leak between them. The last test goes through LoginDialog and the shared
 * NimService::instance() instead. Requests are answered only while the event loop runs, so the
 * tests start one and then wait on a signal spy or poll.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "devserver/FakeBackend.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>

namespace {

// One account whose values the sign-in tests look for again on the client side. The two sides
// differ in form in places: the number 777 comes out as the string "777", and emailBound = true
// comes out as the text 已绑定 in UserInfo::email.
FakeAccount demoAccount()
{
    FakeAccount account;
    account.userId = 777;
    account.username = QStringLiteral("13800000000");
    account.password = QStringLiteral("secret-pw");
    account.loginCode = QStringLiteral("246810");
    account.nickname = QStringLiteral("演示");
    account.avatar = QStringLiteral("http://img.test/a.png");
    account.account = QStringLiteral("demo01");
    account.emailBound = true;
    account.area = QStringLiteral("杭州");
    account.accid = QStringLiteral("accid_777");
    account.sign = QStringLiteral("签名");
    account.gender = 2;
    account.approveStatus = true;
    account.riskValue = 12;
    return account;
}

// A fresh service talking to the stand-in back end over loopback.
struct Fixture
{
    // The back end must be listening before baseUrl() is read for the service. A failed listen is
    // kept in ok, since QVERIFY only returns from the function it stands in and could not end a
    // test from a constructor; the tests therefore check ok first.
    Fixture()
    {
        backend.addAccount(demoAccount());
        ok = backend.listenLocal(0);
        service.setBaseUrls({backend.baseUrl()});
    }
    // Declared before service so that it is destroyed after it: the service never outlives the
    // back end it talks to.
    FakeBackend backend;
    NimService service;
    bool ok = false;
};

} // namespace

class TestLoginBackend : public QObject
{
    Q_OBJECT

private slots:
    // loginSuccess comes after two calls: POST /login, which yields the token, and GET
    // /user/details, which sends that token back. The details are therefore already in currentUser
    // when the signal arrives.
    void passwordLoginOverLoopback()
    {
        Fixture f;
        QVERIFY(f.ok);
        QSignalSpy success(&f.service, &NimService::loginSuccess);
        QSignalSpy connected(&f.service, &NimService::connectionStatusChanged);
        f.service.login(QStringLiteral("13800000000"), QStringLiteral("secret-pw"));
        QVERIFY(success.wait(10000));
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.first().first().toBool(), true);

        const UserInfo &user = f.service.currentUser;
        // A pointer to the back end's own account, not a copy: token and keptOnline read through
        // it change as requests are served.
        const FakeAccount *account = f.backend.accountByUsername(QStringLiteral("13800000000"));
        QVERIFY(!account->token.isEmpty());
        QCOMPARE(user.token, account->token);
        QCOMPARE(user.userId, QStringLiteral("777"));
        QCOMPARE(user.nickname, QStringLiteral("演示"));
        QCOMPARE(user.avatarUrl, QStringLiteral("http://img.test/a.png"));
        QCOMPARE(user.email, QStringLiteral("已绑定"));
        QCOMPARE(user.accid, QStringLiteral("accid_777"));
        QCOMPARE(user.sign, QStringLiteral("签名"));
        QCOMPARE(user.gender, 2);
        QVERIFY(user.loggedIn);
        // Only the details call carries these two.
        QVERIFY(user.approveStatus);
        QCOMPARE(user.riskValue, 12);

        const auto logins = f.backend.requestsTo("POST", QStringLiteral("/login"));
        QCOMPARE(logins.size(), 1);
        // There is no token before the sign-in, so this request carries no Authorization header;
        // the details request below must carry the token just issued.
        QVERIFY(logins.first().header("Authorization").isEmpty());
        QCOMPARE(logins.first().header("x-sign"), QByteArray("ozgy"));
        QVERIFY(logins.first().header("deviceInfo").startsWith("di/qtpc-"));
        QCOMPARE(logins.first().json().value("password").toString(), QStringLiteral("secret-pw"));
        const auto details = f.backend.requestsTo("GET", QStringLiteral("/user/details"));
        QCOMPARE(details.size(), 1);
        QCOMPARE(details.first().bearerToken(), account->token);
        // Polled rather than compared at once, because keptOnline may still be unset when
        // loginSuccess arrives.
        TRY_VERIFY(account->keptOnline);
    }

    // Follows one token through its life: the code sign-in sets it on both sides, and the logout
    // must empty it on both and clear keptOnline. The account pointer taken before the logout
    // still shows the back end's state after it.
    void codeLoginAndLogoutOverLoopback()
    {
        Fixture f;
        QVERIFY(f.ok);
        QSignalSpy success(&f.service, &NimService::loginSuccess);
        f.service.loginByCode(QStringLiteral("13800000000"), QStringLiteral("246810"));
        QVERIFY(success.wait(10000));
        const FakeAccount *account = f.backend.accountByUsername(QStringLiteral("13800000000"));
        QCOMPARE(f.service.currentUser.token, account->token);

        QSignalSpy loggedOut(&f.service, &NimService::logoutSuccess);
        f.service.logout();
        QVERIFY(loggedOut.wait(10000));
        QVERIFY(account->token.isEmpty());
        QVERIFY(!account->keptOnline);
        QVERIFY(f.service.currentUser.token.isEmpty());
    }

    void refusalsReachTheUser()
    {
        Fixture f;
        QVERIFY(f.ok);
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        f.service.login(QStringLiteral("13800000000"), QStringLiteral("wrong"));
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.last().first().toString(), QStringLiteral("用户名或密码错误"));

        // The password is right this time, so 账号已冻结 can come only from the injected envelope. The
        // spy keeps both failures, hence last() for the newer one.
        f.backend.injectFault("POST", QStringLiteral("/login"),
                              FakeReply::envelope(403, QStringLiteral("账号已冻结")));
        f.service.login(QStringLiteral("13800000000"), QStringLiteral("secret-pw"));
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.last().first().toString(), QStringLiteral("账号已冻结"));
    }

    void serverErrorsAreRetriedThenReported()
    {
        Fixture f;
        QVERIFY(f.ok);
        // With -1 the fault stays in place for each attempt. The count of 3 below is the first try
        // plus two retries, all made before loginFailed reports the status 503.
        f.backend.injectFault("POST", QStringLiteral("/login"), FakeReply::httpStatus(503), -1);
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        f.service.login(QStringLiteral("13800000000"), QStringLiteral("secret-pw"));
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("服务器暂时不可用（503），请稍后重试"));
        QCOMPARE(f.backend.requestsTo("POST", QStringLiteral("/login")).size(), 3);
    }

    void delayedAndDroppedAnswers()
    {
        Fixture f;
        QVERIFY(f.ok);
        f.backend.injectFault("POST", QStringLiteral("/loginByCode"),
                              FakeReply::envelope(400, QString()).delayed(300));
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        f.service.loginByCode(QStringLiteral("13800000000"), QStringLiteral("1"));
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.last().first().toString(), QStringLiteral("请求参数错误"));

        f.backend.injectFault("POST", QStringLiteral("/login"), FakeReply::closeConnection(), -1);
        f.service.login(QStringLiteral("13800000000"), QStringLiteral("secret-pw"));
        QVERIFY(failed.wait(10000));
        // Only the prefix is fixed. What follows it is left open, and the full text is printed if
        // the check fails.
        QVERIFY2(failed.last().first().toString().startsWith(QStringLiteral("网络请求失败: ")),
                 qPrintable(failed.last().first().toString()));
    }

    void backendLogsQueryAndAnswersUnknownRoutes()
    {
        Fixture f;
        QVERIFY(f.ok);
        QNetworkAccessManager manager;
        // Sent with a plain QNetworkAccessManager, past the service, to test the back end itself.
        // The log keeps path and query apart: /nowhere?phone=138&x=1 is recorded as path /nowhere
        // with phone = 138 in the query.
        QNetworkReply *reply =
            manager.get(QNetworkRequest(QUrl(f.backend.baseUrl() + "/nowhere?phone=138&x=1")));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        reply->deleteLater();
        const RecordedRequest recorded = f.backend.requests().last();
        QCOMPARE(recorded.method, QByteArray("GET"));
        QCOMPARE(recorded.path, QStringLiteral("/nowhere"));
        QCOMPARE(recorded.query.queryItemValue("phone"), QStringLiteral("138"));
    }

    void dialogSignsInDemoAccount()
    {
        FakeBackend backend;
        backend.addAccount(demoAccount());
        QVERIFY(backend.listenLocal(0));
        // The dialog is wired to the shared instance, so that is the one pointed at this back end,
        // before the dialog is built.
        NimService::instance()->setBaseUrls({backend.baseUrl()});

        LoginDialog dialog(startup::loginServices(NimService::instance()));
        dialog.show();
        auto *account = dialog.findChild<QLineEdit *>(QStringLiteral("accountEdit"));
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        auto *status = dialog.findChild<QLabel *>(QStringLiteral("statusLabel"));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("loginButton"));
        auto *agreement = dialog.findChild<QCheckBox *>(QStringLiteral("agreementBox"));
        QVERIFY(account && password && status && ok && agreement);
        // With the box unticked, the login click would raise the agreement question before sending
        // anything.
        agreement->setChecked(true);

        QTest::keyClicks(account, QStringLiteral("13800000000"));
        QTest::keyClicks(password, QStringLiteral("wrong"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("用户名或密码错误"), 10000);
        QVERIFY(dialog.isVisible());
        QVERIFY(ok->isEnabled());

        // keyClicks() adds to the text already in the field, so the wrong password has to go
        // first. The account field is left alone and keeps its number for the second try.
        password->clear();
        QTest::keyClicks(password, QStringLiteral("secret-pw"));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(accepted.wait(10000));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(NimService::instance()->currentUser.accid, QStringLiteral("accid_777"));
    }
};

NUVARIN_TEST_MAIN(TestLoginBackend)
#include "tst_loginbackend.moc"
