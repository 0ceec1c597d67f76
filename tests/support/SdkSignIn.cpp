#include "support/SdkSignIn.h"

#include "app/NimService.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/HangLimit.h"

#include <QTest>

namespace {

// The sign-in reads the store's last messages on its writer and previews the rows again with
// them. The writer answers in order, so once a read asked now is answered, that one is in too:
// before the test touches a row, however slow the writer was.
bool storeAnswered()
{
    MessageStore &store = MessageStore::instance();
    if (!store.isOpen())
        return true;
    QObject context;
    bool answered = false;
    store.startLoadLastMessages(
        &context, [&answered](const QHash<QString, MessageInfo> &) { answered = true; });
    return QTest::qWaitFor([&answered] { return answered; }, kTryLimitMs);
}

} // namespace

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
    if (!nim::testing::waitForIdle() || !service->sdkLoggedIn || !storeAnswered() ||
        !nim::testing::waitForIdle())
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
