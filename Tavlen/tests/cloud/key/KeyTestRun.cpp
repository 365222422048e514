/*
 * Finds programs on PATH, runs one as a child process with text on its standard input, and
 * collects its exit code and merged output. run() resolves a bare name through onPath(), starts
 * the child on two pipes, feeds one from a thread while it drains the other, and waits for the
 * exit only after the output has ended. missingJudge() uses the same lookup, so it reports a bare
 * name exactly when run() would not find it.
 */
#include "KeyTestRun.h"

#include "platform/system/ChildProcess.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace keytest {

std::optional<fs::path> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path folder(std::string(rest.substr(0, colon)));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // An empty PATH entry is skipped, so the current directory is not searched in its place.
        if (folder.empty()) continue;
        const fs::path candidate = folder / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

Run run(const std::vector<std::string>& argv, const std::string& input) {
    Run result;
    if (argv.empty()) return result;
    fs::path program = argv[0];
    // A bare name equals its own filename; "/usr/bin/env" does not, and is used as given.
    if (program.filename() == program) {
        auto found = onPath(argv[0]);
        if (!found) {
            result.out = argv[0] + " is not installed";
            return result;
        }
        program = *found;
    }
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    pid_t pid = 0;
    // Both output streams share one pipe. The parent then closes its copies of the child's ends,
    // because the read loop sees end of file only once no write end is open.
    const int rc = platform::spawnChild(program, {argv.begin() + 1, argv.end()}, std::nullopt, out[1], out[1], pid,
                                        in[0]);
    ::close(out[1]);
    ::close(in[0]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(in[1]);
        result.out = "could not start " + argv[0];
        return result;
    }
    // The input is written beside the reading, so a large answer can't block the child.
    std::thread feeder([fd = in[1], &input] {
        std::size_t at = 0;
        while (at < input.size()) {
            const ssize_t n = ::write(fd, input.data() + at, input.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // The feeder borrows the caller's input by reference, so it must end before this function
    // returns.
    feeder.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string masked(std::string_view secret) { return "<secret of " + std::to_string(secret.size()) + " bytes>"; }

std::optional<std::string> missingJudge(const std::vector<std::string>& programs) {
    for (const auto& program : programs)
        if (!onPath(program)) return program + " is not installed (scripts/install-deps installs it)";
    return std::nullopt;
}

}  // namespace keytest
