/*
 * Supplies the application's capture stream with sound from PulseAudio. The maker returned here is
 * stored in the stream, which calls it at start once per wanted source, so building a stream
 * constructs no sound capture yet.
 */
#include "platform/capture/SystemCaptureStream.h"

namespace platform::capture {

namespace {

class PulseSoundCapture final : public SoundCapture {
public:
    PulseSoundCapture(PulseAudioCapture::Source source, const std::string& deviceID) : capture_(source, deviceID) {}
    void start(PulseAudioCapture::Deliver deliver, PulseAudioCapture::Stopped stopped) override {
        capture_.start(std::move(deliver), std::move(stopped));
    }
    void stop() override { capture_.stop(); }
    // Overrides the default, which ignores the time and stops at once; passing it on lets sound
    // heard up to that moment still be delivered.
    void stopAt(int64_t soundUntilNs) override { capture_.stop(soundUntilNs); }

private:
    PulseAudioCapture capture_;
};

}  // namespace

SoundCaptureMaker pulseAudioSoundCaptures() {
    return [](PulseAudioCapture::Source source, const std::string& deviceID) -> std::unique_ptr<SoundCapture> {
        return std::make_unique<PulseSoundCapture>(source, deviceID);
    };
}

std::unique_ptr<CaptureStream> makeSystemCaptureStream(const CaptureContentFilter& filter,
                                                       const CaptureStreamConfiguration& configuration,
                                                       CaptureStreamDelegate* delegate) {
    return std::make_unique<SystemCaptureStream>(filter, configuration, delegate, pulseAudioSoundCaptures());
}

}  // namespace platform::capture
