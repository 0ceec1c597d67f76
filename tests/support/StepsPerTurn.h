#pragma once

#include "support/FakeTurnClock.h"
#include "support/TurnCpuMeter.h"

namespace testsupport {

// Counts, per turn of this thread's event loop, the steps a test advances a FakeTurnClock by: with
// one step for each piece the code puts in (a row, a tile, a day), the most pieces one turn held.
// A count the code decides, whatever the machine's speed.
class StepsPerTurn
{
public:
    explicit StepsPerTurn(const FakeTurnClock &clock);

    // The most steps of one turn so far, the turn under way included.
    qint64 most() const;

private:
    TurnCpuMeter m_turns;
};

} // namespace testsupport
