#pragma once
// Short, bounded runs of a candidate executable (version and filter probes): an absolute
// deadline, a cap on the output, non-blocking reads, and a child that is always reaped, now
// or by the deferred reaper.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

using ProbeClock = std::chrono::steady_clock;

// Combined standard output and error as text when the child exits 0 within the deadline
// with at most maxBytes (1...1,048,576) of UTF-8 output; nothing otherwise.
std::optional<std::string> runProbe(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                    ProbeClock::time_point deadline, std::size_t maxBytes);

struct ProbePipe {
    int readEnd = -1;  // non-blocking, close-on-exec
    int writeEnd = -1;  // close-on-exec
};
std::optional<ProbePipe> makeProbePipe();
// The child's id, or nothing when it could not be started.
std::optional<pid_t> spawnProbe(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                const ProbePipe& pipe);
// SIGTERM, up to 0.2 s, SIGKILL, up to 0.2 s more, then the deferred reaper.
void terminateProbe(pid_t pid);

// Reaps a child that outlived its kill, on the serial "Tavlen.EngineProbe.reap" queue.
class ProbeDeferredReap {
public:
    static void start(pid_t pid);
    // Children handed over and not yet reaped.
    static std::size_t pendingCount();
};

}  // namespace tavlen
