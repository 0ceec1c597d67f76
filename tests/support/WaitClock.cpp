#include "support/WaitClock.h"

#include "core/Deadline.h"
#include "support/HangLimit.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

namespace {

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct WaitClock::State
{
    // Where the clock stands while held; -1 while it runs.
    std::atomic<qint64> heldAtMs{-1};
    // Added to the monotonic clock while it runs.
    std::atomic<qint64> aheadMs{0};
    // The test's own reads are not counted.
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> reads{0};

    qint64 nowMs()
    {
        // Counted before the clock is read: a read counted after a move sees it.
        if (std::this_thread::get_id() != owner)
            ++reads;
        const qint64 held = heldAtMs.load();
        return held >= 0 ? held : monotonicMs() + aheadMs.load();
    }
};

WaitClock::WaitClock()
    : m_state(std::make_shared<State>())
{
    deadline::setClock([state = m_state] { return state->nowMs(); });
}

WaitClock::~WaitClock()
{
    deadline::setClock({});
}

void WaitClock::hold()
{
    if (m_state->heldAtMs.load() < 0)
        m_state->heldAtMs = m_state->nowMs();
}

void WaitClock::run()
{
    const qint64 held = m_state->heldAtMs.load();
    if (held < 0)
        return;
    // Ahead first: a reader that still sees it held reads where it stands, never earlier.
    m_state->aheadMs = held - monotonicMs();
    m_state->heldAtMs = -1;
}

void WaitClock::forward(qint64 ms)
{
    if (m_state->heldAtMs.load() >= 0)
        m_state->heldAtMs += ms;
    else
        m_state->aheadMs += ms;
}

bool WaitClock::readAgain(int times, const std::function<bool()> &done) const
{
    const int until = m_state->reads.load() + times;
    const auto readSoOften = [&] { return m_state->reads.load() >= until; };
    (void)QTest::qWaitFor([&] { return readSoOften() || (done && done()); }, kTryLimitMs);
    return readSoOften();
}

} // namespace testsupport
