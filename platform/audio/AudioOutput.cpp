/*
 * Drives a Render callback in one of two ways: through a PortAudio stream, or from a thread that
 * keeps time with the monotonic clock and renders into scratch buffers. openDefault() takes the
 * device when PortAudio is up, the default output has at least two channels and the stream opens;
 * otherwise it returns the silent output. Both pass a sample time that restarts at 0 on start()
 * and grows by the frames rendered. The callback and that counter are set before rendering begins
 * and then belong to the rendering thread.
 */
#include "platform/audio/AudioOutput.h"

#include "platform/audio/AudioFormat.h"
#include "platform/system/Deadline.h"

#include <portaudio.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace platform::audio {

std::uint64_t hostClockNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

namespace {

// Asks for a block every blockFrames / 48000 s on a thread of its own, writing nowhere.
class SilentOutput final : public AudioOutput {
public:
    explicit SilentOutput(int blockFrames) : block_(blockFrames), left_(blockFrames), right_(blockFrames) {}
    ~SilentOutput() override { stop(); }

    void start(Render render) override {
        // Starting again while running is ignored, and the new callback is dropped.
        if (running_.load()) return;
        render_ = std::move(render);
        sampleTime_ = 0;  // a started output counts its samples from 0, as the engine's clock expects
        // Set before the thread exists; otherwise the loop could read false and leave at once.
        running_.store(true);
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "AudioSilentOut");
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            // For 512 frames this is 1e9 * 512 / 48000, cut to 10666666 ns.
            const std::chrono::nanoseconds period(static_cast<long long>(1e9 * block_ / kEngineRate));
            while (running_.load(std::memory_order_acquire)) {
                render_(sampleTime_, hostClockNanos(), block_, left_.data(), right_.data());
                sampleTime_ += block_;
                // The deadline follows from the previous one, not from the current time, so the
                // time spent in render_ does not lengthen the period.
                next = platform::later(next, period);
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
        });
    }
    void stop() override {
        // The loop sees the flag only after its sleep, so the join can take about one block. Once
        // it returns, render_ is no longer called.
        running_.store(false);
        if (thread_.joinable()) thread_.join();
    }
    bool isRunning() const override { return running_.load(); }
    std::string name() const override { return "silent"; }

private:
    int block_;
    std::vector<float> left_, right_;
    Render render_;
    std::atomic<bool> running_{false};
    std::int64_t sampleTime_ = 0;
    std::thread thread_;
};

// PortAudio is initialised once per process and left up until exit.
bool portAudioReady() {
    // A local static is initialised once even with concurrent callers, and a failure is remembered
    // too.
    static const bool ready = Pa_Initialize() == paNoError;
    return ready;
}

class PortAudioOutput final : public AudioOutput {
public:
    explicit PortAudioOutput(PaDeviceIndex device) : device_(device) {}
    ~PortAudioOutput() override {
        stop();
        if (stream_) Pa_CloseStream(stream_);
    }

    bool open() {
        PaStreamParameters out{};
        out.device = device_;
        out.channelCount = 2;
        // Non-interleaved output makes PortAudio pass an array of channel pointers, which
        // callback() relies on.
        out.sampleFormat = paFloat32 | paNonInterleaved;
        out.suggestedLatency = Pa_GetDeviceInfo(device_)->defaultLowOutputLatency;
        // The stream keeps `this` as its user data, so the object must stay at its address while
        // the stream is open.
        return Pa_OpenStream(&stream_, nullptr, &out, kEngineRate, 512, paNoFlag, &PortAudioOutput::callback, this) ==
               paNoError;
    }

    void start(Render render) override {
        if (isRunning()) return;
        // Set before the stream starts, because the callback may run before Pa_StartStream
        // returns.
        render_ = std::move(render);
        sampleTime_ = 0;
        const PaError e = Pa_StartStream(stream_);
        if (e != paNoError) throw AudioOutputError(std::string("The sound output could not start: ") + Pa_GetErrorText(e));
    }
    void stop() override {
        // Pa_StopStream waits for the pending buffers, so the callback has finished when it
        // returns.
        if (stream_ && Pa_IsStreamActive(stream_) == 1) Pa_StopStream(stream_);
    }
    bool isRunning() const override { return stream_ && Pa_IsStreamActive(stream_) == 1; }
    std::string name() const override { return Pa_GetDeviceInfo(device_)->name; }

private:
    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioOutput*>(user);
        float** channels = static_cast<float**>(output);
        self->render_(self->sampleTime_, hostClockNanos(), static_cast<int>(frames), channels[0], channels[1]);
        self->sampleTime_ += static_cast<std::int64_t>(frames);
        return paContinue;
    }

    PaDeviceIndex device_;
    PaStream* stream_ = nullptr;
    Render render_;
    std::int64_t sampleTime_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::silent(int blockFrames) { return std::make_unique<SilentOutput>(blockFrames); }

std::unique_ptr<AudioOutput> AudioOutput::openDefault() {
    if (portAudioReady()) {
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        if (device != paNoDevice && Pa_GetDeviceInfo(device) && Pa_GetDeviceInfo(device)->maxOutputChannels >= 2) {
            auto out = std::make_unique<PortAudioOutput>(device);
            if (out->open()) return out;
        }
    }
    return silent();
}

}  // namespace platform::audio
