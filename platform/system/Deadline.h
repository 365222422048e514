#pragma once
// Deadlines for the POSIX timed waits (semaphores, clock_nanosleep), which take an absolute
// time on a named clock with the nanoseconds kept below a second.
#include <chrono>
#include <ctime>

namespace platform {

// `t` moved on by `d` (negative counts as none), whole seconds carried out of the nanoseconds.
timespec later(timespec t, std::chrono::nanoseconds d);

// The clock's time now, moved on by `d`.
timespec deadlineAfter(clockid_t clock, std::chrono::nanoseconds d);

}  // namespace platform
