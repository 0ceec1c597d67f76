#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace testsupport {

// The waits' clock (core/Deadline) in the test's hand. It runs as the monotonic clock does until
// the test holds it; held, it stands still until the test moves it on, so a wait by it (the
// store writer's pause between tries) ends when the test says, however fast the machine. It never
// goes back while it lives, so a wait begun by it ends as it would by the monotonic clock once it
// runs again; the monotonic clock is put back when it goes.
class WaitClock
{
public:
    WaitClock();
    ~WaitClock();
    WaitClock(const WaitClock &) = delete;
    WaitClock &operator=(const WaitClock &) = delete;

    void hold();
    // Runs on from where it stands.
    void run();
    void forward(qint64 ms);

    // Waits until threads other than the one that made the clock (the store writer's: each read
    // a look whether its pause is over) read it `times` more times, running this thread's events
    // meanwhile, or until `done` holds, up to the suite's hang limit: true when they read it so
    // often. Each of those reads saw every move made before the call.
    bool readAgain(int times, const std::function<bool()> &done = {}) const;

private:
    struct State;
    // Shared with the reader the clock is set to, which a thread may still call as it goes.
    std::shared_ptr<State> m_state;
};

} // namespace testsupport
