#pragma once
// The capture stream of this system: the X11 screen grabber for the picture (or, for a filter that
// carries the desktop portal's stream, PipeWire) and PulseAudio sources for the computer's sound
// and the microphone, each output's samples handed on, one at a time, on the queue its output was
// added with.
#include "platform/capture/CaptureStream.h"
#include "platform/capture/PulseAudioCapture.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>

namespace platform::capture {

class PipeWireScreenStream;
class X11ScreenCapture;

// One sound source as the stream drives it; PulseAudioCapture stands behind it in the
// application, tests put their own there.
class SoundCapture {
public:
    virtual ~SoundCapture() = default;
    virtual void start(PulseAudioCapture::Deliver deliver, PulseAudioCapture::Stopped stopped) = 0;
    virtual void stop() = 0;
    // Stops once the sound heard up to `soundUntilNs` (host clock) is delivered.
    virtual void stopAt(int64_t soundUntilNs) {
        (void)soundUntilNs;
        stop();
    }
};

using SoundCaptureMaker =
    std::function<std::unique_ptr<SoundCapture>(PulseAudioCapture::Source source, const std::string& deviceID)>;

// Sound captures from the PulseAudio server.
SoundCaptureMaker pulseAudioSoundCaptures();

class SystemCaptureStream final : public CaptureStream {
public:
    // Sound sources are made only for what the configuration asks (`capturesAudio`,
    // `captureMicrophone`). `displayName` empty: $DISPLAY. Throws CaptureError for a
    // configuration out of range.
    SystemCaptureStream(CaptureContentFilter filter, CaptureStreamConfiguration configuration,
                        CaptureStreamDelegate* delegate, SoundCaptureMaker makeSound, std::string displayName = {});
    ~SystemCaptureStream() override;  // stops

    void addOutput(CaptureOutputType type, CaptureStreamOutput& output, SampleQueue& queue) override;
    void startCapture() override;
    // Also waits until what was queued before has run on the outputs' queues, so the stream
    // may be destroyed afterwards (the queues must outlive the first stop).
    void stopCapture() override;
    void endCapture(int64_t stopHostTimeNs) override;

private:
    struct Route {
        CaptureStreamOutput* output = nullptr;
        SampleQueue* queue = nullptr;
    };

    void hand(CaptureOutputType type, CaptureSample sample, std::shared_ptr<void> inFlight);
    void sourceStopped(const std::string& error);
    void stop(std::optional<int64_t> endNs);

    CaptureStreamConfiguration configuration_;
    CaptureStreamDelegate* delegate_;
    SoundCaptureMaker makeSound_;
    std::unique_ptr<X11ScreenCapture> screen_;
    std::unique_ptr<PipeWireScreenStream> portalScreen_;  // instead of `screen_` for a portal stream
    std::unique_ptr<SoundCapture> audio_;
    std::unique_ptr<SoundCapture> microphone_;

    std::mutex mutex_;  // guards the routes and the flags
    std::array<Route, 3> routes_{};
    bool started_ = false;
    bool running_ = false;
    bool reportedStop_ = false;
    bool stopped_ = false;  // a second stop (the destructor's) has nothing left to wait for
    std::optional<int64_t> endNs_;  // nothing stamped from here on is queued
};

// The `CaptureStreamFactory` of the application.
std::unique_ptr<CaptureStream> makeSystemCaptureStream(const CaptureContentFilter& filter,
                                                       const CaptureStreamConfiguration& configuration,
                                                       CaptureStreamDelegate* delegate);

}  // namespace platform::capture
