/*
 * A timer runs the check, which takes its figures from the live process or from an injected source
 * and logs them. The check counter and the source are shared by the whole process, not kept per
 * timer.
 */
#include "core/HandleMonitor.h"

#include "platform/os/DescriptorCount.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

namespace handlemonitor {
namespace {

int checkCount = 0;
std::function<Counts()> countSource;

const char *const kTimerName = "handleMonitorTimer";

} // namespace

Counts currentCounts()
{
    Counts counts;
    counts.user = static_cast<int>(QApplication::allWidgets().size());
    counts.gdi = osinfo::openDescriptorCount();
    return counts;
}

void checkHandleUsage()
{
    const Counts counts = countSource ? countSource() : currentCounts();
    ++checkCount;
    // One figure at 4000 is enough to warn. The warning takes the place of the regular report,
    // which otherwise comes on ticks 6, 12 and so on.
    if (counts.user >= kWarnThreshold || counts.gdi >= kWarnThreshold) {
        qWarning() << "[Handles] USER=" << counts.user << "GDI=" << counts.gdi
                   << "接近进程句柄配额(10000)，疑似窗口/定时器泄漏";
    } else if (checkCount % kTicksPerReport == 0) {
        qDebug() << "[Handles] USER=" << counts.user << "GDI=" << counts.gdi;
    }
}

int handleCheckCount()
{
    return checkCount;
}

QTimer *startHandleMonitor(QObject *parent)
{
    // Only direct children are searched, so a timer deeper in the tree does not count as this
    // parent's own.
    auto *timer =
        parent->findChild<QTimer *>(QLatin1String(kTimerName), Qt::FindDirectChildrenOnly);
    if (timer)
        return timer;
    timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(kTimerName));
    QObject::connect(timer, &QTimer::timeout, timer, &checkHandleUsage);
    timer->start(kIntervalMs);
    return timer;
}

void setCountSourceForTesting(std::function<Counts()> source)
{
    countSource = std::move(source);
}

void resetForTesting()
{
    checkCount = 0;
}

} // namespace handlemonitor
