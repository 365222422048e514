#pragma once
// Independent pieces of a test's work (one judge process per window, one encode per cue) run a
// few at a time on threads that the call starts and joins before it returns; the results come
// back in the order of their indices, so the checks that follow read them as a loop would.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace mediatest {

// The cores this process may run on (taskset narrows them), at least one.
inline int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// job(i) for every i in [0, count) on at most `width` threads (the usable cores when 0). The
// first job (by index) that threw has its exception rethrown here, once every thread is joined.
template <class Job>
auto inParallel(std::size_t count, Job&& job, int width = 0) {
    using Result = std::invoke_result_t<Job&, std::size_t>;
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                results[i].emplace(job(i));
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(count, static_cast<std::size_t>(width > 0 ? width : usableCores()));
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    }  // every thread is joined here
    std::vector<Result> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (errors[i]) std::rethrow_exception(errors[i]);
        out.push_back(std::move(*results[i]));
    }
    return out;
}

}  // namespace mediatest
