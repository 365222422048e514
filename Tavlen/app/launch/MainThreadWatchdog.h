#pragma once
// Watches the main thread for stalls: a background thread keeps posting a small task to the main
// thread and measures each round trip. A round longer than the threshold is a stall; when the
// main thread is still stuck at the threshold its stack is captured (a signal to the main thread,
// unwound there by libunwind) and symbolised after it returns. Stalls and diagnostic notes go to
// the system log and to the stall log file in the user's log folder.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {

class MainThreadWatchdog {
public:
    struct Stall {
        std::chrono::system_clock::time_point startedAt;
        double duration = 0;  // seconds
        std::string context;
        std::vector<std::string> stack;  // innermost first
    };

    static constexpr double kDefaultThreshold = 0.06;
    static constexpr std::size_t kRecentLimit = 200;
    static constexpr std::size_t kMaxFrames = 48;
    static constexpr std::uintmax_t kRotateAbove = 1048576;
    static constexpr const char* kLogName = "main-thread-stalls.log";
    static constexpr const char* kPreviousLogName = "main-thread-stalls.log.previous";

    // The one instance: threshold from TAVLEN_STALL_THRESHOLD_MS, log folder the user's logs.
    static MainThreadWatchdog& shared();
    MainThreadWatchdog(double threshold, std::optional<std::filesystem::path> logDirectory, double interval = 0.025);
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // TAVLEN_STALL_LOG is exactly "0".
    static bool isDisabledByEnvironment();
    // The threshold in seconds for a TAVLEN_STALL_THRESHOLD_MS value: a whole decimal number
    // of milliseconds, signed or not, taken as it is; anything else gives the default.
    static double thresholdFromEnvironment(const char* value);
    // "yyyy-MM-dd HH:mm:ss.SSS" in the local time zone.
    static std::string formatDate(std::chrono::system_clock::time_point t);
    // Milliseconds rounded half away from zero.
    static long wholeMilliseconds(double seconds);
    // "symbol + offset (file)", or "0x…" when no loaded image has a symbol for it.
    static std::string describe(std::uintptr_t address);

    double threshold() const { return threshold_; }
    const std::optional<std::filesystem::path>& logDirectory() const { return logDirectory_; }

    // Called on the main thread; describes what the application is doing.
    void setContextProvider(std::function<std::string()> provider);
    void setOnStall(std::function<void(const Stall&)> onStall);
    // Main thread only: the thread that calls start() is the one watched.
    void start();
    // Ends the watch thread and waits for it.
    void stop();
    bool isRunning() const;
    // Seconds since the still waiting task was sent (0 when none waits); nothing when stopped.
    std::optional<double> stuckSeconds() const;
    std::vector<Stall> recentStalls() const;

    // A diagnostic note: to the system log and as a note line to the stall log file, also when
    // the watchdog is not running.
    void note(const std::string& text);
    // Appends whole lines to the stall log file, rotating it above 1 MiB. Errors are ignored.
    void appendLog(const std::string& text);

private:
    struct Round;
    void loop();
    void record(double duration, const std::vector<std::uintptr_t>& addresses);
    std::vector<std::uintptr_t> captureMainStack();

    const double interval_;
    const double threshold_;
    const std::optional<std::filesystem::path> logDirectory_;

    mutable std::mutex lock_;  // guards everything below
    bool running_ = false;
    bool flagged_ = false;
    std::optional<std::chrono::steady_clock::time_point> pendingSince_;
    std::string landedContext_;
    std::vector<Stall> recent_;
    std::function<std::string()> contextProvider_;
    std::function<void(const Stall&)> onStall_;
    std::shared_ptr<Round> round_;
    std::condition_variable stopWake_;

    // Stall lines and notes come from two threads: one lock keeps two rotations from both
    // moving the current file over the previous one.
    std::mutex logLock_;
    std::thread thread_;
    pthread_t mainThread_{};
};

}  // namespace tavlen
