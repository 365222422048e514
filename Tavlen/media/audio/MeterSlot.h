#pragma once
// The peak store of one track or of the master, shared with the render thread: raised by
// compare-and-swap there, taken and cleared by one exchange per channel here. The engine's
// own slot type has this shape; the meters need nothing more of it.

#include <atomic>

namespace tavlen {

struct MeterSlot {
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

}  // namespace tavlen
