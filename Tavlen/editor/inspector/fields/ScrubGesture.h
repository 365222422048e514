#pragma once
// The drag-to-change gesture of a number field, without the widget: a press, then drags, then a
// release or an interruption. Movement in the first 0.175 s never counts; after that a scrub
// starts once the pointer is 3 points away sideways from where it was at that moment. Alt (or
// Ctrl) gives ten units per point, Shift a tenth, both together one; changing keys mid-drag
// re-anchors at the value reached so the number never jumps. Values are rounded to the field's
// fraction digits and kept inside its range. Times are seconds on any steady clock.
#include <optional>

namespace tavlen {

struct ScrubRange {
    double minValue = 0;
    double maxValue = 1;
    int fractionDigits = 0;
};

namespace ScrubMath {
inline constexpr double holdDelay = 0.175;
inline constexpr double threshold = 3;
// Value units per point of pointer travel.
double multiplier(bool option, bool shift);
// The value at `x` for a drag anchored at (anchorValue, anchorX); a raw value that is not finite
// gives the range's lower end.
double value(double anchorValue, double anchorX, double x, double multiplier, const ScrubRange& range);
}  // namespace ScrubMath

class ScrubGesture {
public:
    struct Step {
        bool began = false;            // the scrub started with this event
        std::optional<double> value;   // the value to apply (finite)
    };
    enum class Outcome { click, finished, interruptedBeforeScrub, interruptedAfterScrub };

    void press(double time, double x, double currentValue);
    Step drag(double time, double x, bool option, bool shift, const ScrubRange& range);
    // The release ends the gesture: a click when no scrub had started, else a finished scrub
    // whose last value is in `step`.
    Outcome release(double x, bool option, bool shift, const ScrubRange& range, Step& step);
    Outcome interrupt();

    bool isTracking() const { return tracking_; }
    bool isScrubbing() const { return scrubbing_; }
    double startValue() const { return startValue_; }

private:
    Step scrubTo(double x, bool option, bool shift, const ScrubRange& range);

    bool tracking_ = false;
    bool scrubbing_ = false;
    double startValue_ = 0;
    double reference_ = 0;
    double deadline_ = 0;
    double multiplier_ = 1;
    double lastApplied_ = 0;
    double anchorValue_ = 0;
    double anchorX_ = 0;
};

}  // namespace tavlen
