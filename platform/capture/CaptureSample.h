#pragma once
// One sample of a capture session as a capture stream hands it on: a screen picture or a block
// of sound, stamped on the host clock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::capture {

// Nanoseconds of CLOCK_MONOTONIC: the one clock every stream of a session is stamped on, so the
// picture and both sounds meet at one time zero.
int64_t hostTimeNs();

// The status a screen stream attaches to a picture sample. Only complete and started carry a
// new picture; the others repeat or blank the last one.
enum class CaptureFrameStatus : int { complete = 0, idle = 1, blank = 2, suspended = 3, started = 4, stopped = 5 };

// A picture in 32-bit BGRA (alpha unused), rows `stride` bytes apart. The bytes are shared, not
// copied, on their way from the grabber to the encoder.
struct CapturePicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// Interleaved 32-bit float sound, `channels` values a frame.
struct CaptureSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    int64_t frameCount() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

struct CaptureSample {
    int64_t presentationTimeNs = 0;  // host clock
    int64_t durationNs = 0;          // 0 when unknown (screen frames)
    bool valid = true;               // a sample whose data never became ready is handed on invalid
    // The frame-status attachment of a screen sample; absent when the stream attached none.
    std::optional<int> frameStatus;
    std::optional<CapturePicture> picture;  // screen samples; absent when no picture came
    std::optional<CaptureSound> sound;      // computer-audio and microphone samples
};

// A screen sample that says nothing changed since the last picture.
inline CaptureSample idlePictureSample(int64_t timeNs) {
    CaptureSample sample;
    sample.presentationTimeNs = timeNs;
    sample.frameStatus = static_cast<int>(CaptureFrameStatus::idle);
    return sample;
}

// A screen sample with a new picture of `width` × `height`, its BGRA rows packed.
inline CaptureSample completePictureSample(int64_t timeNs, int width, int height,
                                           std::shared_ptr<std::vector<uint8_t>> bytes) {
    CaptureSample sample;
    sample.presentationTimeNs = timeNs;
    sample.frameStatus = static_cast<int>(CaptureFrameStatus::complete);
    sample.picture = CapturePicture{width, height, width * 4, std::move(bytes)};
    return sample;
}

// The pictures a grabber has handed on and the consumer still holds: a grabber takes no new
// picture while `depth` are in flight. Each token stands for one until it is let go.
class PicturesInFlight {
public:
    bool full(int depth) const { return count_->load() >= depth; }
    std::shared_ptr<void> token() {
        count_->fetch_add(1);
        return std::shared_ptr<void>(nullptr, [count = count_](void*) { count->fetch_sub(1); });
    }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace platform::capture
