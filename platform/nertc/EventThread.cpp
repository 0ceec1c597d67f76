/*
 * Runs queued tasks and a periodic tick on one thread, with the queue and flags guarded by
 * m_mutex. post() files a task under its due time and wakes run(), which unlocks the mutex around
 * each task or tick so that callbacks may post more. Tasks posted before start() or after stop()
 * are dropped silently.
 */
#include "platform/nertc/EventThread.h"

namespace nertc {

EventThread::~EventThread()
{
    stop();
}

void EventThread::start(Task tick, std::chrono::milliseconds tickInterval)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_tick = std::move(tick);
    m_tickInterval = tickInterval;
    m_stopping = false;
    // run() first needs m_mutex, held here until start() returns, so m_id is set before any task
    // or tick runs.
    m_thread = std::thread([this] { run(); });
    m_id = m_thread.get_id();
}

void EventThread::post(Task task, std::chrono::milliseconds delay)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() || m_stopping)
            return;
        m_queue.emplace(Clock::now() + delay, std::move(task));
    }
    m_wake.notify_one();
}

void EventThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
        m_queue.clear();
    }
    // The mutex is free by now because run() must take it again to see m_stopping and end; joining
    // under it would deadlock.
    m_wake.notify_one();
    m_idle.notify_all();
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::thread();
    m_id = std::thread::id();
}

bool EventThread::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, timeout,
                           [this] { return m_stopping || (m_queue.empty() && !m_busy); });
}

std::thread::id EventThread::id() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_id;
}

void EventThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Clock::time_point nextTick = Clock::now() + m_tickInterval;
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        if (!m_queue.empty() && m_queue.begin()->first <= now) {
            // Taken out before unlocking, as stop() may clear the queue while the task runs;
            // m_busy keeps waitIdle() waiting meanwhile.
            Task task = std::move(m_queue.begin()->second);
            m_queue.erase(m_queue.begin());
            m_busy = true;
            lock.unlock();
            task();
            lock.lock();
            m_busy = false;
            if (m_queue.empty())
                m_idle.notify_all();
            continue;
        }
        if (m_tick && nextTick <= now) {
            lock.unlock();
            m_tick();
            lock.lock();
            // Counted from the tick's end: a 30 ms tick at a 100 ms interval starts about every
            // 130 ms, with no catching up.
            nextTick = Clock::now() + m_tickInterval;
            continue;
        }
        Clock::time_point wakeAt = m_tick ? nextTick : Clock::time_point::max();
        if (!m_queue.empty() && m_queue.begin()->first < wakeAt)
            wakeAt = m_queue.begin()->first;
        if (wakeAt == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, wakeAt);
    }
}

} // namespace nertc
