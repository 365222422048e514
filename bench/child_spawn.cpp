// links: PlatformSystem
// One start of a child through the program's spawn helper (a child that dies with us) beside
// glibc's posix_spawn of the same program, in a process with a small and a large resident
// heap: the helper must not copy the page tables of a large process as a fork would. Each
// iteration starts /bin/true both ways, in turn, and waits for it; the counters give both
// times and their ratio.
#include "platform/system/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void BM_SpawnBesidePosixSpawn(benchmark::State& state) {
    // Touched, so that every page is mapped and a fork would have to copy its table entry.
    std::vector<char> resident(static_cast<std::size_t>(state.range(0)) << 20);
    std::memset(resident.data(), 1, resident.size());
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const char* program = "/bin/true";
    char* argv[] = {const_cast<char*>(program), nullptr};
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        pid_t pid = -1;
        if (platform::spawnChild(program, {}, std::nullopt, null, null, pid) != 0) {
            state.SkipWithError("spawnChild failed");
            break;
        }
        ::waitpid(pid, nullptr, 0);
        const Clock::time_point b = Clock::now();
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        ::waitpid(pid, nullptr, 0);
        const Clock::time_point c = Clock::now();
        ours += std::chrono::duration<double, std::milli>(b - a).count();
        reference += std::chrono::duration<double, std::milli>(c - b).count();
    }
    ::close(null);
    benchmark::DoNotOptimize(resident.data());
    const double n = static_cast<double>(state.iterations());
    state.counters["spawnChild_ms"] = ours / n;
    state.counters["posix_spawn_ms"] = reference / n;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_SpawnBesidePosixSpawn)->Arg(0)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
