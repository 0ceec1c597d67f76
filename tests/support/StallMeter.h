#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace testsupport {

// The longest wall-clock gap between the ticks of a short timer while this thread's event loop
// runs: how long the loop went without dispatching what was due. For benchmarks only: the
// figure is the machine's, never a verdict.
class StallMeter
{
public:
    static constexpr int kIntervalMs = 2;

    StallMeter();
    StallMeter(const StallMeter &) = delete;
    StallMeter &operator=(const StallMeter &) = delete;

    qint64 longestMs() const;
    // The same in fractions of a millisecond: a frame's 16.7 ms lies between two whole ones.
    double longestMsExact() const;
    // This thread's own CPU time within that gap: near the gap, the loop was working; far
    // under it, the machine ran something else.
    double longestGapCpuMs() const;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_longestNs = 0;
    double m_lastTickCpuMs = 0;
    double m_longestGapCpuMs = 0;
};

} // namespace testsupport
