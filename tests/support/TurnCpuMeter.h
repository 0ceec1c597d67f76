#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

namespace testsupport {

// How much work one turn of this thread's event loop did: the thread's own CPU time between two
// turns, as the event dispatcher marks them (it is about to wait for more, or it woke or was
// asked to run what is there). A busy machine stretches a turn's wall-clock length while other
// programs run; the CPU time this thread spent in it is what the turn costs. A loop of its own
// (a modal dialog's) turns the same dispatcher, so its turns are measured one by one too.
class TurnCpuMeter
{
public:
    // Starts measuring at once, on the calling thread. `clock` (nanoseconds) replaces the
    // thread's CPU time: a FakeTurnClock's reader measures turns in the steps a test counts.
    explicit TurnCpuMeter(std::function<qint64()> clock = {});
    TurnCpuMeter(const TurnCpuMeter &) = delete;
    TurnCpuMeter &operator=(const TurnCpuMeter &) = delete;

    // The most CPU time one turn took so far, the turn under way included.
    qint64 longestMs() const;
    // All CPU time of the thread since the meter started.
    qint64 totalMs() const;
    // The same two to the clock's own resolution, for figures of a few milliseconds.
    double longestMsExact() const;
    double totalMsExact() const;
    // The turns that took more CPU time than a frame (16 ms), the turn under way included.
    int turnsOverFrame() const;

    // The calling thread's CPU time.
    static qint64 threadCpuNs();

private:
    void markTurn();
    qint64 nowNs() const;

    std::function<qint64()> m_clock;
    // Ends the dispatcher's connections with the meter.
    QObject m_context;
    qint64 m_startNs = 0;
    qint64 m_turnStartNs = 0;
    qint64 m_longestNs = 0;
    int m_overFrame = 0;
};

} // namespace testsupport
