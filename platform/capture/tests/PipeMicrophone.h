#pragma once
// A microphone that a PulseAudio pipe source (module-pipe-source) makes of what this writes into
// its pipe: a steady tone of interleaved float sound, written at the pace of the clock like a
// microphone that hands over every ten milliseconds. With a stall it writes nothing for a while
// and then all it owes at once, as a source that catches up in one burst. Nobody listening (a
// pipe that stays full) loses what could not be written, as a live microphone does.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace capturetest {

struct PipeStall {
    double atSeconds = -1;  // after the start of the feed; negative: never
    double forSeconds = 0;
};

class PipeMicrophone {
public:
    using Stall = PipeStall;

    PipeMicrophone(const std::filesystem::path& fifo, int rate, int channels, int toneHz, Stall stall = Stall())
        : rate_(rate), channels_(channels), toneHz_(toneHz), stall_(stall) {
        fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) thread_ = std::thread([this] { run(); });
    }
    ~PipeMicrophone() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    PipeMicrophone(const PipeMicrophone&) = delete;
    PipeMicrophone& operator=(const PipeMicrophone&) = delete;

    bool feeding() const { return fd_ >= 0; }

private:
    void run() {
        const auto began = std::chrono::steady_clock::now();
        int64_t written = 0;  // frames
        std::vector<float> chunk;
        while (!stop_) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            const bool stalled = stall_.atSeconds >= 0 && elapsed >= stall_.atSeconds &&
                                 elapsed < stall_.atSeconds + stall_.forSeconds;
            const bool catchingUp = stall_.atSeconds >= 0 && elapsed >= stall_.atSeconds + stall_.forSeconds &&
                                    elapsed < stall_.atSeconds + stall_.forSeconds + 1;
            const auto due = static_cast<int64_t>(elapsed * rate_);
            while (!stalled && written < due && !stop_) {
                const int64_t frames = std::min<int64_t>(due - written, rate_ / 100);
                chunk.resize(static_cast<size_t>(frames * channels_));
                for (int64_t f = 0; f < frames; ++f) {
                    const auto value = static_cast<float>(
                        0.5 * std::sin(2 * M_PI * toneHz_ * static_cast<double>(written + f) / rate_));
                    for (int c = 0; c < channels_; ++c) chunk[static_cast<size_t>(f * channels_ + c)] = value;
                }
                const auto bytes = static_cast<ssize_t>(chunk.size() * sizeof(float));
                const ssize_t n = ::write(fd_, chunk.data(), static_cast<size_t>(bytes));
                if (n == bytes) {
                    written += frames;
                } else if (n < 0 && errno == EAGAIN && catchingUp) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the burst waits for the reader
                } else {
                    // Nobody reads: what is due is lost, as it is to a live microphone. (A write
                    // of under PIPE_BUF bytes goes in whole or not at all.)
                    written = due;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int rate_;
    int channels_;
    int toneHz_;
    Stall stall_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace capturetest
