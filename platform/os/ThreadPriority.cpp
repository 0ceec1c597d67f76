#include "platform/os/ThreadPriority.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace osinfo {
namespace {

// Threads of Linux have a niceness each: this much above the GUI thread's.
constexpr int kBackgroundNiceness = 5;

} // namespace

void runBeneathInteractive()
{
#if defined(__linux__)
    const auto thread = static_cast<pid_t>(syscall(SYS_gettid));
    // A batch thread does not preempt another on its wakeup; the niceness lowers its share.
    sched_param none{};
    sched_setscheduler(thread, SCHED_BATCH, &none);
    const int current = getpriority(PRIO_PROCESS, id_t(thread));
    setpriority(PRIO_PROCESS, id_t(thread), current + kBackgroundNiceness);
#endif
}

} // namespace osinfo
