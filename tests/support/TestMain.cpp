#include "TestMain.h"

#include "core/GuiThread.h"
#include "platform/nim/testing.h"

namespace testsupport {

void prepareTestProgram()
{
    // A wait for the IM layer runs every callback it handed over, not only the first slice.
    nim::testing::setApplicationDrain(&guithread::runQueuedHops);
}

} // namespace testsupport
