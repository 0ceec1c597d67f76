#include "core/SliceRest.h"

#include "core/TurnBudget.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// One tick for every rest that waits: rests that wait for the same frame run in the same turn,
// whenever each began to wait.
struct FrameTick
{
    QPointer<QTimer> timer;
    std::vector<QPointer<SliceRest>> waiting;
};

FrameTick &frameTick()
{
    static FrameTick tick;
    return tick;
}

void armTick(qint64 waitMs)
{
    QPointer<QTimer> &timer = frameTick().timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        // The tick is not put off by the coarse timers' slack.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, &SliceRest::runTick);
    }
    if (!timer->isActive() || timer->remainingTime() > waitMs)
        timer->start(int(waitMs));
}

} // namespace

SliceRest::SliceRest(QObject *parent, std::function<void()> run)
    : QObject(parent)
    , m_run(std::move(run))
    , m_next(new QTimer(this))
{
    // A timer, not a queued call: the event loop runs queued calls before timers and paints, so a
    // chain of them would hold back the frame that shows the slice before.
    m_next->setSingleShot(true);
    m_next->setInterval(0);
    connect(m_next, &QTimer::timeout, this, [this] {
        if (!waitsForFrame())
            m_run();
    });
}

SliceRest::~SliceRest()
{
    stop();
}

void SliceRest::start()
{
    const qint64 wait = TurnSlice::msToFrameTick(TurnSlice::FrameWait::Rest);
    if (wait <= 0) {
        if (m_waiting)
            stop();
        m_next->start();
        return;
    }
    m_next->stop();
    waitForTick();
    armTick(wait);
}

void SliceRest::startOnFrame(QTimer *timer)
{
    timer->setTimerType(Qt::PreciseTimer);
    timer->start(int(TurnSlice::msToFrameTick(TurnSlice::FrameWait::FollowUp)));
}

bool SliceRest::waitsForFrame()
{
    const qint64 wait = TurnSlice::msToFrameTick(TurnSlice::FrameWait::Entry);
    if (wait <= 0)
        return false;
    m_next->stop();
    waitForTick();
    armTick(wait);
    return true;
}

void SliceRest::waitForTick()
{
    if (m_waiting)
        return;
    m_waiting = true;
    frameTick().waiting.emplace_back(this);
}

void SliceRest::stop()
{
    m_next->stop();
    if (!m_waiting)
        return;
    m_waiting = false;
    std::vector<QPointer<SliceRest>> &waiting = frameTick().waiting;
    for (QPointer<SliceRest> &rest : waiting) {
        if (rest == this)
            rest.clear();
    }
}

bool SliceRest::isActive() const
{
    return m_waiting || m_next->isActive();
}

// A tick may come before the frame's clock says the frame is over (a clock a test drives): the
// rests wait again for what is left.
void SliceRest::runTick()
{
    FrameTick &tick = frameTick();
    const qint64 left = TurnSlice::msToFrameTick(TurnSlice::FrameWait::Rest);
    if (left > 0) {
        armTick(left);
        return;
    }
    std::vector<QPointer<SliceRest>> due;
    due.swap(tick.waiting);
    // The first of a tick takes its budget, the others a step each. The one that took it waits
    // again behind the others, so however many wait together, each takes the budget in its turn,
    // frame by frame, and none starves behind another.
    QPointer<SliceRest> tookBudget;
    for (const QPointer<SliceRest> &rest : due) {
        if (!rest || !rest->m_waiting)
            continue;
        rest->m_waiting = false;
        if (!tookBudget)
            tookBudget = rest;
        rest->m_run();
    }
    std::vector<QPointer<SliceRest>> &again = tick.waiting;
    const auto it = std::find(again.begin(), again.end(), tookBudget);
    if (tookBudget && it != again.end())
        std::rotate(it, it + 1, again.end());
}
