#pragma once

#include <QtGlobal>

#include <functional>

namespace testsupport {

// The clock the turn budget reads, driven by the test: it stands still until the test advances
// it, so how much work a turn takes is decided by the code and the steps the test counts, not by
// how fast this machine runs. Put back the thread's CPU time when it goes.
class FakeTurnClock
{
public:
    FakeTurnClock();
    ~FakeTurnClock();
    FakeTurnClock(const FakeTurnClock &) = delete;
    FakeTurnClock &operator=(const FakeTurnClock &) = delete;

    void advanceMs(double ms);
    qint64 nowNs() const;
    // A reader of this clock, for a TurnCpuMeter that measures turns in its time.
    std::function<qint64()> reader() const;

private:
    qint64 m_nowNs = 0;
};

} // namespace testsupport
