#include "support/SliceWait.h"

#include "core/SliceRest.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QWidget>

namespace testsupport {

namespace {

bool anyWaiting()
{
    QList<SliceRest *> rests = qApp->findChildren<SliceRest *>();
    for (QWidget *window : QApplication::topLevelWidgets())
        rests += window->findChildren<SliceRest *>();
    for (const SliceRest *rest : rests) {
        if (rest->isActive())
            return true;
    }
    return false;
}

} // namespace

bool waitForSlices()
{
    // What was posted in this turn (a page's batch) starts on the next.
    QCoreApplication::processEvents();
    return QTest::qWaitFor([] { return !anyWaiting(); }, kTryLimitMs);
}

} // namespace testsupport
