#pragma once

#include <QTimer>
#include <QtGlobal>

namespace testsupport {

// How much work the event loop of this thread did at a stretch: the thread's own CPU time between
// two ticks of a short timer. A busy machine stretches the wall-clock gap between the ticks while
// other programs run; the CPU time this thread spent in that gap is what one long turn costs.
class TurnCpuMeter
{
public:
    // Starts measuring at once, on the calling thread.
    TurnCpuMeter();
    TurnCpuMeter(const TurnCpuMeter &) = delete;
    TurnCpuMeter &operator=(const TurnCpuMeter &) = delete;

    // The most CPU time between two ticks so far, the stretch since the last tick included.
    qint64 longestMs() const;
    // All CPU time of the thread since the meter started.
    qint64 totalMs() const;

    // The calling thread's CPU time.
    static qint64 threadCpuNs();

private:
    QTimer m_ticker;
    qint64 m_startNs = 0;
    qint64 m_lastTickNs = 0;
    qint64 m_longestNs = 0;
};

} // namespace testsupport
