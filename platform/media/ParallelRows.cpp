#include "platform/media/ParallelRows.h"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace platform::media {

// A process held to two cores (taskset, a container's share) that splits its work over all
// the machine's cores only makes its parts wait.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int parallelThreadCount(int wanted, int rows) {
    static const int cores = std::min(usableCores(), 8);
    int n = wanted > 0 ? wanted : cores;
    return std::max(1, std::min(n, rows / 16 + 1));
}

void parallelRows(int count, int threads, const std::function<void(int, int)>& body) {
    const int n = parallelThreadCount(threads, count);
    if (n <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::jthread> workers;
    const int per = (count + n - 1) / n;
    // The calling thread takes the first part itself.
    for (int i = 1; i < n; ++i) {
        const int a = i * per, b = std::min(count, a + per);
        if (a < b) workers.emplace_back([&body, a, b] { body(a, b); });
    }
    body(0, std::min(count, per));
}

}  // namespace platform::media
