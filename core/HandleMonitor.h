#pragma once

#include <functional>

class QObject;
class QTimer;

// Watches the process's window-system figures every 10 seconds: "USER" is the number of live
// widgets, "GDI" the number of open file descriptors. Logs them once a minute and warns on every
// tick while either is near the quota.
namespace handlemonitor {

constexpr int kIntervalMs = 10000;
constexpr int kWarnThreshold = 4000;
constexpr int kTicksPerReport = 6;

struct Counts
{
    int user = 0;
    int gdi = 0;
};

Counts currentCounts();

void checkHandleUsage();
int handleCheckCount();

// Creates the repeating "handleMonitorTimer" under parent and starts it; a parent that already has
// one keeps it.
QTimer *startHandleMonitor(QObject *parent);

// Test seams: replace where the counts come from (null restores the live counts), reset the
// counter.
void setCountSourceForTesting(std::function<Counts()> source);
void resetForTesting();

} // namespace handlemonitor
