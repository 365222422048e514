#include "Tavlen/media/ffmpeg/FFmpegProcess.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "Tavlen/media/ffmpeg/Utf8Chunks.h"
#include "core/media/TextScan.h"
#include "platform/system/ChildProcess.h"
#include "platform/text/Spaces.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavlen {

// ---- FFmpegProcessError -------------------------------------------------------------------

FFmpegProcessError::FFmpegProcessError(Kind kind, int number, std::string text)
    : kind_(kind), number_(number), text_(std::move(text)) {
    description_ = errorDescription();
}

FFmpegProcessError FFmpegProcessError::launchFailed(std::string description) {
    return {Kind::launchFailed, 0, std::move(description)};
}
FFmpegProcessError FFmpegProcessError::exited(int exitCode, std::string tail) {
    return {Kind::exited, exitCode, std::move(tail)};
}
FFmpegProcessError FFmpegProcessError::killedBySystem(int signal) { return {Kind::killedBySystem, signal, {}}; }
FFmpegProcessError FFmpegProcessError::cancelled() { return {Kind::cancelled, 0, {}}; }
FFmpegProcessError FFmpegProcessError::timedOut(int seconds) { return {Kind::timedOut, seconds, {}}; }

std::string FFmpegProcessError::errorDescription() const {
    if (kind_ == Kind::exited && !text_.empty()) return text_;
    return summary();
}

std::string FFmpegProcessError::detail() const { return kind_ == Kind::exited ? text_ : std::string(); }

std::string FFmpegProcessError::summary() const {
    switch (kind_) {
        case Kind::launchFailed: return MediaText::format("Could not start ffmpeg: %@", text_);
        case Kind::exited: return MediaText::format("ffmpeg exited with code %d.", number_);
        case Kind::killedBySystem: return MediaText::format("ffmpeg was stopped by the system (signal %d).", number_);
        case Kind::cancelled: return MediaText::lookUp("Cancelled.");
        case Kind::timedOut: return MediaText::format("ffmpeg took longer than %d s and was stopped.", number_);
    }
    return {};
}

// ---- StderrBuffer -------------------------------------------------------------------------

namespace {

// Keeps the end of an overlong line, cut at a character boundary.
void keepEnd(std::string& s, std::size_t limit) {
    if (s.size() <= limit) return;
    std::size_t cut = s.size() - limit;
    while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;
    s.erase(0, cut);
}

}  // namespace

void StderrBuffer::append(std::string_view chunk) {
    std::lock_guard guard(lock_);
    pending_.append(chunk);
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = pending_.find('\n', start);
        if (nl == std::string::npos) break;
        std::string line(platform::text::trimHorizontalSpace(std::string_view(pending_).substr(start, nl - start)));
        start = nl + 1;
        if (line.empty()) continue;
        keepEnd(line, kMaxLineBytes);
        if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin());
        lines_.push_back(std::move(line));
    }
    pending_.erase(0, start);
    // Output without line breaks must not grow without bound.
    keepEnd(pending_, kMaxLineBytes);
}

std::string StderrBuffer::tail() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> lines = lines_;
    std::string last(platform::text::trimHorizontalSpace(pending_));
    if (!last.empty()) lines.push_back(last);
    std::size_t from = lines.size() > kMaxLines ? lines.size() - kMaxLines : 0;
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (!out.empty()) out += '\n';
        out += lines[i];
    }
    return out;
}

// ---- ChildInput ---------------------------------------------------------------------------

void ChildInput::write(std::string bytes) {
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        pending_ += bytes;
    }
    ready_.notify_all();
}

void ChildInput::close() {
    {
        std::lock_guard guard(lock_);
        closed_ = true;
    }
    ready_.notify_all();
}

bool ChildInput::take(std::string& out, std::chrono::milliseconds wait) {
    std::unique_lock guard(lock_);
    ready_.wait_for(guard, wait, [&] { return closed_ || !pending_.empty(); });
    out.swap(pending_);
    pending_.clear();
    return !(closed_ && out.empty());
}

// ---- FFmpegProcess ------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// How long a cancelled child may take to end on SIGTERM before it is killed.
constexpr auto kCancelGrace = std::chrono::milliseconds(500);

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept { reset(o.release()); return *this; }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { int f = fd_; fd_ = -1; return f; }
    void reset(int fd = -1) { if (fd_ >= 0) ::close(fd_); fd_ = fd; }

private:
    int fd_ = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// When the readers stop waiting for end of file: never, until a run with a time limit, or a
// cancelled one, has reaped its child.
struct ReadersGiveUp {
    std::atomic<Clock::rep> at{Clock::time_point::max().time_since_epoch().count()};
    bool passed() const { return Clock::now().time_since_epoch().count() >= at.load(); }
};

// Reads `fd` until end of file (or until the run gives up on it), handing each chunk to `sink`.
void drain(int fd, const ReadersGiveUp& giveUp, const std::function<void(std::string_view)>& sink) {
    char buf[16384];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) {
            if (giveUp.passed()) return;
            continue;
        }
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            sink(std::string_view(buf, static_cast<std::size_t>(n)));
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

void deliver(const FFmpegProcess::ProgressCallback& callback, const FFmpegProgress& snapshot) {
    MainThread::post([callback, snapshot] { callback(snapshot); });
}

// Waits until the child may have ended, `wake` was written or `timeout` passed (negative:
// no limit). Without a process descriptor (an old kernel) it sleeps in short steps.
void waitForChild(int pidFd, int wake, std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds step(10);
    if (pidFd < 0) {
        std::this_thread::sleep_for(timeout.count() < 0 ? step : std::min(timeout, step));
        return;
    }
    pollfd fds[2] = {{pidFd, POLLIN, 0}, {wake, POLLIN, 0}};
    ::poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(std::min<std::int64_t>(timeout.count(), INT32_MAX)));
    std::uint64_t count = 0;
    if (wake >= 0 && (fds[1].revents & POLLIN)) (void)!::read(wake, &count, sizeof count);
}

bool childHasEnded(pid_t pid, bool block) {
    siginfo_t info{};
    int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, flags) == 0) return info.si_pid != 0;
        if (errno != EINTR) return true;  // no such child: nothing left to wait for
    }
}

}  // namespace

int FFmpegProcess::spawnChild(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                              const std::optional<std::filesystem::path>& workingDirectory, int stdoutFd,
                              int stderrFd, pid_t& pid, int stdinFd) {
    return platform::spawnChild(executable, arguments, workingDirectory, stdoutFd, stderrFd, pid, stdinFd);
}

void FFmpegProcess::setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
void FFmpegProcess::setCancelCheck(std::function<bool()> shouldCancel) { shouldCancel_ = std::move(shouldCancel); }
void FFmpegProcess::setStandardErrorSink(std::function<void(std::string_view)> sink) { stderrSink_ = std::move(sink); }
void FFmpegProcess::setStandardInput(std::shared_ptr<ChildInput> input) { stdin_ = std::move(input); }
void FFmpegProcess::setStandardOutputSink(std::function<void(std::string_view)> sink) { stdoutSink_ = std::move(sink); }

void FFmpegProcess::cancel() {
    pid_t running = -1;
    {
        std::lock_guard guard(lock_);
        isCancelled_ = true;
        running = pid_;
        // Under the lock: the run closes the descriptor under it too.
        if (wakeFd_ >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(wakeFd_, &one, sizeof one);
        }
    }
    // pid_ is cleared before the child is reaped, so this never signals a recycled id.
    if (running > 0) ::kill(running, SIGTERM);
}

void FFmpegProcess::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                        const std::optional<std::filesystem::path>& workingDirectory,
                        ProgressCallback onProgress) {
    {
        std::lock_guard guard(lock_);
        if (used_) throw FFmpegProcessError::launchFailed("this run object was already used");
        used_ = true;
    }
    const Clock::time_point started = Clock::now();
    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite) || (stdin_ && !makePipe(inRead, inWrite))) {
        throw FFmpegProcessError::launchFailed(std::strerror(errno));
    }

    pid_t pid = -1;
    int rc;
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    {
        // Publishing the id under the lock lets a concurrent cancel reach the child.
        std::lock_guard guard(lock_);
        rc = spawnChild(executable, arguments, workingDirectory, outWrite.get(), errWrite.get(), pid,
                        stdin_ ? inRead.get() : -1);
        if (rc == 0) {
            pid_ = pid;
            wakeFd_ = wake.get();
        }
    }
    outWrite.reset();
    errWrite.reset();
    inRead.reset();
    if (rc != 0) throw FFmpegProcessError::launchFailed(std::strerror(rc));

    bool cancelledEarly;
    {
        std::lock_guard guard(lock_);
        cancelledEarly = isCancelled_;
    }
    if (cancelledEarly) ::kill(pid, SIGTERM);

    auto giveUp = std::make_shared<ReadersGiveUp>();
    auto stderrBuffer = std::make_shared<StderrBuffer>();
    std::thread errReader([fd = errRead.get(), stderrBuffer, giveUp, sink = stderrSink_] {
        Utf8Chunks utf8;
        drain(fd, *giveUp, [&](std::string_view chunk) {
            if (sink) sink(chunk);
            // Bytes that are not UTF-8 count as empty text.
            if (auto text = utf8.decode(chunk)) stderrBuffer->append(*text);
        });
    });
    // The input is written from a thread of its own, so a child that answers as it reads
    // never waits for a caller that waits for it. It stops when the feed closes, the child
    // stops reading, or the run ends.
    auto inputDone = std::make_shared<std::atomic<bool>>(false);
    std::thread inWriter;
    if (stdin_) {
        inWriter = std::thread([fd = inWrite.release(), input = stdin_, inputDone] {
            // A child that has gone gives EPIPE; the signal it raises stays with this thread.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            std::string chunk;
            bool open = true;
            while (open && !inputDone->load()) {
                if (!input->take(chunk, std::chrono::milliseconds(50))) break;
                std::size_t at = 0;
                while (at < chunk.size() && !inputDone->load()) {
                    pollfd p{fd, POLLOUT, 0};
                    if (::poll(&p, 1, 50) <= 0) continue;
                    const ssize_t n = ::write(fd, chunk.data() + at, chunk.size() - at);
                    if (n > 0) {
                        at += static_cast<std::size_t>(n);
                    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                        open = false;
                        break;
                    }
                }
            }
            ::close(fd);
            const timespec none{0, 0};
            while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
            }
        });
    }
    std::thread outReader([fd = outRead.get(), onProgress, giveUp, sink = stdoutSink_] {
        FFmpegProgressParser parser;
        Utf8Chunks utf8;
        drain(fd, *giveUp, [&](std::string_view chunk) {
            if (sink) {
                sink(chunk);
                return;
            }
            auto text = utf8.decode(chunk);
            if (!text) return;  // not UTF-8: skipped
            if (parser.consume(*text) && onProgress) deliver(onProgress, parser.progress());
        });
    });

    // Wait for the end without reaping, so that the id stays valid while cancel may use it.
    bool timedOut = false;
    {
        const Clock::time_point deadline =
            timeLimit_ ? started + *timeLimit_ : Clock::time_point::max();
        // SIGKILL follows SIGTERM when the child ignores it. A cancelled run's output is thrown
        // away, so its child gets only a short grace: on SIGTERM ffmpeg still flushes its
        // encoders, which takes seconds with a slow preset.
        Clock::time_point killAt = Clock::time_point::max();
        bool checkedCancel = false;
        bool sawCancel = false;
        // Readable once the child has ended: the wait sleeps until then, a time or a cancel.
        const Fd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        while (!childHasEnded(pid, false)) {
            if (!checkedCancel && shouldCancel_ && shouldCancel_()) {
                checkedCancel = true;
                cancel();
            }
            Clock::time_point now = Clock::now();
            if (!sawCancel) {
                std::lock_guard guard(lock_);
                sawCancel = isCancelled_;
                if (sawCancel) killAt = std::min(killAt, now + kCancelGrace);
            }
            if (!timedOut && now >= deadline) {
                timedOut = true;
                ::kill(pid, SIGTERM);
                killAt = std::min(killAt, now + std::chrono::seconds(2));
            } else if (now >= killAt) {
                ::kill(pid, SIGKILL);
                killAt = Clock::time_point::max();
            }
            // A cancel question is asked every 10 ms; otherwise the wait lasts until the next time
            // that matters, or until the child ends or cancel() wakes it.
            const Clock::time_point next = std::min(killAt, timedOut ? Clock::time_point::max() : deadline);
            std::chrono::milliseconds timeout(-1);
            if (shouldCancel_ && !checkedCancel)
                timeout = std::chrono::milliseconds(10);
            else if (next != Clock::time_point::max())
                timeout = std::max(std::chrono::milliseconds(1),
                                   std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()));
            waitForChild(pidFd.get(), wake.get(), timeout);
        }
    }
    {
        std::lock_guard guard(lock_);
        pid_ = -1;
        wakeFd_ = -1;
    }
    // The input closes with the child: a grandchild that shares it sees end of file and ends.
    inputDone->store(true);
    if (inWriter.joinable()) inWriter.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool cancelledNow;
    {
        std::lock_guard guard(lock_);
        cancelledNow = isCancelled_;
    }
    // A run that is limited or cancelled reads on for a second at most: a grandchild that
    // inherited the pipes must not hold it.
    if (timeLimit_ || cancelledNow) {
        Clock::time_point from = timeLimit_ ? std::max(Clock::now(), started + *timeLimit_) : Clock::now();
        giveUp->at.store((from + std::chrono::seconds(1)).time_since_epoch().count());
    }
    outReader.join();
    errReader.join();

    bool cancelled;
    {
        std::lock_guard guard(lock_);
        cancelled = isCancelled_;
    }
    if (cancelled) throw FFmpegProcessError::cancelled();
    if (timedOut) {
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(*timeLimit_).count();
        throw FFmpegProcessError::timedOut(static_cast<int>(std::max<long long>(secs, 1)));
    }
    if (WIFSIGNALED(status)) throw FFmpegProcessError::killedBySystem(WTERMSIG(status));
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) return;
    throw FFmpegProcessError::exited(code, stderrBuffer->tail());
}

}  // namespace tavlen
