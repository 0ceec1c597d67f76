#include "core/TurnBudget.h"

#include "platform/os/ThreadCpu.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

namespace {

constexpr qint64 kNsPerMs = 1000 * 1000;

std::function<qint64()> &replacedClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowNs()
{
    const std::function<qint64()> &replaced = replacedClock();
    return replaced ? replaced() : osinfo::threadCpuNs();
}

std::function<qint64()> &replacedWallClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 wallNs()
{
    const std::function<qint64()> &replaced = replacedWallClock();
    if (replaced)
        return replaced();
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.nsecsElapsed();
}

struct TurnClock
{
    // The GUI thread's CPU time when the turn began; -1 until a slice or a turn sets it.
    qint64 startNs = -1;
    // Counts the turns, so a frame knows whether its slice ran in the turn under way.
    quint64 turn = 0;
    QPointer<QAbstractEventDispatcher> watched;
};

struct FrameClock
{
    bool open = false;
    // The wall time the frame began, and the turn it began in.
    qint64 startNs = 0;
    quint64 openTurn = 0;
    // The GUI thread's CPU time when the turn the frame began in began: the frame's budget is
    // spent from there, across its turns.
    qint64 cpuStartNs = 0;
};

FrameClock &frameClock()
{
    static FrameClock state;
    return state;
}

TurnClock &turnClock()
{
    static TurnClock state;
    QCoreApplication *app = QCoreApplication::instance();
    QAbstractEventDispatcher *dispatcher = app ? app->thread()->eventDispatcher() : nullptr;
    if (dispatcher && state.watched != dispatcher) {
        state.watched = dispatcher;
        const auto mark = [] {
            TurnClock &clock = turnClock();
            clock.startNs = nowNs();
            ++clock.turn;
        };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, app, mark);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, app, mark);
    }
    return state;
}

} // namespace

TurnSlice::TurnSlice(qint64 ownLeastMs)
{
    const qint64 now = nowNs();
    TurnClock &state = turnClock();
    if (state.startNs < 0)
        state.startNs = now;
    m_ownUntilNs = now + ownLeastMs * kNsPerMs;

    FrameClock &frame = frameClock();
    const qint64 wall = wallNs();
    if (!frame.open || wall - frame.startNs >= kFrameMs * kNsPerMs) {
        frame.open = true;
        frame.startNs = wall;
        frame.openTurn = state.turn;
        frame.cpuStartNs = state.startNs;
    }
    // A slice in a later turn of the frame has what the frame's budget has left.
    m_turnStartNs = frame.openTurn == state.turn ? &state.startNs : &frame.cpuStartNs;
}

bool TurnSlice::timeLeft() const
{
    const qint64 now = nowNs();
    return now - *m_turnStartNs < kTurnMs * kNsPerMs || now < m_ownUntilNs;
}

qint64 TurnSlice::msToFrameTick(FrameWait why)
{
    const FrameClock &frame = frameClock();
    if (!frame.open)
        return 0;
    const bool spent = nowNs() - frame.cpuStartNs >= kTurnMs * kNsPerMs;
    switch (why) {
    case FrameWait::Rest:
        break;
    case FrameWait::Entry:
        if (!spent || frame.openTurn == turnClock().turn)
            return 0;
        break;
    case FrameWait::FollowUp:
        if (!spent)
            return 0;
        break;
    }
    const qint64 leftNs = frame.startNs + kFrameMs * kNsPerMs - wallNs();
    return leftNs > 0 ? (leftNs + kNsPerMs - 1) / kNsPerMs : 0;
}

void TurnSlice::setFrameClock(std::function<qint64()> wallNs)
{
    replacedWallClock() = std::move(wallNs);
    frameClock().open = false;
}

void TurnSlice::setClock(std::function<qint64()> cpuNs)
{
    replacedClock() = std::move(cpuNs);
    // A turn begun on the other clock is measured from now on this one; a frame ends.
    turnClock().startNs = nowNs();
    frameClock().open = false;
}
