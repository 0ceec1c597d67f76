/*
 * Measures how long the event loop stands still, by timing the gaps between the ticks of a 2 ms
 * timer and the CPU time the thread spent in them.
 */
#include "support/StallMeter.h"

#include "support/ThreadCpu.h"

#include <QtGlobal>

namespace testsupport {

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                     [this] {
                         const qint64 now = m_clock.nsecsElapsed();
                         const double cpu = threadCpuMs();
                         // The CPU figure is replaced only together with the longest gap, so the
                         // two describe the same stretch.
                         if (now - m_lastTickNs > m_longestNs) {
                             m_longestNs = now - m_lastTickNs;
                             m_longestGapCpuMs = cpu - m_lastTickCpuMs;
                         }
                         m_lastTickNs = now;
                         m_lastTickCpuMs = cpu;
                     });
    m_clock.start();
    m_lastTickCpuMs = threadCpuMs();
    m_timer.start();
}

qint64 StallMeter::longestMs() const
{
    return qint64(longestMsExact());
}

double StallMeter::longestMsExact() const
{
    // The gap still open counts as well: with a longest of 5 ms and the last tick 40 ms ago, this
    // gives 40.
    return double(qMax(m_longestNs, m_clock.nsecsElapsed() - m_lastTickNs)) / 1e6;
}

double StallMeter::longestGapCpuMs() const
{
    return m_longestGapCpuMs;
}

} // namespace testsupport
