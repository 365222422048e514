#pragma once
// Cuts the sound a server hands over in chunks of any size into blocks of 10 ms and stamps each
// with the host time of its first frame. The stamps come from the frames delivered since the
// first one, anchored once to the clock: a source that hands over seconds at once, or catches up
// in one burst after a stall, keeps every frame in its place. The clock moves the anchor only
// past a set drift: when the frames delivered run ahead of the time that has passed (a hard
// bound: nothing can be heard after it was read) or stay behind it over a whole window of sound
// (frames the source lost).
//
// What the clock says of a chunk is its latest possible time: the moment it was read, less the
// sound read with it and still unread. A reader that wakes late only loosens that bound, so the
// anchor is the tightest bound seen over the first second, whose sound is held back until then.
//
// Some sources render ahead of the clock and hand over seconds the moment a stream starts (a
// sine source, a sink's monitor at a long latency): what they report says it was heard before,
// but nothing reads it sooner. Such a first hand-over, read at the start with nothing later in
// the first second to show it older, is the recording's first seconds, and the source's later
// sound is placed that far ahead of what it reports. Sound ahead of the clock is held back until
// the clock reaches it (releaseUntil), so a recording cut off at any moment has its sound up to
// that moment and none after.
//
// Sound heard before the start or from the end on is no part of the recording and is left out.
#include "platform/capture/CaptureSample.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform::capture::pulse {

class SoundBlocker {
public:
    using Emit = std::function<void(CaptureSample)>;
    // How far the frame count may run from the clock before the clock moves the anchor...
    static constexpr int64_t driftNs = 200'000'000;
    // ...and over how long a time it must stay behind for that: longer than the blocks any
    // source hands over (a sine source posts two seconds at a time). Chunks read in one burst
    // count as one moment of it, however much sound they hold.
    static constexpr int64_t windowNs = 3'000'000'000;
    static constexpr int64_t settlingNs = 1'000'000'000;
    // Chunks read no further apart than this are one hand-over of the source's.
    static constexpr int64_t handOverGapNs = 50'000'000;

    SoundBlocker(int sampleRate, int channels, Emit emit);

    int64_t blockFrames() const { return blockFrames_; }
    // Sound heard before `hostNs` is left out.
    void startAt(int64_t hostNs) { startNs_ = hostNs; }
    // Sound heard from `hostNs` on is left out.
    void endAt(int64_t hostNs) { endNs_ = hostNs; }
    // The sound delivered reaches the end set by endAt().
    bool reachedEnd() const;
    // `frames` interleaved frames read at `readNs`; the first of them was heard at
    // `latestFirstFrameNs` at the latest (host clock).
    void add(const float* samples, int64_t frames, int64_t latestFirstFrameNs, int64_t readNs);
    // The clock reads `nowNs`: the sound that lies before it goes out.
    void releaseUntil(int64_t nowNs);
    // `frames` frames were lost: the next chunk's frames come that much later.
    void gap(int64_t frames);
    // The server dropped sound it could not hand over: the next chunk's time counts.
    void overflowed() { resyncNext_ = true; }
    // The end: everything held goes out, the last block possibly short.
    void flush();

private:
    int64_t framesToNs(int64_t frames) const;
    int64_t stampOf(int64_t frame) const;   // host time of frame `frame` (counted from the first)
    int64_t firstFrameAt(int64_t hostNs) const;  // the first frame heard at `hostNs` or later
    int64_t pendingFrames() const { return static_cast<int64_t>(pending_.size() - pendingStart_) / channels_; }
    void observe(int64_t readNs, int64_t anchorBound);
    void endSettling(int64_t nowNs);
    void emitDue(int64_t nowNs);
    void emitBlock(int64_t frames);
    void emitWhole();

    int sampleRate_;
    int channels_;
    int64_t blockFrames_;
    Emit emit_;
    std::optional<int64_t> anchorNs_;  // host time of frame 0
    std::optional<int64_t> firstReadNs_;
    int64_t delivered_ = 0;            // frames since frame 0, lost ones included
    std::vector<float> pending_;       // from pendingStart_: the frames [delivered_ - pendingFrames(), delivered_)
    size_t pendingStart_ = 0;
    bool settling_ = true;
    bool resyncNext_ = false;
    // How far ahead of what it reports a source that renders ahead is placed.
    int64_t aheadNs_ = 0;
    int64_t lastSettlingReadNs_ = 0;  // the last read of the first second
    // The anchors the clock allows (read at, latest anchor) over the last window of time.
    std::deque<std::pair<int64_t, int64_t>> window_;
    int64_t windowFrom_ = 0;  // when the window began (the last anchor change)
    std::optional<int64_t> startNs_;
    std::optional<int64_t> endNs_;
};

}  // namespace platform::capture::pulse
