/*
 * Turns the in and out points asked for a still into a window that starts at 0 and keeps only
 * their distance, so 2 to 5 becomes 0 to 3. window returns a refusal as a value, and sourceWindow
 * turns that into a thrown error.
 */
#include "Tavlen/ai/clip/AIStillWindow.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"

#include <algorithm>
#include <cmath>

namespace tavlen::AIStillWindow {

std::variant<Window, Refusal> window(std::optional<double> sourceIn, std::optional<double> sourceOut, double defaultIn,
                                     double defaultOut, double imageLimit) {
    const double in = sourceIn.value_or(defaultIn), out = sourceOut.value_or(defaultOut);
    // Checked first because NaN would pass the test for a negative value.
    if (!std::isfinite(in)) return Refusal{"source_in", 0, std::nullopt, in};
    if (!std::isfinite(out)) return Refusal{"source_out", 0, std::nullopt, out};
    if (in < 0) return Refusal{"source_in", 0, std::nullopt, in};
    const double length = out - in;
    // The tolerances let 0.1 and the limit themselves through after rounding.
    if (length >= 0.099999999 && length <= imageLimit + 1e-9) return Window{0, std::clamp(length, 0.1, imageLimit)};
    // The accepted range is given relative to the in point: with in at 2 and a limit of 10, out
    // must lie from 2.1 to 12.
    return Refusal{"source_out", in + 0.1, in + imageLimit, out};
}

Window sourceWindow(std::optional<double> sourceIn, std::optional<double> sourceOut, double defaultIn, double defaultOut,
                    double imageLimit) {
    auto result = window(sourceIn, sourceOut, defaultIn, defaultOut, imageLimit);
    if (const Refusal* refusal = std::get_if<Refusal>(&result))
        throw invalidParameterError(refusal->parameter, refusal->minimum, refusal->maximum, refusal->requested);
    return std::get<Window>(result);
}

}  // namespace tavlen::AIStillWindow
