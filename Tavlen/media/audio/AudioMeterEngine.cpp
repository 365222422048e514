/*
 * Turns raw peaks into meter readings. reading() drains the key's slot, lets the level kept in
 * display_ fall by the time passed, and stores the result for the next call. Clip marks live apart
 * from both maps and last until clearClips().
 */
#include "Tavlen/media/audio/AudioMeterEngine.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

double AudioMeterEngine::level(double peak) {
    if (!std::isfinite(peak) || peak <= 0) return floorDB;
    // A peak of 1 gives 0 dB, 0.5 about -6, and 2 or more the ceiling.
    return std::min(std::max(20 * std::log10(peak), floorDB), ceilingDB);
}

void AudioMeterEngine::setSlots(Slots meterSlots) {
    std::lock_guard guard(lock_);
    slots_ = std::move(meterSlots);
}

void AudioMeterEngine::reset() {
    std::lock_guard guard(lock_);
    slots_.clear();
    display_.clear();
}

AudioMeterEngine::Reading AudioMeterEngine::reading(const MeterKey& key, double now) {
    std::lock_guard guard(lock_);
    float pL = 0, pR = 0;
    if (auto it = slots_.find(key); it != slots_.end() && it->second) {
        // The exchange reads and zeroes in one step, so a peak stored in between is not lost.
        // Without a slot the peaks stay 0 and the bars go on falling.
        pL = it->second->left.exchange(0.0f);
        pR = it->second->right.exchange(0.0f);
    }
    if (std::max(pL, pR) > 1.0f) clipped_.insert(key);
    const auto found = display_.find(key);
    const Display previous = found != display_.end() ? found->second : Display{};
    double elapsed = 0;
    // A first reading, or a clock that went backwards, counts as no time passed.
    if (previous.updated > 0 && now - previous.updated >= 0) elapsed = now - previous.updated;
    auto ballistics = [&](double shown, float peak) {
        // Rises are immediate, falls limited: shown at -6 dB, half a second later, a peak of -30
        // dB still shows -18.
        return std::max(level(peak), std::max(shown - fallPerSecond * elapsed, floorDB));
    };
    Display next;
    next.left = ballistics(previous.left, pL);
    next.right = ballistics(previous.right, pR);
    const double loudest = std::max(next.left, next.right);
    // A level that reaches the mark restarts its 1.5 seconds; a lower one leaves mark and deadline
    // alone until the deadline has passed.
    if (previous.hold <= loudest || previous.holdUntil < now) {
        next.hold = loudest;
        next.holdUntil = now + holdSeconds;
    } else {
        next.hold = previous.hold;
        next.holdUntil = previous.holdUntil;
    }
    next.updated = now;
    display_[key] = next;
    return {next.left, next.right, next.hold, clipped_.contains(key)};
}

bool AudioMeterEngine::isClipped(const MeterKey& key) const {
    std::lock_guard guard(lock_);
    return clipped_.contains(key);
}

void AudioMeterEngine::clearClips() {
    std::lock_guard guard(lock_);
    clipped_.clear();
}

void AudioMeterEngine::dropPendingPeaks() {
    std::lock_guard guard(lock_);
    for (auto& [key, slot] : slots_) {
        if (!slot) continue;
        slot->left.exchange(0.0f);
        slot->right.exchange(0.0f);
    }
}

}  // namespace tavlen
