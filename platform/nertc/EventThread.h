#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace nertc {

// One thread that runs posted tasks in order of their due time (posting order among equal
// times) and a periodic tick between them.
class EventThread
{
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    EventThread() = default;
    ~EventThread();
    EventThread(const EventThread &) = delete;
    EventThread &operator=(const EventThread &) = delete;

    void start(Task tick, std::chrono::milliseconds tickInterval);
    void post(Task task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Drops what is still queued and joins the thread: nothing runs after it returns. Must not
    // be called from the thread itself.
    void stop();
    // True once no task is queued or running (ticks do not count).
    bool waitIdle(std::chrono::milliseconds timeout);
    std::thread::id id() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::multimap<Clock::time_point, Task> m_queue;
    Task m_tick;
    std::chrono::milliseconds m_tickInterval{0};
    bool m_stopping = false;
    bool m_busy = false;
    std::thread::id m_id;
    std::thread m_thread;
};

} // namespace nertc
