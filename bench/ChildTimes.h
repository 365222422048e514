#pragma once
// A child process timed from start to exit, with the processor time it used, for the
// benchmarks that set our work beside a command-line tool's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildTimes {
    double wall = -1;  // seconds; negative when the process could not run or failed
    double cpu = 0;    // user + system seconds
};

// Runs `argv` with no input and its output thrown away, or written to `outputFile` when one is
// named; its errors are thrown away too unless `showErrors`.
// User plus system seconds of a resource usage.
inline double cpuSeconds(const struct rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline ChildTimes runTimed(const std::vector<std::string>& argv, bool showErrors = false,
                           const std::string& outputFile = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.empty() ? "/dev/null" : outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!showErrors) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {std::chrono::duration<double>(end - begin).count(), cpuSeconds(usage)};
}

// This process's own processor time so far (every thread).
inline double selfCpu() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// The processor seconds a running process has used so far, from /proc, with those of its
// children it has waited for when `withChildren`; -1 when it is gone.
inline double processCpu(pid_t pid, bool withChildren = false) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3, utime 14, stime 15, cutime 16 and cstime 17.
    const int last = withChildren ? 17 : 15;
    for (int i = 3; i <= last && fields >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Asks a helper the benchmark started (an X server, a window manager) to end, then kills it: an
// Xvfb now and then sleeps on through its SIGTERM, and the benchmark would wait for it for ever.
inline void endChild(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The arguments that start openbox so that it touches `marker` once it manages the screen (as
// scripts/with-window-manager waits for it).
inline std::vector<std::string> openboxArguments(const std::filesystem::path& marker) {
    return {"--startup", "touch " + marker.string()};
}

// Whether the openbox of `pid`, started with openboxArguments(marker), came to manage the screen
// within `limit`; the marker is removed either way.
inline bool awaitOpenbox(pid_t pid, const std::filesystem::path& marker, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid > 0 && !std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until &&
           ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code ignored;
    return pid > 0 && std::filesystem::remove(marker, ignored);
}

}  // namespace bench
