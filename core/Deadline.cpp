/*
 * Runs a callback once a set time has passed on a monotonic clock, using a QTimer only as the
 * wake-up. arm() fixes the end time, and each time-out compares it with nowMs(), which reads a
 * replacement clock if setClock() has set one.
 */
#include "core/Deadline.h"

#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// Read on any thread (a worker may pause by it): swapped whole, never changed in place.
std::shared_ptr<const std::function<qint64()>> &heldClock()
{
    static std::shared_ptr<const std::function<qint64()>> clock;
    return clock;
}

} // namespace

namespace deadline {

void arm(QTimer *timer, int waitMs, std::function<void()> expire)
{
    const qint64 endMs = nowMs() + waitMs;
    timer->setTimerType(Qt::PreciseTimer);
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, endMs, expire = std::move(expire)] {
        // With a wait of 1000 ms begun at 5000, a time-out at 5950 finds 50 ms left and starts the
        // timer for those; at 6000 or later it expires.
        const qint64 leftMs = endMs - nowMs();
        if (leftMs > 0)
            timer->start(int(leftMs));
        else
            expire();
    });
    timer->start(waitMs);
}

qint64 nowMs()
{
    // The local copy keeps the function alive while it runs, even if setClock() swaps it
    // meanwhile.
    if (const auto held = std::atomic_load(&heldClock()))
        return (*held)();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setClock(std::function<qint64()> nowMs)
{
    std::shared_ptr<const std::function<qint64()>> held;
    if (nowMs)
        held = std::make_shared<const std::function<qint64()>>(std::move(nowMs));
    std::atomic_store(&heldClock(), std::move(held));
}

} // namespace deadline
