#pragma once
// Whole notches of a wheel from the eighths of a degree its events carry: a fine-grained wheel
// sends parts of a notch, which add up until they make one; a turn the other way starts afresh.

namespace tavlen {

class WheelNotches {
public:
    // The whole notches `delta` completes (up positive).
    int take(int delta) {
        if ((remainder_ < 0) != (delta < 0)) remainder_ = 0;
        remainder_ += delta;
        const int notches = remainder_ / 120;
        remainder_ -= notches * 120;
        return notches;
    }
    void reset() { remainder_ = 0; }

private:
    int remainder_ = 0;
};

}  // namespace tavlen
