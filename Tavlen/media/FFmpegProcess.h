#pragma once
// One ffmpeg run as a child process: progress lines from standard output delivered on the
// main thread, the last 12 lines of standard error kept for the error message, and a cancel
// that any thread may call.
#include "core/media/FFmpegProgress.h"

#include <sys/types.h>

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
    enum class Kind { launchFailed, exited, killedBySystem, cancelled };

    static FFmpegProcessError launchFailed(std::string description);
    static FFmpegProcessError exited(int exitCode, std::string tail);
    static FFmpegProcessError killedBySystem(int signal, std::optional<std::string> repairCommand);
    static FFmpegProcessError cancelled();

    Kind kind() const { return kind_; }
    int exitCode() const { return number_; }  // exited
    int signalNumber() const { return number_; }  // killedBySystem
    const std::string& text() const { return text_; }  // launch description or error tail
    const std::optional<std::string>& repairCommand() const { return repairCommand_; }

    // The user-readable message.
    std::string errorDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    FFmpegProcessError(Kind kind, int number, std::string text, std::optional<std::string> repair);

    Kind kind_;
    int number_ = 0;
    std::string text_;
    std::optional<std::string> repairCommand_;
    std::string description_;
};

// The bounded tail of a child's standard error.
class StderrBuffer {
public:
    static constexpr std::size_t kMaxLines = 12;
    // Longest line kept; the end of a longer one survives.
    static constexpr std::size_t kMaxLineBytes = 8 * 1024;

    void append(std::string_view chunk);
    std::string tail() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::string pending_;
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

    // Any thread: marks the run cancelled and sends the running child SIGTERM; does not wait.
    void cancel();

private:
    std::mutex lock_;
    bool isCancelled_ = false;
    pid_t pid_ = -1;  // the child while it runs (not yet reaped)
    bool used_ = false;
};

}  // namespace tavlen
