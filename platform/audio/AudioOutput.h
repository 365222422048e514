#pragma once
// Where the real-time mix goes: the sound device through PortAudio, or, when there is no
// device (CI, Xvfb, a container), a silent output that asks for blocks at the device's pace so
// that playback still advances.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace platform::audio {

class AudioOutput {
public:
    // Real-time callback: render `frames` deinterleaved frames at engine sample time
    // `sampleTime`; `hostNanos` is the monotonic clock when the block was asked for.
    using Render = std::function<void(std::int64_t sampleTime, std::uint64_t hostNanos, int frames, float* left, float* right)>;

    virtual ~AudioOutput() = default;
    // Starts asking for blocks; throws AudioOutputError when the device cannot be started.
    virtual void start(Render render) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual std::string name() const = 0;

    // The default sound device, or the silent output when none can be opened.
    static std::unique_ptr<AudioOutput> openDefault();
    static std::unique_ptr<AudioOutput> silent(int blockFrames = 512);
};

class AudioOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Monotonic nanoseconds, the host clock of the render cycles (real-time safe).
std::uint64_t hostClockNanos();

}  // namespace platform::audio
