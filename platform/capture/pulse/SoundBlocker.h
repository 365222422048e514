#pragma once
// Cuts the sound a server hands over in chunks of any size into blocks of 10 ms, each stamped
// with the host time of its first frame. Stamps run on from block to block by the frame count,
// so that durations add up, and follow the measured time only where the sound itself says it
// jumped: a gap, an overflow, or a clock that stays away from the frame count for seconds.
//
// The measured time is a server's latency report, and a record stream's first reports can be
// off by a third of a second while the source settles its latency. So the first second of
// sound is held back, and its stamps come from the last report of that second.
#include "platform/capture/CaptureSample.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::capture::pulse {

class SoundBlocker {
public:
    using Emit = std::function<void(CaptureSample)>;
    // Farther than this from the frame count, the measured time is a disagreement...
    static constexpr int64_t disagreementNs = 40'000'000;
    // ...and after this much sound of it the frame count gives way.
    static constexpr int64_t patienceNs = 2'000'000'000;
    static constexpr int64_t settlingNs = 1'000'000'000;

    SoundBlocker(int sampleRate, int channels, Emit emit);

    int64_t blockFrames() const { return blockFrames_; }
    // `frames` interleaved frames whose first was heard at `firstFrameNs` (host clock).
    void add(const float* samples, int64_t frames, int64_t firstFrameNs);
    // `frames` frames were lost: what is held goes out, the next block starts that much later.
    void gap(int64_t frames);
    // The server dropped sound it could not hand over: the next chunk's measured time counts.
    void overflowed() { resyncNext_ = true; }
    // The end: everything held goes out, the last block possibly short.
    void flush();

private:
    int64_t framesToNs(int64_t frames) const;
    int64_t pendingFrames() const { return static_cast<int64_t>(pending_.size()) / channels_; }
    void emitBlock(int64_t frames);
    void emitWhole();
    void restartAt(int64_t firstFrameNs);

    int sampleRate_;
    int channels_;
    int64_t blockFrames_;
    Emit emit_;
    std::vector<float> pending_;
    int64_t pendingStartNs_ = 0;           // stamp of pending_'s first frame
    std::optional<int64_t> lastStampNs_;   // stamp of the last block handed on
    bool settling_ = true;
    bool resyncNext_ = false;
    int64_t disagreeingFrames_ = 0;        // sound heard while the measured time disagreed
};

}  // namespace platform::capture::pulse
