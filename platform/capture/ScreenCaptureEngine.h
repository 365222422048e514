#pragma once
// The capture engine of one recording session: it starts the capture stream of a display, a
// region or a window with its sound outputs, hands every sample to the recording's writer on
// one serial sample queue, and on stop waits until that queue has run dry.
#include "platform/capture/CaptureStream.h"
#include "platform/capture/RecordingSampleSink.h"
#include "platform/capture/SampleQueue.h"
#include "platform/system/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::capture {

class ScreenCaptureEngine final : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    static constexpr const char* queueLabel = "com.tavlen.screenrecording.samples";
    static constexpr int queueDepth = 8;

    // What a screen sample's frame-status attachment says.
    enum class FrameStatus { complete, idle, unknown };

    // The stream stopped by itself; called on a thread of the stream's.
    using StreamStopped = std::function<void(const platform::Uuid& sessionID, const std::string& error)>;

    ScreenCaptureEngine(RecordingSampleSink& writer, platform::Uuid sessionID, CaptureStreamFactory makeStream);
    ~ScreenCaptureEngine() override;  // stops
    ScreenCaptureEngine(const ScreenCaptureEngine&) = delete;
    ScreenCaptureEngine& operator=(const ScreenCaptureEngine&) = delete;

    // Set by the owner after creation, before `start`.
    StreamStopped onStreamStopped;
    const platform::Uuid sessionID;

    // Starts the stream set from `configuration` (the size, rate, pointer, region and computer
    // audio the request asks for) and the microphone's source, when one is chosen. When the
    // stream cannot start with the microphone, it is started without it and
    // `microphoneDegraded` keeps the first error. Throws CaptureError.
    void start(CaptureStreamConfiguration configuration, const std::optional<std::string>& microphoneDeviceID,
               const CaptureContentFilter& filter);
    // Records the first stop time, stops the stream and waits until every sample queued so far
    // has reached the writer. Never throws.
    void stop();

    // Host time (ns) at which stopping was first asked for.
    std::optional<int64_t> stopHostTime() const;
    // Why the stream had to start without the microphone.
    std::optional<std::string> microphoneDegraded() const;

    static FrameStatus frameStatus(const CaptureSample& sample);
    void handleSample(const CaptureSample& sample, CaptureOutputType type);
    void handleStop(CaptureStream& stream, const std::string& error);

    // CaptureStreamOutput, CaptureStreamDelegate
    void stream(CaptureStream& stream, const CaptureSample& sample, CaptureOutputType type) override;
    void streamDidStop(CaptureStream& stream, const std::string& error) override;

private:
    std::unique_ptr<CaptureStream> makeStream(const CaptureContentFilter& filter,
                                              const CaptureStreamConfiguration& configuration);

    RecordingSampleSink& writer_;
    CaptureStreamFactory makeStream_;
    SampleQueue queue_{queueLabel};
    mutable std::mutex stateLock_;
    // Declared after the queue: a stream hands samples to it, so it goes first.
    std::unique_ptr<CaptureStream> stream_;
    // A stream that stopped by itself: forgotten as the running one, but let go of only on a
    // thread of ours (its own thread reported the stop and cannot wait for itself).
    std::unique_ptr<CaptureStream> stoppedStream_;
    CaptureStream* startingStream_ = nullptr;
    std::optional<int64_t> stopHostTime_;
    std::optional<std::string> microphoneDegraded_;
};

// Linux has no per-application screen-capture permission that a new build would have to ask
// for again, so there is nothing to reset: answers false at once and runs nothing.
bool resetScreenCapturePermissionIfNewBuild();

}  // namespace platform::capture
