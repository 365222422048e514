#include "platform/capture/ScreenCaptureEngine.h"

namespace platform::capture {

ScreenCaptureEngine::ScreenCaptureEngine(RecordingSampleSink& writer, platform::Uuid sessionID,
                                         CaptureStreamFactory makeStream)
    : sessionID(sessionID), writer_(writer), makeStream_(std::move(makeStream)) {}

ScreenCaptureEngine::~ScreenCaptureEngine() { stop(); }

void ScreenCaptureEngine::start(CaptureStreamConfiguration configuration,
                                const std::optional<std::string>& microphoneDeviceID,
                                const CaptureContentFilter& filter) {
    configuration.queueDepth = queueDepth;
    // The program's own sound belongs to the computer's sound of a recording.
    configuration.excludesCurrentProcessAudio = false;
    // A window is captured whole: a region is a rectangle of a display.
    if (filter.kind == CaptureContentFilter::Kind::window) configuration.sourceRect.reset();
    configuration.captureMicrophone = microphoneDeviceID.has_value();
    configuration.microphoneCaptureDeviceID = microphoneDeviceID.value_or(std::string());

    std::unique_ptr<CaptureStream> started;
    // A start that fails with the microphone tries again without it. The computer's sound is a
    // sound server's here, not the screen's: when that server cannot give it, the picture is
    // recorded without it (the finished file then says its sound is missing).
    for (;;) {
        try {
            started = makeStream(filter, configuration);
            break;
        } catch (const std::exception& error) {
            const auto* sound = dynamic_cast<const SoundCaptureError*>(&error);
            if (configuration.captureMicrophone && (!sound || sound->source() == CaptureOutputType::microphone)) {
                {
                    std::lock_guard lock(stateLock_);
                    if (!microphoneDegraded_) microphoneDegraded_ = error.what();
                }
                configuration.captureMicrophone = false;
                configuration.microphoneCaptureDeviceID.clear();
                continue;
            }
            if (sound && sound->source() == CaptureOutputType::audio && configuration.capturesAudio) {
                configuration.capturesAudio = false;
                continue;
            }
            throw;
        }
    }
    {
        std::lock_guard lock(stateLock_);
        startingStream_ = nullptr;
        if (!stopHostTime_) {
            stream_ = std::move(started);
            return;
        }
    }
    // Stopping was asked for while the stream started: it must not go on running unowned.
    try {
        started->stopCapture();
    } catch (...) {
    }
    queue_.sync([] {});
}

std::unique_ptr<CaptureStream> ScreenCaptureEngine::makeStream(const CaptureContentFilter& filter,
                                                               const CaptureStreamConfiguration& configuration) {
    std::unique_ptr<CaptureStream> stream = makeStream_ ? makeStream_(filter, configuration, this) : nullptr;
    if (!stream) throw CaptureError("The screen capture could not be set up.");
    stream->addOutput(CaptureOutputType::screen, *this, queue_);
    if (configuration.capturesAudio) stream->addOutput(CaptureOutputType::audio, *this, queue_);
    if (configuration.captureMicrophone) stream->addOutput(CaptureOutputType::microphone, *this, queue_);
    {
        std::lock_guard lock(stateLock_);
        startingStream_ = stream.get();
    }
    try {
        stream->startCapture();
    } catch (...) {
        std::lock_guard lock(stateLock_);
        startingStream_ = nullptr;
        throw;
    }
    return stream;
}

void ScreenCaptureEngine::stop() {
    std::unique_ptr<CaptureStream> running;
    std::unique_ptr<CaptureStream> stoppedByItself;
    int64_t stopTime = 0;
    {
        std::lock_guard lock(stateLock_);
        if (!stopHostTime_) stopHostTime_ = hostTimeNs();
        stopTime = *stopHostTime_;
        running = std::move(stream_);
        stoppedByItself = std::move(stoppedStream_);
    }
    // A failed stop has stopped delivering all the same. A running stream still hands on the
    // sound heard up to the stop, which a source may post a while later.
    try {
        if (running) running->endCapture(stopTime);
    } catch (...) {
    }
    try {
        if (stoppedByItself) stoppedByItself->stopCapture();
    } catch (...) {
    }
    // Tasks the stream queued may still refer to it: the queue runs dry before it goes.
    queue_.sync([] {});
    running.reset();
    stoppedByItself.reset();
}

std::optional<int64_t> ScreenCaptureEngine::stopHostTime() const {
    std::lock_guard lock(stateLock_);
    return stopHostTime_;
}

std::optional<std::string> ScreenCaptureEngine::microphoneDegraded() const {
    std::lock_guard lock(stateLock_);
    return microphoneDegraded_;
}

ScreenCaptureEngine::FrameStatus ScreenCaptureEngine::frameStatus(const CaptureSample& sample) {
    if (!sample.frameStatus) return FrameStatus::unknown;
    const int status = *sample.frameStatus;
    if (status == static_cast<int>(CaptureFrameStatus::complete) || status == static_cast<int>(CaptureFrameStatus::started))
        return FrameStatus::complete;
    return FrameStatus::idle;
}

void ScreenCaptureEngine::handleSample(const CaptureSample& sample, CaptureOutputType type) {
    const char* kind = nullptr;
    bool isIdle = false;
    switch (type) {
        case CaptureOutputType::microphone: kind = "microphone"; break;
        case CaptureOutputType::audio: kind = "audio"; break;
        case CaptureOutputType::screen:
            kind = "screen";
            isIdle = frameStatus(sample) == FrameStatus::idle || !sample.picture;
            break;
    }
    if (!kind) return;
    writer_.append(sample, kind, isIdle);
}

void ScreenCaptureEngine::handleStop(CaptureStream& stream, const std::string& error) {
    bool report = false;
    {
        std::lock_guard lock(stateLock_);
        if (stream_.get() == &stream) {
            stoppedStream_ = std::move(stream_);
            report = true;
        } else if (startingStream_ == &stream) {
            report = true;
        }
    }
    if (report && onStreamStopped) onStreamStopped(sessionID, error);
}

void ScreenCaptureEngine::stream(CaptureStream&, const CaptureSample& sample, CaptureOutputType type) {
    handleSample(sample, type);
}

void ScreenCaptureEngine::streamDidStop(CaptureStream& stream, const std::string& error) { handleStop(stream, error); }

bool resetScreenCapturePermissionIfNewBuild() { return false; }

}  // namespace platform::capture
