/*
 * Adds durations to clock times to form absolute deadlines.
 */
#include "platform/system/Deadline.h"

#include <algorithm>

namespace platform {

timespec later(timespec t, std::chrono::nanoseconds d) {
    constexpr long long kSecond = 1'000'000'000;
    const long long ns = std::max<long long>(0, d.count());
    t.tv_sec += static_cast<time_t>(ns / kSecond);
    t.tv_nsec += static_cast<long>(ns % kSecond);
    // One carry is enough, as both parts are below a second: 0.9 s plus 1.2 s gives 1 s and
    // 1,100,000,000 ns, then 2.1 s.
    if (t.tv_nsec >= kSecond) {
        t.tv_nsec -= kSecond;
        ++t.tv_sec;
    }
    return t;
}

timespec deadlineAfter(clockid_t clock, std::chrono::nanoseconds d) {
    timespec now{};
    clock_gettime(clock, &now);
    return later(now, d);
}

}  // namespace platform
