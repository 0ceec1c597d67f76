/*
 * Signs one account in through NimService and judges the result by emitted signals, service state
 * and the calls recorded by the nim testing layer. The back end has to know the account and be
 * listening before its URL goes to the service. The service and the message store are shared
 * instances, so the test ends by signing out and checking that both are back in their signed-out
 * state.
 */
#include "app/NimService.h"
#include "devserver/FakeBackend.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QSignalSpy>

// The whole sign-in road of the service: password login against the stand-in back end, user
// details, friend list, then the IM layer login with the account's IM id and token.
class TestSignInFlow : public QObject
{
    Q_OBJECT

private slots:
    void httpLoginThenImLogin();
};

void TestSignInFlow::httpLoginThenImLogin()
{
    nim::testing::reset();
    FakeBackend backend;
    FakeAccount account;
    account.userId = 501;
    account.username = QStringLiteral("13900000000");
    account.password = QStringLiteral("pw-501");
    account.nickname = QStringLiteral("流程");
    account.accid = QStringLiteral("accid_501");
    backend.addAccount(account);
    QVERIFY(backend.listenLocal(0));

    NimService *service = NimService::instance();
    service->setBaseUrls({backend.baseUrl()});
    service->appKey = testsupport::kTestAppKey;

    // Spies record only what is emitted after they are built, so all of them precede login().
    QSignalSpy httpLogin(service, &NimService::loginSuccess);
    QSignalSpy connected(service, &NimService::connectionStatusChanged);
    QSignalSpy friends(service, &NimService::friendListLoaded);
    QSignalSpy imLogin(service, &NimService::nimSDKLoginSuccess);
    QSignalSpy imFailed(service, &NimService::nimSDKLoginFailed);

    service->login(account.username, account.password);
    // wait() counts only a signal that arrives while it runs the event loop, and gives false after
    // ten seconds without one.
    QVERIFY(imLogin.wait(10000));
    QCOMPARE(httpLogin.size(), 1);
    QCOMPARE(connected.size(), 1);
    QCOMPARE(connected.first().first().toBool(), true);
    QCOMPARE(imFailed.size(), 0);
    // Polled rather than compared once, since the friend list may still be loading when the IM
    // login succeeds.
    TRY_COMPARE(friends.size(), 1);

    QVERIFY(service->sdkLoggedIn);
    QCOMPARE(service->currentUser.accid, account.accid);
    QVERIFY(MessageStore::instance().isOpen());

    const QList<nim::CallRecord> logins = nim::testing::calls(QStringLiteral("nim_client_login"));
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().args.value(QStringLiteral("account")).toString(), account.accid);
    QVERIFY(logins.first().args.value(QStringLiteral("has_password")).toBool());

    service->cleanup();
    QVERIFY(!service->sdkLoggedIn);
    QVERIFY(!MessageStore::instance().isOpen());
}

NUVARIN_TEST_MAIN(TestSignInFlow)
#include "tst_signinflow.moc"
