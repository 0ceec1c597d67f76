/*
 * Keeps one program-wide set of call waits, handed out by copy.
 */
#include "calls/CallTimings.h"

namespace {

CallTimings &chosen()
{
    static CallTimings value;
    return value;
}

} // namespace

CallTimings CallTimings::current()
{
    return chosen();
}

void CallTimings::set(const CallTimings &timings)
{
    chosen() = timings;
}
