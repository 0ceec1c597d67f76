#include "support/SdkSignIn.h"

#include "core/NimService.h"
#include "platform/nim/testing.h"

namespace testsupport {

bool signInToSdk(NimService *service)
{
    service->appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    service->currentUser.accid = QStringLiteral("me");
    service->currentUser.token = QStringLiteral("tok");
    service->doSDKLogin();
    if (!nim::testing::waitForIdle() || !service->sdkLoggedIn)
        return false;
    nim::testing::clearCalls();
    return true;
}

} // namespace testsupport
