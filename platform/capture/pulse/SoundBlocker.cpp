#include "platform/capture/pulse/SoundBlocker.h"

#include <algorithm>
#include <cstdlib>

namespace platform::capture::pulse {

SoundBlocker::SoundBlocker(int sampleRate, int channels, Emit emit)
    : sampleRate_(sampleRate), channels_(channels), blockFrames_(sampleRate / 100), emit_(std::move(emit)) {
    pending_.reserve(static_cast<size_t>(blockFrames_ * channels_ * 2));
}

int64_t SoundBlocker::framesToNs(int64_t frames) const { return frames * 1'000'000'000 / sampleRate_; }

void SoundBlocker::add(const float* samples, int64_t frames, int64_t firstFrameNs) {
    if (frames <= 0) return;
    const int64_t pendingFrames = static_cast<int64_t>(pending_.size()) / channels_;
    if (!lastStampNs_ && pendingFrames == 0) {
        pendingStartNs_ = firstFrameNs;
    } else {
        const int64_t expected = pendingStartNs_ + framesToNs(pendingFrames);
        if (std::llabs(firstFrameNs - expected) > resyncNs) {
            // The measured time went its own way: what is held goes out, the new chunk starts on
            // the measured time, never at or before the last stamp.
            if (pendingFrames > 0) emitBlock(pendingFrames);
            const int64_t floor = lastStampNs_ ? *lastStampNs_ + 1 : firstFrameNs;
            pendingStartNs_ = std::max(firstFrameNs, floor);
        }
    }
    pending_.insert(pending_.end(), samples, samples + frames * channels_);
    while (static_cast<int64_t>(pending_.size()) / channels_ >= blockFrames_) emitBlock(blockFrames_);
}

void SoundBlocker::gap(int64_t frames) {
    if (frames <= 0) return;
    const int64_t pendingFrames = static_cast<int64_t>(pending_.size()) / channels_;
    const int64_t next = pendingStartNs_ + framesToNs(pendingFrames + frames);
    if (pendingFrames > 0) emitBlock(pendingFrames);
    pendingStartNs_ = next;
}

void SoundBlocker::emitBlock(int64_t frames) {
    CaptureSample sample;
    sample.presentationTimeNs = pendingStartNs_;
    sample.durationNs = framesToNs(frames);
    CaptureSound sound;
    sound.sampleRate = sampleRate_;
    sound.channels = channels_;
    const auto count = static_cast<std::ptrdiff_t>(frames * channels_);
    sound.samples.assign(pending_.begin(), pending_.begin() + count);
    pending_.erase(pending_.begin(), pending_.begin() + count);
    sample.sound = std::move(sound);
    lastStampNs_ = pendingStartNs_;
    pendingStartNs_ += sample.durationNs;
    emit_(std::move(sample));
}

}  // namespace platform::capture::pulse
