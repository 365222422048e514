/*
 * Times round trips to the main thread and reports the slow ones. start() remembers the calling
 * thread and launches loop(), which posts one task per round and waits for it. A round still open
 * at the threshold has its stack fetched by captureMainStack(); once the task has landed, record()
 * symbolises, logs and announces the stall. The loop and its task share a Round, so a task that
 * runs after stop() finds valid memory and leaves the watchdog alone. lock_ guards the state seen
 * by several threads and is not held together with a Round's mutex.
 */
#include "Tavlen/app/launch/MainThreadWatchdog.h"

#include "Tavlen/media/read/MainThread.h"
#include "platform/system/Deadline.h"
#include "platform/system/Places.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace tavlen {

// MARK: - Stack capture

namespace {

// The capture buffer the signal handler fills on the main thread. Everything is preallocated:
// the handler only walks the stack with libunwind (async-signal-safe for local unwinding) and
// posts the semaphore.
struct CaptureBuffer {
    // One-shot permission for the handler: it clears the flag on entry, so a signal that arrives
    // after captureMainStack() has given up and disarmed is ignored.
    std::atomic<bool> armed{false};
    // The 8 extra slots make up for the handler's own frames, which captureMainStack() drops
    // before it applies the kMaxFrames limit.
    std::uintptr_t frames[MainThreadWatchdog::kMaxFrames + 8];
    int signalFrame = -1;
    std::atomic<int> count{0};
    sem_t done;
};
CaptureBuffer gCapture;
std::once_flag gHandlerOnce;

int captureSignal() { return SIGRTMIN + 3; }

void onCaptureSignal(int, siginfo_t*, void*) {
    if (!gCapture.armed.exchange(false)) return;
    // The interrupted code may be between a failed call and its reading of errno, so the value is
    // put back before returning.
    const int savedErrno = errno;
    unw_context_t context;
    unw_cursor_t cursor;
    int n = 0;
    gCapture.signalFrame = -1;
    constexpr int capacity = static_cast<int>(MainThreadWatchdog::kMaxFrames + 8);
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0) {
        // Stepping comes before the first read, so this function's own frame is not recorded.
        while (n < capacity && unw_step(&cursor) > 0) {
            unw_word_t ip = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &ip);
            if (gCapture.signalFrame < 0 && unw_is_signal_frame(&cursor) > 0) gCapture.signalFrame = n;
            gCapture.frames[n++] = static_cast<std::uintptr_t>(ip);
        }
    }
    // The results are complete before the post, since the waiting thread reads them as soon as its
    // wait succeeds.
    gCapture.count.store(n);
    sem_post(&gCapture.done);
    errno = savedErrno;
}

// Buffer and handler are shared by the whole process, so a second watchdog or a restart must not
// initialise the semaphore again. It is ready before the handler that posts it is installed.
void installHandler() {
    std::call_once(gHandlerOnce, [] {
        sem_init(&gCapture.done, 0, 0);
        struct sigaction action {};
        action.sa_sigaction = onCaptureSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(captureSignal(), &action, nullptr);
    });
}

void systemLog(const std::string& text) {
    // The system log stands in for the unified log (subsystem and category in the tag).
    syslog(LOG_USER | LOG_NOTICE, "[com.tavlen.Tavlen main-thread] %s", text.c_str());
}

}  // namespace

// Runs on the watch thread. The signal makes the main thread unwind itself, and the semaphore
// reports the end; an empty result means that the signal could not be sent or was not answered
// within 200 ms.
std::vector<std::uintptr_t> MainThreadWatchdog::captureMainStack() {
    std::vector<std::uintptr_t> frames;
    frames.reserve(kMaxFrames);
    // A handler that finished after an earlier timeout leaves a post behind; without this drain
    // the wait below would return at once with old frames.
    while (sem_trywait(&gCapture.done) == 0) {
    }
    gCapture.count.store(0);
    // Must precede the signal: an unarmed handler returns without posting, and the wait would run
    // to its deadline.
    gCapture.armed.store(true);
    if (pthread_kill(mainThread_, captureSignal()) != 0) {
        gCapture.armed.store(false);
        return frames;
    }
    // sem_timedwait takes an absolute CLOCK_REALTIME time, so retries after EINTR do not lengthen
    // the wait.
    const timespec until = platform::deadlineAfter(CLOCK_REALTIME, std::chrono::milliseconds(200));
    int rc;
    while ((rc = sem_timedwait(&gCapture.done, &until)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // The thread did not take the signal in time: no stack this time.
        gCapture.armed.store(false);
        return frames;
    }
    const int n = gCapture.count.load();
    // Frames above the signal trampoline belong to the handler itself.
    const int first = gCapture.signalFrame >= 0 ? gCapture.signalFrame + 1 : 0;
    // With signalFrame 1 and n 30, entries 2 to 29 are copied: 28 frames, innermost first.
    for (int i = first; i < n && frames.size() < kMaxFrames; ++i) frames.push_back(gCapture.frames[i]);
    return frames;
}

std::string MainThreadWatchdog::describe(std::uintptr_t address) {
    Dl_info info{};
    // dladdr can find the image but no symbol, leaving dli_sname null; such an address is printed
    // in hex.
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname) {
        std::string name = info.dli_sname;
        int status = 0;
        // Names that are not mangled, such as those of C functions, fail here and stay as they
        // are. The returned buffer comes from malloc, hence the free.
        if (char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status)) {
            if (status == 0) name = demangled;
            std::free(demangled);
        }
        // The offset is printed in decimal: 0x1010 in a symbol starting at 0x1000 gives "+ 16".
        const auto offset = address - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
        std::string image = info.dli_fname ? fs::path(info.dli_fname).filename().string() : std::string();
        if (image.empty()) image = "?";
        return name + " + " + std::to_string(offset) + " (" + image + ")";
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(address));
    return text;
}

// MARK: - Configuration

MainThreadWatchdog& MainThreadWatchdog::shared() {
    // Never deleted, so the destructor, which joins the watch thread, does not run at process
    // exit. The environment is read once, on the first call.
    static MainThreadWatchdog* watchdog =
        new MainThreadWatchdog(thresholdFromEnvironment(std::getenv("TAVLEN_STALL_THRESHOLD_MS")), platform::Places::logs());
    return *watchdog;
}

MainThreadWatchdog::MainThreadWatchdog(double threshold, std::optional<fs::path> logDirectory, double interval)
    : interval_(interval), threshold_(threshold), logDirectory_(std::move(logDirectory)) {}

// A std::thread destroyed while joinable ends the process, and a task still queued holds a pointer
// to this object; stop() settles both.
MainThreadWatchdog::~MainThreadWatchdog() { stop(); }

bool MainThreadWatchdog::isDisabledByEnvironment() {
    const char* value = std::getenv("TAVLEN_STALL_LOG");
    return value && std::strcmp(value, "0") == 0;
}

double MainThreadWatchdog::thresholdFromEnvironment(const char* value) {
    if (!value || !*value) return kDefaultThreshold;
    const char* end = value + std::strlen(value);
    // A number may carry its sign, "+" as well as "-"; from_chars reads only the minus. Decimal
    // notation takes an exponent ("1e3" is 1000 ms); hexadecimal floats, "inf" and "nan" are not.
    const char* digits = value;
    // A plus followed by another sign is left in place, so "+-5" fails to parse and gives the
    // default.
    if (*digits == '+' && digits[1] != '-' && digits[1] != '+') ++digits;
    double ms = 0;
    auto [ptr, ec] = std::from_chars(digits, end, ms, std::chars_format::general);
    // "60" gives 0.06, while "60ms" stops before the end and gives the default. from_chars accepts
    // "inf" and "nan" in this format, so the finite check is what refuses them.
    if (ec != std::errc() || ptr != end || !std::isfinite(ms)) return kDefaultThreshold;
    return ms / 1000.0;
}

std::string MainThreadWatchdog::formatDate(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    long millis = static_cast<long>(ms % 1000);
    // Division truncates towards zero, so times before 1970 leave a negative remainder: -1 ms
    // becomes second -1 with 999 ms.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}

long MainThreadWatchdog::wholeMilliseconds(double seconds) { return std::lround(seconds * 1000); }

// MARK: - Running

struct MainThreadWatchdog::Round {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    MainThreadWatchdog* owner = nullptr;  // cleared by stop(); both run on the main thread
};

void MainThreadWatchdog::setContextProvider(std::function<std::string()> provider) {
    std::lock_guard guard(lock_);
    contextProvider_ = std::move(provider);
}

void MainThreadWatchdog::setOnStall(std::function<void(const Stall&)> onStall) {
    std::lock_guard guard(lock_);
    onStall_ = std::move(onStall);
}

void MainThreadWatchdog::start() {
    {
        std::lock_guard guard(lock_);
        if (running_) return;
        // Set before the thread exists, because loop() returns as soon as it sees false.
        running_ = true;
    }
    // Stored, like the handler below, before the thread starts, since captureMainStack() relies on
    // both.
    mainThread_ = pthread_self();
    installHandler();
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "MainThreadWatch");
        loop();
    });
}

void MainThreadWatchdog::stop() {
    std::shared_ptr<Round> round;
    {
        std::lock_guard guard(lock_);
        running_ = false;
        // Taken in the same locked step that clears running_: loop() publishes a new round only
        // while running_ is true, so this is the last one it can wait on.
        round = round_;
        pendingSince_.reset();
    }
    stopWake_.notify_all();
    if (round) {
        std::lock_guard guard(round->mutex);
        round->owner = nullptr;
        // Frees the loop from either of its waits. The posted task cannot run while the main
        // thread is in here, so without this the join below could wait forever.
        round->done = true;
        round->wake.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

bool MainThreadWatchdog::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

std::optional<double> MainThreadWatchdog::stuckSeconds() const {
    std::lock_guard guard(lock_);
    if (!running_) return std::nullopt;
    if (!pendingSince_) return 0.0;
    // Grows while the main thread is stuck, and includes the time the context provider takes, as
    // the task clears pendingSince_ only afterwards.
    return std::max(0.0, std::chrono::duration<double>(Clock::now() - *pendingSince_).count());
}

std::vector<MainThreadWatchdog::Stall> MainThreadWatchdog::recentStalls() const {
    std::lock_guard guard(lock_);
    return recent_;
}

void MainThreadWatchdog::loop() {
    // The wait is capped at a day: a threshold of centuries would overflow the clock's count.
    const auto threshold = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(threshold_, 86400.0)));
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_));
    for (;;) {
        // Taken before posting, so the measured time includes the wait in the main thread's queue.
        const auto s = Clock::now();
        auto round = std::make_shared<Round>();
        round->owner = this;
        {
            std::lock_guard guard(lock_);
            if (!running_) return;
            // Cleared before the task is posted, so that an earlier stall's context cannot end up
            // in this round's record.
            flagged_ = false;
            landedContext_.clear();
            pendingSince_ = s;
            round_ = round;
        }
        MainThread::post([round] {
            MainThreadWatchdog* self = round->owner;
            if (self) {
                std::function<std::string()> provider;
                {
                    std::lock_guard guard(self->lock_);
                    // The provider is asked only in rounds that passed the threshold. It is copied
                    // here and called without lock_, which is not recursive, so it may call back
                    // into the watchdog.
                    if (self->flagged_) provider = self->contextProvider_;
                }
                std::string context = provider ? provider() : std::string();
                std::lock_guard guard(self->lock_);
                self->landedContext_ = std::move(context);
                self->pendingSince_.reset();
            }
            std::lock_guard guard(round->mutex);
            // Set last: once the loop sees done, landedContext_ is already in place for record().
            round->done = true;
            round->wake.notify_all();
        });
        std::vector<std::uintptr_t> addresses;
        bool answered;
        {
            std::unique_lock wait(round->mutex);
            answered = round->wake.wait_until(wait, s + threshold, [&] { return round->done; });
        }
        if (!answered) {
            {
                std::lock_guard guard(lock_);
                // Marked before the capture, so a task landing during it already asks for the
                // context.
                flagged_ = true;
            }
            addresses = captureMainStack();
            std::unique_lock wait(round->mutex);
            // No time limit: the full length of the stall is wanted, and stop() also ends this
            // wait.
            round->wake.wait(wait, [&] { return round->done; });
        }
        const double d = std::chrono::duration<double>(Clock::now() - s).count();
        {
            std::lock_guard guard(lock_);
            // A round cut short by stop() is not a stall and is dropped.
            if (!running_) return;
        }
        // Compares with the uncapped threshold, so a setting above one day still decides what is
        // recorded. A zero or negative setting records practically every round.
        if (d > threshold_) record(d, addresses);
        std::unique_lock guard(lock_);
        if (stopWake_.wait_for(guard, interval, [&] { return !running_; })) return;
    }
}

void MainThreadWatchdog::record(double duration, const std::vector<std::uintptr_t>& addresses) {
    Stall stall;
    stall.duration = duration;
    // The round was timed on the steady clock, so its wall-clock start is found by counting back
    // from now.
    stall.startedAt = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(duration));
    for (std::uintptr_t a : addresses) stall.stack.push_back(describe(a));
    std::function<void(const Stall&)> onStall;
    {
        std::lock_guard guard(lock_);
        stall.context = landedContext_;
        recent_.push_back(stall);
        // Drops the oldest entries: at 201 stalls, the first one goes.
        if (recent_.size() > kRecentLimit) recent_.erase(recent_.begin(), recent_.end() - kRecentLimit);
        onStall = onStall_;
    }
    const long ms = wholeMilliseconds(duration);
    systemLog("主线程卡了 " + std::to_string(ms) + " ms " + stall.context + "：" +
              (stall.stack.empty() ? std::string() : stall.stack.front()));
    std::string lines = formatDate(stall.startedAt) + "  卡了 " + std::to_string(ms) + " ms  " + stall.context + "\n";
    for (const std::string& frame : stall.stack) lines += "    " + frame + "\n";
    appendLog(lines);
    // Runs on the watch thread and without lock_, so the callback may call recentStalls().
    if (onStall) onStall(stall);
}

// MARK: - Log file

void MainThreadWatchdog::note(const std::string& text) {
    systemLog(text);
    appendLog(formatDate(std::chrono::system_clock::now()) + "  注：" + text + "\n");
}

void MainThreadWatchdog::appendLog(const std::string& text) {
    if (!logDirectory_) return;
    std::lock_guard guard(logLock_);
    std::error_code ec;
    fs::create_directories(*logDirectory_, ec);
    const fs::path current = *logDirectory_ / kLogName;
    const fs::path previous = *logDirectory_ / kPreviousLogName;
    if (fs::exists(current, ec)) {
        const std::uintmax_t size = fs::file_size(current, ec);
        // The size is checked before writing, so the file can pass the limit by one write. A file
        // of exactly 1048576 bytes is still appended to; one byte more rotates it.
        if (!ec && size > kRotateAbove) {
            // One older log is kept. If the rename fails, the text is still appended to the
            // current file.
            fs::remove(previous, ec);
            fs::rename(current, previous, ec);
        }
    }
    std::ofstream out(current, std::ios::binary | std::ios::app);
    if (!out) return;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace tavlen
