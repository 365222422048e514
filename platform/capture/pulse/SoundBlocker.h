#pragma once
// Cuts the sound a server hands over in chunks of any size into blocks of 10 ms, each stamped
// with the host time of its first frame. Stamps run on from block to block by the frame count,
// so that durations add up; they follow the measured time again only when it strays further
// than a chunk's jitter (a gap, a clock that drifts).
#include "platform/capture/CaptureSample.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::capture::pulse {

class SoundBlocker {
public:
    using Emit = std::function<void(CaptureSample)>;
    static constexpr int64_t resyncNs = 40'000'000;

    SoundBlocker(int sampleRate, int channels, Emit emit);

    int64_t blockFrames() const { return blockFrames_; }
    // `frames` interleaved frames whose first was heard at `firstFrameNs` (host clock).
    void add(const float* samples, int64_t frames, int64_t firstFrameNs);
    // `frames` frames were lost: what is held goes out as a short block, the next one starts later.
    void gap(int64_t frames);

private:
    int64_t framesToNs(int64_t frames) const;
    void emitBlock(int64_t frames);

    int sampleRate_;
    int channels_;
    int64_t blockFrames_;
    Emit emit_;
    std::vector<float> pending_;
    int64_t pendingStartNs_ = 0;            // stamp of pending_'s first frame
    std::optional<int64_t> lastStampNs_;    // stamp of the last block handed on
};

}  // namespace platform::capture::pulse
