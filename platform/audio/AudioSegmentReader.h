#pragma once
// Decodes one segment's source file into 48 kHz float frames (one or two channels). Reads run
// on from the last one while the asked times follow on; any jump seeks. Speeds other than 1
// go through the time stretch. One thread at a time; never on the real-time thread.
#include "platform/audio/AudioTimeStretchReader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform::media {
class AudioSampleReader;
}

namespace platform::audio {

class AudioSegmentReader {
public:
    static constexpr std::int64_t kMaxFrames = 32768;

    // Nothing when any step fails (the error is dropped: the segment then has no sound).
    static std::unique_ptr<AudioSegmentReader> open(const std::filesystem::path& url, double speed);
    ~AudioSegmentReader();

    int channels() const { return channels_; }
    double speed() const { return speed_; }
    bool stretches() const { return stretch_ != nullptr; }
    // Up to `frames` frames from source time `at` on into the buffers (`right` only with two
    // channels); 0 at the end, outside the file or on any decode error.
    std::int64_t read(std::int64_t frames, float* left, float* right, double at);

private:
    AudioSegmentReader() = default;

    int channels_ = 2;
    double speed_ = 1;
    double duration_ = 0;
    std::unique_ptr<media::AudioSampleReader> file_;
    std::unique_ptr<AudioTimeStretchReader> stretch_;
    std::int64_t nextOutputFrame_ = -1;
    std::vector<float> interleaved_;
};

}  // namespace platform::audio
