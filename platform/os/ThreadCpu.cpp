/*
 * Reads the calling thread's CPU clock and folds seconds and nanoseconds into one number.
 */
#include "platform/os/ThreadCpu.h"

#include <time.h>

namespace osinfo {

long long threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace osinfo
