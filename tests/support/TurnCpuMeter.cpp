#include "support/TurnCpuMeter.h"

#include <algorithm>

#include <time.h>

namespace testsupport {

namespace {

constexpr int kTickMs = 10;
constexpr qint64 kNsPerMs = 1000 * 1000;

} // namespace

TurnCpuMeter::TurnCpuMeter()
{
    m_startNs = threadCpuNs();
    m_lastTickNs = m_startNs;
    m_ticker.setInterval(kTickMs);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] {
        const qint64 now = threadCpuNs();
        m_longestNs = std::max(m_longestNs, now - m_lastTickNs);
        m_lastTickNs = now;
    });
    m_ticker.start();
}

qint64 TurnCpuMeter::longestMs() const
{
    return std::max(m_longestNs, threadCpuNs() - m_lastTickNs) / kNsPerMs;
}

qint64 TurnCpuMeter::totalMs() const
{
    return (threadCpuNs() - m_startNs) / kNsPerMs;
}

qint64 TurnCpuMeter::threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 * kNsPerMs + now.tv_nsec;
}

} // namespace testsupport
