#pragma once
// Decodes a segment whose speed differs from 1 through libavfilter's atempo (overlap-add of
// waveform-similar fragments), so that the sound runs faster or slower at its own pitch; a
// tenth of what a phase vocoder costs per second of sound, which playback pays on every
// sped-up clip. One thread at a time; never on the real-time thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform::media {
class AudioSampleReader;
}

namespace platform::audio {

class AudioTimeStretchReader {
public:
    static constexpr std::int64_t kOutputFrames = 8192;

    // Nothing when the file cannot be opened or the stretcher cannot be made.
    static std::unique_ptr<AudioTimeStretchReader> open(const std::filesystem::path& url, double speed);
    ~AudioTimeStretchReader();

    int channels() const { return channels_; }
    double speed() const { return speed_; }
    // Up to `frames` output frames for the source time `at` onward; 0 at the end, outside the
    // file or on a decode error. With one channel only `left` is written.
    std::int64_t read(std::int64_t frames, float* left, float* right, double at);

private:
    AudioTimeStretchReader() = default;
    struct Graph;
    void seek(std::int64_t sourceFrame);
    bool feedOnce();
    // Moves what the graph has ready into the output queue; false when the graph failed.
    bool drain();
    std::int64_t available() const { return static_cast<std::int64_t>(outL_.size() - outStart_); }
    std::int64_t retrieve(std::int64_t frames, float* left, float* right);

    int channels_ = 2;
    double speed_ = 1;
    double duration_ = 0;
    std::unique_ptr<media::AudioSampleReader> file_;
    std::unique_ptr<Graph> graph_;
    std::int64_t nextSourceFrame_ = -1;
    double sourceRemainder_ = 0;
    bool inputEnded_ = false;
    std::vector<float> interleaved_;
    // Stretched frames not yet read, from outStart_ on.
    std::vector<float> outL_, outR_;
    std::size_t outStart_ = 0;
    std::int64_t fed_ = 0;  // frames given to the graph since it was made
};

}  // namespace platform::audio
