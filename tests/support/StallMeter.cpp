#include "support/StallMeter.h"

#include <QtGlobal>

namespace testsupport {

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                     [this] {
                         const qint64 now = m_clock.nsecsElapsed();
                         m_longestNs = qMax(m_longestNs, now - m_lastTickNs);
                         m_lastTickNs = now;
                     });
    m_clock.start();
    m_timer.start();
}

qint64 StallMeter::longestMs() const
{
    return qint64(longestMsExact());
}

double StallMeter::longestMsExact() const
{
    return double(qMax(m_longestNs, m_clock.nsecsElapsed() - m_lastTickNs)) / 1e6;
}

} // namespace testsupport
