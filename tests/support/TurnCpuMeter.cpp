/*
 * Splits the thread's clock into turns: each mark from the event dispatcher closes the turn under
 * way and opens the next. The readers add the open turn by calculation and change nothing, so they
 * can be called at any time. By default the clock is the calling thread's CPU time, so a meter
 * must be read on the thread that made it.
 */
#include "support/TurnCpuMeter.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

#include <time.h>

namespace testsupport {

namespace {

constexpr qint64 kNsPerMs = 1000 * 1000;
constexpr qint64 kFrameNs = 16 * kNsPerMs;

} // namespace

TurnCpuMeter::TurnCpuMeter(std::function<qint64()> clock)
    : m_clock(std::move(clock))
{
    // Without a dispatcher no turn is ever closed, and all the time since this point counts as one
    // turn.
    m_startNs = nowNs();
    m_turnStartNs = m_startNs;
    // Both marks: a loop that waits says it is about to block, one asked only to run what is
    // there (processEvents() without waiting) says it is awake.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context,
                         [this] { markTurn(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_context,
                         [this] { markTurn(); });
    }
}

qint64 TurnCpuMeter::nowNs() const
{
    return m_clock ? m_clock() : threadCpuNs();
}

void TurnCpuMeter::markTurn()
{
    // One reading ends this turn and starts the next, so no time is lost between them.
    const qint64 now = nowNs();
    m_longestNs = std::max(m_longestNs, now - m_turnStartNs);
    // Strictly more: a turn of exactly 16 ms is not counted.
    if (now - m_turnStartNs > kFrameNs)
        ++m_overFrame;
    m_turnStartNs = now;
}

qint64 TurnCpuMeter::longestMs() const
{
    // Whole milliseconds, rounded down: 1.9 ms reads as 1.
    return std::max(m_longestNs, nowNs() - m_turnStartNs) / kNsPerMs;
}

double TurnCpuMeter::longestMsExact() const
{
    return double(std::max(m_longestNs, nowNs() - m_turnStartNs)) / double(kNsPerMs);
}

double TurnCpuMeter::totalMsExact() const
{
    return double(nowNs() - m_startNs) / double(kNsPerMs);
}

int TurnCpuMeter::turnsOverFrame() const
{
    // The open turn is added to the result but not to m_overFrame; markTurn() counts it once when
    // it ends.
    return m_overFrame + (nowNs() - m_turnStartNs > kFrameNs ? 1 : 0);
}

qint64 TurnCpuMeter::totalMs() const
{
    return (nowNs() - m_startNs) / kNsPerMs;
}

qint64 TurnCpuMeter::threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 * kNsPerMs + now.tv_nsec;
}

} // namespace testsupport
