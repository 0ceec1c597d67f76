#include "TestMain.h"

#include "core/GuiThread.h"
#include "platform/nim/testing.h"
#include "support/BenchReference.h"

namespace {

bool isBenchmarkProgram()
{
    return QCoreApplication::applicationName().endsWith(QLatin1String("bench"));
}

// Every test program links this library, so each one gets this: a wait for the IM layer runs
// every callback the layer handed over, not only the first slice of them.
const bool drainsWhenIdle = [] {
    nim::testing::setApplicationDrain(&guithread::runQueuedHops);
    return true;
}();

} // namespace

namespace testsupport {

// Each test main calls it as well: a program that links the library in a way that leaves out
// the initializer above still drains.
void prepareTestProgram()
{
    nim::testing::setApplicationDrain(&guithread::runQueuedHops);
#if defined(NUVARIN_SANITIZE)
    if (isBenchmarkProgram())
        qInfo("[bench] a sanitized build: a share of the data and no figure worth reading; the "
              "checks alone decide");
#endif
}

int runTestProgram(QObject *test, int argc, char *argv[])
{
    if (!isBenchmarkProgram())
        return QTest::qExec(test, argc, argv);
    return BenchReference::runBenchmarks(test, argc, argv);
}

} // namespace testsupport
