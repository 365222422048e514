#pragma once
// Sound from the PulseAudio server (PipeWire's pulse server too): the computer's sound is the
// default sink's monitor, a microphone is any other source.
#include "platform/capture/CaptureSample.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::capture {

struct AudioSourceInfo {
    std::string name;         // the PulseAudio source name: what a device id holds
    std::string description;  // what the user reads
    int sampleRate = 0;       // the source's own rate and channels, 0 when the server gives none
    int channels = 0;
    bool operator==(const AudioSourceInfo&) const = default;
};

class PulseAudioCapture {
public:
    enum class Source { computerAudio, microphone };
    // Blocks of interleaved float sound stamped on the host clock (the time the first frame
    // of the block was heard); called on the capture's own thread.
    using Deliver = std::function<void(CaptureSample sample)>;
    // The stream ended by itself (the server went away, the source vanished).
    using Stopped = std::function<void(const std::string& error)>;

    // `deviceID` names the microphone's source; computer audio ignores it.
    PulseAudioCapture(Source source, std::string deviceID);
    ~PulseAudioCapture();  // stops
    PulseAudioCapture(const PulseAudioCapture&) = delete;
    PulseAudioCapture& operator=(const PulseAudioCapture&) = delete;

    // Returns once the source records; throws CaptureError (no server, no such source).
    void start(Deliver deliver, Stopped stopped);
    // Returns once nothing more will be delivered. With `soundUntilNs` (host clock), the sound
    // heard up to that instant is delivered first, for a few seconds at most, and none after it.
    void stop(std::optional<int64_t> soundUntilNs = std::nullopt);

    // The server's sources that are not monitors; throws CaptureError when no server answers.
    static std::vector<AudioSourceInfo> microphones();
    // The server's default source when it is not a monitor.
    static std::optional<std::string> defaultMicrophone();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::capture
