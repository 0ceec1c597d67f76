/*
 * Signs two services in to one fake back end as separate engine clients within one process. The
 * constructor only registers the accounts; signIn() starts the back end, then signs in the first
 * service and the second, and stops at the first failure.
 */
#include "support/TwoAccounts.h"

#include "platform/nim/testing.h"
#include "support/HangLimit.h"
#include "support/SdkSignIn.h"

#include <QSignalSpy>

namespace testsupport {

FakeAccount namedAccount(int userId, const QString &nickname, const QString &accid)
{
    FakeAccount account;
    account.userId = userId;
    // User 7 gets the name "13900007" and the password "pw-7", so distinct ids give distinct
    // logins.
    account.username = QStringLiteral("1390000%1").arg(userId);
    account.password = QStringLiteral("pw-%1").arg(userId);
    account.nickname = nickname;
    account.accid = accid;
    return account;
}

TwoAccounts::TwoAccounts(const FakeAccount &first, const FakeAccount &second)
    : firstAccount(first)
    , secondAccount(second)
{
    backend.addAccount(first);
    backend.addAccount(second);
}

TwoAccounts::~TwoAccounts()
{
    // m_second may still be null here, when signIn() never ran or failed early; reset() then does
    // nothing.
    m_second.reset();
    first()->cleanup();
}

bool TwoAccounts::signIn()
{
    nim::testing::reset();
    if (!backend.listenLocal(0))
        return false;
    first()->setBaseUrls({backend.baseUrl()});
    first()->appKey = kTestAppKey;
    if (!signIn(first(), firstAccount))
        return false;
    m_second = std::make_unique<NimService>();
    // The client number, address and key are all set before login() is called.
    m_second->sdkClient = 1;
    m_second->setBaseUrls({backend.baseUrl()});
    m_second->appKey = kTestAppKey;
    return signIn(second(), secondAccount);
}

bool TwoAccounts::signIn(NimService *service, const FakeAccount &account)
{
    QSignalSpy signedIn(service, &NimService::nimSDKLoginSuccess);
    service->login(account.username, account.password);
    // wait() counts only a signal that arrives while it runs, so success has to come through the
    // event loop after login() returned.
    return signedIn.wait(kTryLimitMs) && service->sdkLoggedIn;
}

} // namespace testsupport
