/*
 * Runs an executable for a short time and returns its combined output, or nothing on failure. The
 * runner starts the child on the write end of a pipe, then alternates non-blocking reads with
 * non-blocking waits until it has seen both the end of the output and the child's exit. Passing
 * the deadline or the byte cap ends the child by signals, and one that survives them goes to a
 * detached reaper thread shared by all runs.
 */
#include "Tavlen/media/ffmpeg/ProbeRun.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/Utf8Chunks.h"
#include "platform/text/Utf8.h"
#include "platform/system/ThreadName.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavlen {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

enum class Poll { running, reaped, failed, noChild };

// One look at the child without blocking. `status` is meaningful only with `reaped`; `noChild`
// means there is no such child to wait for, for instance because it was already reaped.
Poll pollChild(pid_t pid, int& status) {
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return Poll::reaped;
        if (r == 0) return Poll::running;
        if (errno == EINTR) continue;
        return errno == ECHILD ? Poll::noChild : Poll::failed;
    }
}

// Polls every 10 ms for up to `limit`; true when the child is gone (reaped or unknown).
bool waitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    auto until = ProbeClock::now() + limit;
    for (;;) {
        int status = 0;
        // Polled before the time is checked, so even a limit of zero looks once.
        Poll p = pollChild(pid, status);
        if (p != Poll::running) return true;
        if (ProbeClock::now() >= until) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The one reaper thread: watches handed-over children until they end.
class Reaper {
public:
    static Reaper& shared() {
        static auto* r = new Reaper();  // lives for the process; its thread never ends
        return *r;
    }
    void add(pid_t pid) {
        {
            std::lock_guard guard(mutex_);
            pids_.push_back(pid);
        }
        wake_.notify_one();
    }
    std::size_t count() {
        std::lock_guard guard(mutex_);
        return pids_.size();
    }

private:
    Reaper() {
        std::thread([this] { loop(); }).detach();
    }
    void loop() {
        platform::nameCurrentThread("Tavlen.EngineProbe.reap");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !pids_.empty(); });
            for (auto it = pids_.begin(); it != pids_.end();) {
                int status = 0;
                Poll p = pollChild(*it, status);
                it = p == Poll::running ? it + 1 : pids_.erase(it);
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<pid_t> pids_;
};

}  // namespace

void ProbeDeferredReap::start(pid_t pid) { Reaper::shared().add(pid); }
std::size_t ProbeDeferredReap::pendingCount() { return Reaper::shared().count(); }

std::optional<ProbePipe> makeProbePipe() {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    // Duplicating to 3 or above keeps the pipe clear of the standard descriptors: in a process
    // whose standard input is closed, pipe() could return 0. The originals are closed whether or
    // not this worked.
    int r = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 3);
    int w = r >= 0 ? ::fcntl(fds[1], F_DUPFD_CLOEXEC, 3) : -1;
    ::close(fds[0]);
    ::close(fds[1]);
    if (r < 0 || w < 0) {
        if (r >= 0) ::close(r);
        return std::nullopt;
    }
    // Only the read end becomes non-blocking; the child still writes to an ordinary blocking pipe.
    int flags = ::fcntl(r, F_GETFL);
    if (flags < 0 || ::fcntl(r, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(r);
        ::close(w);
        return std::nullopt;
    }
    return ProbePipe{r, w};
}

std::optional<pid_t> spawnProbe(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                const ProbePipe& pipe) {
    // Standard output and standard error share the pipe; the read end, like every other
    // descriptor of ours, is closed in the child.
    pid_t pid = -1;
    if (FFmpegProcess::spawnChild(executable, arguments, std::nullopt, pipe.writeEnd, pipe.writeEnd, pid) != 0)
        return std::nullopt;
    return pid;
}

// Blocks for up to about 0.4 s. `pid` must not have been reaped yet, since its number could then
// belong to another process.
void terminateProbe(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (waitForEnd(pid, std::chrono::milliseconds(200))) return;
    ::kill(pid, SIGKILL);
    if (waitForEnd(pid, std::chrono::milliseconds(200))) return;
    ProbeDeferredReap::start(pid);
}

std::optional<std::string> runProbe(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                    ProbeClock::time_point deadline, std::size_t maxBytes) {
    if (ProbeClock::now() >= deadline || maxBytes < 1 || maxBytes > 1'048'576) return std::nullopt;
    auto pipe = makeProbePipe();
    if (!pipe) return std::nullopt;
    // Our copy of the write end is closed right after the start; while it stayed open, the read
    // end would never report the end of the output.
    auto pid = spawnProbe(executable, arguments, *pipe);
    ::close(pipe->writeEnd);
    if (!pid) {
        ::close(pipe->readEnd);
        return std::nullopt;
    }
    const int fd = pipe->readEnd;
    std::string output;
    bool eof = false, reaped = false;
    int rawStatus = 0;
    // The `reaped` check keeps signals away from an id the system may have reused. Termination can
    // carry the call about 0.4 s past the deadline.
    auto abandon = [&]() -> std::optional<std::string> {
        if (!reaped) terminateProbe(*pid);
        ::close(fd);
        return std::nullopt;
    };
    char buf[8192];
    for (;;) {
        bool skipSleep = false;
        if (!eof) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                // The output never exceeds the cap, so the subtraction cannot wrap. With a cap of
                // 10000 and 8192 bytes held, 1808 more fit, and a read of 2000 abandons the run.
                if (static_cast<std::size_t>(n) > maxBytes - output.size()) return abandon();
                output.append(buf, static_cast<std::size_t>(n));
                skipSleep = true;
            } else if (n == 0) {
                eof = true;
            } else if (errno == EINTR) {
                skipSleep = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return abandon();
            }
        }
        if (!skipSleep) {
            if (!reaped) {
                int status = 0;
                Poll p = pollChild(*pid, status);
                if (p == Poll::reaped) {
                    reaped = true;
                    rawStatus = status;
                } else if (p == Poll::failed || p == Poll::noChild) {
                    if (p == Poll::failed) terminateProbe(*pid);
                    ::close(fd);
                    return std::nullopt;
                }
            }
            // Both are needed: output can remain in the pipe after the exit, and a descendant of
            // the child can hold the write end open.
            if (reaped && eof) {
                ::close(fd);
                // The raw wait status is zero only for a normal exit with code 0: on Linux, exit
                // code 1 gives 256 and death by SIGKILL gives 9.
                if (rawStatus != 0) return std::nullopt;
                // Checked on the whole text, so a character split between two reads does no harm.
                if (!platform::text::utf8::isValid(output)) return std::nullopt;
                return output;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        if (ProbeClock::now() >= deadline) return abandon();
    }
}

}  // namespace tavlen
