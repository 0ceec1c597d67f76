#include "support/StallMeter.h"

#include <QtGlobal>

namespace testsupport {

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                     [this] { m_longest = qMax(m_longest, m_clock.restart()); });
    m_clock.start();
    m_timer.start();
}

qint64 StallMeter::longestMs() const
{
    return qMax(m_longest, m_clock.elapsed());
}

} // namespace testsupport
