#pragma once
// Peak store of one track or of the master: raised by the render thread with compare-and-swap,
// taken by the meters with an exchange against 0.
#include <atomic>

namespace platform::audio {

class MeterSlot {
public:
    std::atomic<float> left{0.0f};
    std::atomic<float> right{0.0f};

    void raise(float l, float r) {
        raiseOne(left, l);
        raiseOne(right, r);
    }

private:
    static void raiseOne(std::atomic<float>& slot, float peak) {
        float current = slot.load(std::memory_order_relaxed);
        while (peak > current && !slot.compare_exchange_weak(current, peak, std::memory_order_relaxed)) {
        }
    }
};

// The largest |sample| of a buffer; NaN samples never win the comparison. Eight running peaks
// side by side rather than one: a single one chains every compare to the one before, which
// made this the slowest loop of a mixdown; the lanes have no chain and run on vectors.
inline float peakOf(const float* samples, long frames) {
    constexpr long kLanes = 8;
    float lanes[kLanes] = {};
    long i = 0;
    for (; i + kLanes <= frames; i += kLanes)
        for (long k = 0; k < kLanes; ++k) {
            const float a = samples[i + k] < 0 ? -samples[i + k] : samples[i + k];
            lanes[k] = a >= lanes[k] ? a : lanes[k];
        }
    float peak = 0.0f;
    for (; i < frames; ++i) {
        const float a = samples[i] < 0 ? -samples[i] : samples[i];
        if (a >= peak) peak = a;
    }
    for (const float a : lanes)
        if (a >= peak) peak = a;
    return peak;
}

}  // namespace platform::audio
