#include "support/StepsPerTurn.h"

namespace testsupport {

// A step is a millisecond of the clock.
StepsPerTurn::StepsPerTurn(const FakeTurnClock &clock)
    : m_turns(clock.reader())
{}

qint64 StepsPerTurn::most() const
{
    return m_turns.longestMs();
}

} // namespace testsupport
