#pragma once

#include <QString>

namespace testsupport {

// How the system schedules one of this process's threads, as /proc tells it.
struct ThreadSchedule
{
    bool found = false;
    int nice = 0;
    int policy = 0; // SCHED_OTHER 0, SCHED_BATCH 3, SCHED_IDLE 5
};

// The first thread of this process named `name` (its name as the system knows it).
ThreadSchedule threadSchedule(const QString &name);
// The calling thread.
ThreadSchedule callingThreadSchedule();

} // namespace testsupport
