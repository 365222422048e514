#include "platform/capture/pulse/SoundBlocker.h"

#include <algorithm>

namespace platform::capture::pulse {

namespace {

constexpr int64_t kNs = 1'000'000'000;

}  // namespace

SoundBlocker::SoundBlocker(int sampleRate, int channels, Emit emit)
    : sampleRate_(sampleRate), channels_(channels), blockFrames_(sampleRate / 100), emit_(std::move(emit)) {
    pending_.reserve(static_cast<size_t>(sampleRate_ * channels_ * 3));
}

// Whole seconds apart from the rest, so that a day of frames stays far inside 64 bits.
int64_t SoundBlocker::framesToNs(int64_t frames) const {
    return frames / sampleRate_ * kNs + frames % sampleRate_ * kNs / sampleRate_;
}

int64_t SoundBlocker::stampOf(int64_t frame) const { return *anchorNs_ + framesToNs(frame); }

int64_t SoundBlocker::firstFrameAt(int64_t hostNs) const {
    const int64_t since = hostNs - *anchorNs_;
    if (since <= 0) return 0;
    const int64_t rest = since % kNs * sampleRate_;
    return since / kNs * sampleRate_ + rest / kNs + (rest % kNs != 0 ? 1 : 0);
}

bool SoundBlocker::reachedEnd() const { return endNs_ && anchorNs_ && stampOf(delivered_) >= *endNs_; }

void SoundBlocker::add(const float* samples, int64_t frames, int64_t latestFirstFrameNs, int64_t readNs) {
    if (frames <= 0) return;
    const int64_t index = delivered_;
    // The latest time frame 0 can have been heard, by this chunk.
    const int64_t bound = latestFirstFrameNs - framesToNs(index);
    if (pendingStart_ > 0 && pendingStart_ * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_));
        pendingStart_ = 0;
    }
    pending_.insert(pending_.end(), samples, samples + frames * channels_);
    delivered_ += frames;
    if (!anchorNs_) {
        anchorNs_ = bound;
        firstReadNs_ = readNs;
        lastSettlingReadNs_ = readNs;
    } else {
        // A second of the clock, not of sound: a source's first hand-over may hold seconds, and
        // it comes in pieces whose bounds tighten until its last one.
        if (settling_ && readNs - *firstReadNs_ >= settlingNs) endSettling(readNs);
        if (settling_) lastSettlingReadNs_ = readNs;
        observe(readNs, bound);
    }
    if (settling_) return;
    emitDue(readNs);
}

void SoundBlocker::releaseUntil(int64_t nowNs) {
    if (!anchorNs_) return;
    if (settling_) {
        if (nowNs - *firstReadNs_ < settlingNs) return;
        endSettling(nowNs);
    }
    emitDue(nowNs);
}

void SoundBlocker::endSettling(int64_t nowNs) {
    settling_ = false;
    // Seconds handed over at once the moment the stream started, and nothing more all through
    // the first second: a source that renders ahead, whose first hand-over starts the recording.
    // A backlog followed by sound at the clock's pace has its bound told by the later reads.
    if (startNs_ && *firstReadNs_ >= *startNs_ && *firstReadNs_ - *startNs_ < driftNs &&
        lastSettlingReadNs_ - *firstReadNs_ <= handOverGapNs && *startNs_ - *anchorNs_ > driftNs) {
        aheadNs_ = *startNs_ - *anchorNs_;
        anchorNs_ = *startNs_;
    }
    window_.clear();
    windowFrom_ = nowNs;
}

// Whole blocks heard by `nowNs`; the rest waits for the clock (or the end).
void SoundBlocker::emitDue(int64_t nowNs) {
    while (pendingFrames() >= blockFrames_ && stampOf(delivered_ - pendingFrames() + blockFrames_) <= nowNs)
        emitBlock(blockFrames_);
}

void SoundBlocker::observe(int64_t readNs, int64_t reported) {
    // A source placed ahead of what it reports is judged by its reports moved that far.
    const int64_t bound = reported + (settling_ ? 0 : aheadNs_);
    const auto moveTo = [this, readNs](int64_t anchor) {
        anchorNs_ = anchor;
        window_.clear();
        windowFrom_ = readNs;
    };
    if (settling_) {
        anchorNs_ = std::min(*anchorNs_, bound);
        return;
    }
    if (resyncNext_) {
        resyncNext_ = false;
        if (bound > *anchorNs_) return moveTo(bound);
    }
    // More sound than the time since the anchor allows: the anchor lies too late.
    if (bound < *anchorNs_ - driftNs) return moveTo(bound);
    window_.emplace_back(readNs, bound);
    while (window_.front().first < readNs - windowNs) window_.pop_front();
    // Behind the clock all through a window (not only in a burst that catches up a stall): the
    // source lost that much sound.
    if (readNs - windowFrom_ < windowNs || window_.front().first > readNs - windowNs / 2) return;
    int64_t tightest = window_.front().second;
    for (const auto& [at, anchor] : window_) tightest = std::min(tightest, anchor);
    if (tightest > *anchorNs_ + driftNs) moveTo(tightest);
}

void SoundBlocker::gap(int64_t frames) {
    if (frames <= 0) return;

    settling_ = false;
    emitWhole();
    delivered_ += frames;
}

void SoundBlocker::flush() {
    settling_ = false;
    emitWhole();
}

void SoundBlocker::emitWhole() {
    while (pendingFrames() >= blockFrames_) emitBlock(blockFrames_);
    if (pendingFrames() > 0) emitBlock(pendingFrames());
}

void SoundBlocker::emitBlock(int64_t frames) {
    const int64_t first = delivered_ - pendingFrames();
    int64_t from = 0;
    int64_t to = frames;
    if (startNs_) from = std::clamp<int64_t>(firstFrameAt(*startNs_) - first, 0, frames);
    if (endNs_) to = std::clamp<int64_t>(firstFrameAt(*endNs_) - first, from, frames);
    const auto begin = pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_);
    CaptureSample sample;
    const bool kept = to > from;
    if (kept) {
        sample.presentationTimeNs = stampOf(first + from);
        sample.durationNs = stampOf(first + to) - sample.presentationTimeNs;
        CaptureSound sound;
        sound.sampleRate = sampleRate_;
        sound.channels = channels_;
        sound.samples.assign(begin + from * channels_, begin + to * channels_);
        sample.sound = std::move(sound);
    }
    pendingStart_ += static_cast<size_t>(frames * channels_);
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    }
    if (kept) emit_(std::move(sample));
}

}  // namespace platform::capture::pulse
