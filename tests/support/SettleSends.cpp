#include "support/SettleSends.h"

#include "core/GuiThread.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"

#include <QThreadPool>

namespace testsupport {

bool settleSends()
{
    // A picture's copy tells the GUI thread when it is kept.
    QThreadPool::globalInstance()->waitForDone();
    guithread::runQueuedHops();
    // The write lets out every send that waited for it, in order.
    MessageStore::instance().flush();
    return nim::testing::waitForIdle();
}

} // namespace testsupport
