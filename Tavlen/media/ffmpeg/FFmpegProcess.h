// The ffmpeg part: the one child-process runner, the ffmpeg runtime and toolchain, and probing.
#pragma once
// One ffmpeg run as a child process: progress lines from standard output delivered on the
// main thread, the last 12 lines of standard error kept for the error message, and a cancel
// that any thread may call. Every child this program starts goes through here: the child
// gets /dev/null as input, default signal handling, no descriptor of ours but its pipes, and
// dies with this process.
#include "core/media/FFmpegProgress.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class FFmpegProcessError : public std::exception {
public:
    enum class Kind { launchFailed, exited, killedBySystem, cancelled, timedOut };

    static FFmpegProcessError launchFailed(std::string description);
    static FFmpegProcessError exited(int exitCode, std::string tail);
    static FFmpegProcessError killedBySystem(int signal);
    static FFmpegProcessError cancelled();
    // The run outlived the time limit its caller set and was stopped.
    static FFmpegProcessError timedOut(int seconds);

    Kind kind() const { return kind_; }
    int exitCode() const { return number_; }  // exited
    int signalNumber() const { return number_; }  // killedBySystem
    int seconds() const { return number_; }  // timedOut
    const std::string& text() const { return text_; }  // launch description or error tail

    // The user-readable message.
    std::string errorDescription() const;
    // The message in the runner's own words, never ffmpeg's raw output: an exit with an error
    // tail reads as "ffmpeg exited with code N." too. The tail goes to `detail()`.
    std::string summary() const;
    // ffmpeg's last lines of error output (an exit's tail), empty when there are none.
    std::string detail() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    FFmpegProcessError(Kind kind, int number, std::string text);

    Kind kind_;
    int number_ = 0;
    std::string text_;
    std::string description_;
};

// The bounded tail of a child's standard error.
class StderrBuffer {
public:
    static constexpr std::size_t kMaxLines = 12;
    // Longest line kept; the end of a longer one survives. ffmpeg ends each progress report
    // with a carriage return alone, so a run's reports gather into one unfinished line (some
    // 170 bytes a second, 600 KB an hour) that a failure's last line would carry whole.
    static constexpr std::size_t kMaxLineBytes = 8 * 1024;

    void append(std::string_view chunk);
    std::string tail() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::string pending_;
};

// Bytes for a child's standard input, handed over from any thread while the child runs. The
// child sees end of file once the feed is closed (or its run ends).
class ChildInput {
public:
    void write(std::string bytes);
    void close();
    // The run's writer: waits up to `wait` for bytes; false once closed and drained.
    bool take(std::string& out, std::chrono::milliseconds wait);

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::string pending_;
    bool closed_ = false;
};

class FFmpegProcess {
public:
    using ProgressCallback = std::function<void(const FFmpegProgress&)>;

    FFmpegProcess() = default;
    FFmpegProcess(const FFmpegProcess&) = delete;
    FFmpegProcess& operator=(const FFmpegProcess&) = delete;

    // Runs ffmpeg to its end and blocks the calling thread (never call it on the main thread
    // when a progress callback is given: snapshots are posted to the Qt main thread, or called
    // on the reader thread when no Qt application exists). Arguments go straight to the
    // executable, never through a shell. Returns on exit status 0, throws FFmpegProcessError
    // otherwise. One object serves one run.
    void run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
             const std::optional<std::filesystem::path>& workingDirectory, ProgressCallback onProgress);

    // Any thread: marks the run cancelled and sends the running child SIGTERM (SIGKILL once it
    // has not ended half a second later); does not wait.
    void cancel();

    // Set before run. A run that lasts longer is stopped (SIGTERM, SIGKILL two seconds
    // later) and throws timedOut; its pipes are read at most a second longer, so a
    // grandchild that keeps them open can't hold the caller. Without a limit a run waits
    // for its child as long as it takes.
    void setTimeLimit(std::chrono::milliseconds limit);
    // Set before run: asked every few milliseconds while the child runs; true cancels.
    void setCancelCheck(std::function<bool()> shouldCancel);
    // Set before run: receives every chunk of standard error as it arrives (on the reader
    // thread), besides the bounded tail, for callers that parse ffmpeg's description.
    void setStandardErrorSink(std::function<void(std::string_view)> sink);
    // Set before run: the child reads its input from `input` instead of /dev/null.
    void setStandardInput(std::shared_ptr<ChildInput> input);
    // Set before run: receives every chunk of standard output as it arrives (on the reader
    // thread), for children whose output is data rather than progress lines.
    void setStandardOutputSink(std::function<void(std::string_view)> sink);

    // Starts `executable` with `arguments` the one way this program starts children
    // (platform::spawnChild): input from /dev/null, output to `stdoutFd` and `stderrFd`, every
    // other descriptor closed, no blocked signals, every signal at its default action, no
    // shell, and SIGKILL once the calling thread ends (this process's death included). Gives 0
    // and the child's id, or the errno of the failure. A `stdinFd` of 0 or more is the input.
    static int spawnChild(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                          const std::optional<std::filesystem::path>& workingDirectory, int stdoutFd,
                          int stderrFd, pid_t& pid, int stdinFd = -1);

private:
    std::mutex lock_;
    bool isCancelled_ = false;
    pid_t pid_ = -1;  // the child while it runs (not yet reaped)
    int wakeFd_ = -1;  // wakes the run's wait for its child when cancel() is called meanwhile
    bool used_ = false;
    std::optional<std::chrono::milliseconds> timeLimit_;
    std::function<bool()> shouldCancel_;
    std::function<void(std::string_view)> stderrSink_;
    std::function<void(std::string_view)> stdoutSink_;
    std::shared_ptr<ChildInput> stdin_;
};

}  // namespace tavlen
