#include "core/TurnBudget.h"

#include "platform/os/ThreadCpu.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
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

struct TurnClock
{
    // The GUI thread's CPU time when the turn began; -1 until a slice or a turn sets it.
    qint64 startNs = -1;
    QPointer<QAbstractEventDispatcher> watched;
};

TurnClock &turnClock()
{
    static TurnClock state;
    QCoreApplication *app = QCoreApplication::instance();
    QAbstractEventDispatcher *dispatcher = app ? app->thread()->eventDispatcher() : nullptr;
    if (dispatcher && state.watched != dispatcher) {
        state.watched = dispatcher;
        const auto mark = [] { turnClock().startNs = nowNs(); };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, app, mark);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, app, mark);
    }
    return state;
}

} // namespace

TurnSlice::TurnSlice(qint64 ownLeastMs, qint64 turnMs)
    : m_turnNs(turnMs * kNsPerMs)
{
    const qint64 now = nowNs();
    TurnClock &state = turnClock();
    if (state.startNs < 0)
        state.startNs = now;
    m_turnStartNs = &state.startNs;
    m_ownUntilNs = now + ownLeastMs * kNsPerMs;
}

bool TurnSlice::timeLeft() const
{
    const qint64 now = nowNs();
    return now - *m_turnStartNs < m_turnNs || now < m_ownUntilNs;
}

void TurnSlice::setClock(std::function<qint64()> cpuNs)
{
    replacedClock() = std::move(cpuNs);
    // A turn begun on the other clock is measured from now on this one.
    turnClock().startNs = nowNs();
}
