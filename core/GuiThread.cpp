#include "core/GuiThread.h"

#include "core/SliceRest.h"
#include "core/TurnBudget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <deque>

namespace {

// Hops wait here in the order they were made; one queued call at a time drains them.
struct HopQueue
{
    QMutex mutex;
    std::deque<std::function<void()>> hops;
    bool drainQueued = false;
};

HopQueue &hopQueue()
{
    static HopQueue queue;
    return queue;
}

// The next hop, or none; the last one taken clears the queued mark, so a hop made after it queues
// a drain of its own.
std::function<void()> takeHop()
{
    HopQueue &queue = hopQueue();
    QMutexLocker lock(&queue.mutex);
    if (queue.hops.empty()) {
        queue.drainQueued = false;
        return nullptr;
    }
    std::function<void()> hop = std::move(queue.hops.front());
    queue.hops.pop_front();
    return hop;
}

void drainSlice();

// The drain's own least slice, whatever the turn's budget has left: a caller that runs posted
// calls itself, without the loop turning (a wait for the IM layer to be idle), finds the
// callbacks queued behind the first one run in the same pass.
constexpr qint64 kOwnLeastMs = 1;

void queueDrain(QCoreApplication *app)
{
    QMetaObject::invokeMethod(app, &drainSlice, Qt::QueuedConnection);
}

// The rest of a burst waits for the frame's tick (SliceRest), not a queued call: the event loop
// runs queued calls before timers and paints, so a chain of them would hold back every timer (a
// list's merge, the transcript's frame) and the paint until the burst is over.
SliceRest *drainRest(QCoreApplication *app)
{
    static QPointer<SliceRest> later;
    if (!later && app)
        later = new SliceRest(app, &drainSlice);
    return later;
}

// Runs hops until the turn's budget is used, then leaves the rest to a later frame, so the window
// paints and takes input between slices of a burst. The rest is armed before each hop: a hop
// that runs a loop of its own (a modal dialog) would otherwise hold back every hop behind it.
void drainSlice()
{
    QCoreApplication *app = QCoreApplication::instance();
    SliceRest *later = drainRest(app);
    const TurnSlice slice(kOwnLeastMs);
    while (std::function<void()> hop = takeHop()) {
        if (later)
            later->start();
        hop();
        if (!slice.timeLeft())
            return;
    }
    if (later)
        later->stop();
}

} // namespace

void runOnGuiThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    HopQueue &queue = hopQueue();
    {
        QMutexLocker lock(&queue.mutex);
        queue.hops.push_back(std::move(fn));
        if (queue.drainQueued)
            return;
        queue.drainQueued = true;
    }
    queueDrain(app);
}

namespace guithread {

void runQueuedHops()
{
    while (std::function<void()> hop = takeHop())
        hop();
}

} // namespace guithread
