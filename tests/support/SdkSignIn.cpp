#include "support/SdkSignIn.h"

#include "app/NimService.h"
#include "platform/nim/testing.h"

namespace testsupport {

const QString kTestAppKey = QStringLiteral("0123456789abcdef0123456789abcdef");

void startSdkSignIn(NimService *service)
{
    service->appKey = kTestAppKey;
    service->currentUser.accid = QStringLiteral("me");
    service->currentUser.token = QStringLiteral("tok");
    service->doSDKLogin();
}

bool signInToSdk(NimService *service)
{
    startSdkSignIn(service);
    if (!nim::testing::waitForIdle() || !service->sdkLoggedIn)
        return false;
    nim::testing::clearCalls();
    return true;
}

bool signInAfresh(NimService *service)
{
    service->cleanup();
    nim::testing::reset();
    return signInToSdk(service);
}

} // namespace testsupport
