#include "platform/capture/pulse/SoundBlocker.h"

#include <algorithm>
#include <cstdlib>

namespace platform::capture::pulse {

SoundBlocker::SoundBlocker(int sampleRate, int channels, Emit emit)
    : sampleRate_(sampleRate), channels_(channels), blockFrames_(sampleRate / 100), emit_(std::move(emit)) {
    pending_.reserve(static_cast<size_t>(sampleRate_ * channels_ * 2));
}

int64_t SoundBlocker::framesToNs(int64_t frames) const { return frames * 1'000'000'000 / sampleRate_; }

void SoundBlocker::add(const float* samples, int64_t frames, int64_t firstFrameNs) {
    if (frames <= 0) return;
    if (settling_) {
        // Held back: the latest report places everything held so far.
        if (pending_.empty() && !lastStampNs_) pendingStartNs_ = firstFrameNs;
        else pendingStartNs_ = firstFrameNs - framesToNs(pendingFrames());
        if (lastStampNs_) pendingStartNs_ = std::max(pendingStartNs_, *lastStampNs_ + 1);
        pending_.insert(pending_.end(), samples, samples + frames * channels_);
        if (framesToNs(pendingFrames()) < settlingNs) return;
        settling_ = false;
        while (pendingFrames() >= blockFrames_) emitBlock(blockFrames_);
        return;
    }
    const int64_t expected = pendingStartNs_ + framesToNs(pendingFrames());
    if (resyncNext_) {
        resyncNext_ = false;
        restartAt(firstFrameNs);
    } else if (std::llabs(firstFrameNs - expected) > disagreementNs) {
        disagreeingFrames_ += frames;
        if (framesToNs(disagreeingFrames_) >= patienceNs) restartAt(firstFrameNs);
    } else {
        disagreeingFrames_ = 0;
    }
    pending_.insert(pending_.end(), samples, samples + frames * channels_);
    while (pendingFrames() >= blockFrames_) emitBlock(blockFrames_);
}

void SoundBlocker::restartAt(int64_t firstFrameNs) {
    // What is held goes out where it belongs; the next chunk starts on the measured time, never
    // at or before the last stamp.
    emitWhole();
    disagreeingFrames_ = 0;
    pendingStartNs_ = lastStampNs_ ? std::max(firstFrameNs, *lastStampNs_ + 1) : firstFrameNs;
}

void SoundBlocker::gap(int64_t frames) {
    if (frames <= 0) return;
    const int64_t next = pendingStartNs_ + framesToNs(pendingFrames() + frames);
    settling_ = false;
    emitWhole();
    pendingStartNs_ = next;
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
