/*
 * Installs a hand-advanced nanosecond counter as TurnSlice's frame clock while the object lives,
 * and clears it on destruction.
 */
#include "support/FakeFrameClock.h"

#include "core/TurnBudget.h"

namespace testsupport {

FakeFrameClock::FakeFrameClock()
{
    TurnSlice::setFrameClock([this] { return m_nowNs; });
}

FakeFrameClock::~FakeFrameClock()
{
    TurnSlice::setFrameClock({});
}

void FakeFrameClock::advanceMs(double ms)
{
    m_nowNs += qint64(ms * 1000 * 1000);
}

} // namespace testsupport
