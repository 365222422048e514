/*
 * Computes each scrub value from an anchor instead of adding up moves, so rounding never
 * accumulates. press() must come first; drag() decides when the scrub starts, and it and release()
 * share scrubTo() for the value.
 */
#include "Tavlen/editor/inspector/fields/ScrubGesture.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

double ScrubMath::multiplier(bool option, bool shift) {
    if (option && shift) return 1;
    if (option) return 10;
    if (shift) return 0.1;
    return 1;
}

// From an anchor of 5, 7 points at 0.1 give 5.7, or 6 with no fraction digits. Clamping follows
// rounding, so a range end that is not a multiple of the step can still be reached.
double ScrubMath::value(double anchorValue, double anchorX, double x, double multiplier, const ScrubRange& range) {
    const double raw = anchorValue + multiplier * (x - anchorX);
    if (!std::isfinite(raw)) return range.minValue;
    const double step = std::pow(10.0, -range.fractionDigits);
    const double rounded = step * std::round(raw / step);  // halves away from zero
    return std::min(std::max(rounded, range.minValue), range.maxValue);
}

void ScrubGesture::press(double time, double x, double currentValue) {
    tracking_ = true;
    scrubbing_ = false;
    startValue_ = currentValue;
    reference_ = x;
    deadline_ = time + ScrubMath::holdDelay;
    multiplier_ = 1;
    lastApplied_ = currentValue;
}

ScrubGesture::Step ScrubGesture::drag(double time, double x, bool option, bool shift, const ScrubRange& range) {
    if (!tracking_) return {};
    if (!scrubbing_) {
        if (time < deadline_) {
            // The reference follows the pointer until the hold delay is over, so earlier movement
            // adds nothing to the distance.
            reference_ = x;
            return {};
        }
        if (std::fabs(x - reference_) < ScrubMath::threshold) return {};
        scrubbing_ = true;
        multiplier_ = ScrubMath::multiplier(option, shift);
        anchorValue_ = startValue_;
        // Anchored where the threshold was measured from, so the first step already covers those
        // points: 3 points at multiplier 1 change the value by 3.
        anchorX_ = reference_;
        Step step = scrubTo(x, option, shift, range);
        step.began = true;
        return step;
    }
    return scrubTo(x, option, shift, range);
}

ScrubGesture::Step ScrubGesture::scrubTo(double x, bool option, bool shift, const ScrubRange& range) {
    const double m = ScrubMath::multiplier(option, shift);
    // At 20, pressing Shift yields 20 again, and 10 more points give 21 rather than rescaling the
    // whole drag.
    if (m != multiplier_) {
        anchorValue_ = lastApplied_;
        anchorX_ = x;
        multiplier_ = m;
    }
    const double v = ScrubMath::value(anchorValue_, anchorX_, x, multiplier_, range);
    Step step;
    if (std::isfinite(v)) {
        lastApplied_ = v;
        step.value = v;
    }
    return step;
}

ScrubGesture::Outcome ScrubGesture::release(double x, bool option, bool shift, const ScrubRange& range, Step& step) {
    step = {};
    const bool scrubbed = tracking_ && scrubbing_;
    if (scrubbed) step = scrubTo(x, option, shift, range);
    // startValue_ is left alone here and in interrupt(), so the field can still restore it after a
    // cancelled scrub.
    tracking_ = scrubbing_ = false;
    return scrubbed ? Outcome::finished : Outcome::click;
}

ScrubGesture::Outcome ScrubGesture::interrupt() {
    const bool scrubbed = scrubbing_;
    tracking_ = scrubbing_ = false;
    return scrubbed ? Outcome::interruptedAfterScrub : Outcome::interruptedBeforeScrub;
}

}  // namespace tavlen
