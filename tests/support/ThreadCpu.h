#pragma once

#include <time.h>

namespace testsupport {

// The CPU time the calling thread has used, in milliseconds: the work a step costs the GUI
// thread, however busy the machine is.
inline double threadCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace testsupport
