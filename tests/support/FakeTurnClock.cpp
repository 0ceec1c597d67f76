/*
 * Replaces TurnSlice's clock with a counter only advanceMs() moves. Readers capture this object,
 * so none may be called once it is gone.
 */
#include "support/FakeTurnClock.h"

#include "core/TurnBudget.h"

namespace testsupport {

FakeTurnClock::FakeTurnClock()
{
    TurnSlice::setClock(reader());
}

FakeTurnClock::~FakeTurnClock()
{
    TurnSlice::setClock({});
}

void FakeTurnClock::advanceMs(double ms)
{
    m_nowNs += qint64(ms * 1000 * 1000);
}

qint64 FakeTurnClock::nowNs() const
{
    return m_nowNs;
}

std::function<qint64()> FakeTurnClock::reader() const
{
    return [this] { return m_nowNs; };
}

} // namespace testsupport
