#pragma once
// The original's sound in the compare window: a worker decodes the file from the position it
// was last sent to into a ring, and the sound output plays from that ring at the position the
// compare clock gives for each block, so the sound starts on the same host instant as the
// pictures and never runs ahead of or behind them. A file without sound (or no readable sound)
// stays silent. Main-thread calls.
#include "platform/audio/AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::audio {
class AudioRing;
}

namespace tavlen {

class CompareSound {
public:
    // None: the default sound device (silent when there is none).
    using MakeOutput = std::function<std::unique_ptr<platform::audio::AudioOutput>()>;

    CompareSound(std::filesystem::path file, MakeOutput makeOutput);
    ~CompareSound();
    CompareSound(const CompareSound&) = delete;
    CompareSound& operator=(const CompareSound&) = delete;

    // Silent from now; the next sound starts at `seconds` of the file.
    void prepare(double seconds);
    // Plays from `seconds` of the file as from the host instant `hostNanos` (the monotonic
    // clock); blocks asked for before that instant are silent.
    void play(double seconds, std::uint64_t hostNanos);
    void pause();

    bool isRunning() const { return output_ != nullptr; }
    // Frames of sound handed to the output since it started (for tests).
    std::int64_t playedFrames() const { return played_.load(std::memory_order_acquire); }
    // The host instant of the first block that carried sound after the last play().
    std::uint64_t firstSoundHostNanos() const { return firstSound_.load(std::memory_order_acquire); }

private:
    void render(std::uint64_t hostNanos, int frames, float* left, float* right);
    void work(std::stop_token stop);
    void restartAt(double seconds);

    std::filesystem::path file_;
    std::unique_ptr<platform::audio::AudioRing> ring_;
    std::unique_ptr<platform::audio::AudioOutput> output_;

    // The clock the render thread follows.
    std::atomic<bool> playing_{false};
    std::atomic<std::int64_t> startFrame_{0};
    std::atomic<std::uint64_t> startHost_{0};
    std::atomic<std::int64_t> played_{0};
    std::atomic<std::uint64_t> firstSound_{0};

    // Where the worker decodes from; a new generation moves it.
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::uint64_t generation_ = 0;
    double from_ = 0;
    // Main thread: what the ring holds from (prepared and nothing played since).
    double preparedAt_ = -1;

    std::jthread worker_;
};

}  // namespace tavlen
