/*
 * Turns upscale targets and range choices into the tool's words and back, picks the output size to
 * show, and formats lengths for the summary. The functions keep no state.
 */
#include "Tavlen/cloud/upscale/UpscaleValues.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tavlen {

std::string toolWord(UpscaleTarget target) { return std::to_string(rawValue(target)) + "p"; }

std::optional<UpscaleTarget> upscaleTargetFromToolWord(std::string_view word) {
    // Matching against the words written by toolWord keeps both directions in step: for a raw
    // value of 1440, "1440p" matches, while "1440" and "1440P" give none.
    for (UpscaleTarget t : allUpscaleTargets)
        if (word == toolWord(t)) return t;
    return std::nullopt;
}

std::optional<UpscaleRangeChoice> upscaleRangeChoiceFromToolWord(std::string_view word) {
    if (word == "clip") return UpscaleRangeChoice::thisClip;
    if (word == "longest") return UpscaleRangeChoice::longestUse;
    if (word == "file") return UpscaleRangeChoice::wholeFile;
    return std::nullopt;
}

std::string toolWord(UpscaleRangeChoice choice) {
    switch (choice) {
        case UpscaleRangeChoice::thisClip: return "clip";
        case UpscaleRangeChoice::longestUse: return "longest";
        case UpscaleRangeChoice::wholeFile: return "file";
    }
    // Reached only by a value outside the three enumerators.
    return "clip";
}

MediaSizeValue upscaleOutputSize(const std::optional<PellamQuote>& quote, MediaSizeValue estimated) {
    if (!quote) return estimated;
    auto side = [&](const char* key) -> std::optional<double> {
        auto it = quote->plan.find(key);
        if (it == quote->plan.end()) return std::nullopt;
        const auto value = it->second.doubleValue();
        // A side past what a double holds says nothing of the size: the estimate stands.
        if (!value || !(std::isfinite(*value) && *value > 0)) return std::nullopt;
        return value;
    };
    const auto width = side("output_width");
    const auto height = side("output_height");
    // One usable side is not enough: a quoted width is never paired with an estimated height.
    if (width && height) return {*width, *height};
    return estimated;
}

std::string upscaleSummary(const UpscaleRequest& request) {
    return request.tier.title + " · " + label(request.target) + " · " +
           oneDecimal(request.range.end - request.range.start) + " s";
}

// With one decimal, 2.25 scales to 22.5, rounds to 23 and gives 2.3; -2.25 gives -2.3.
double roundedHalfAway(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return value;
    return std::round(scaled) / scale;
}

std::string oneDecimal(double value) {
    // The largest double has 309 digits before the point, so sign, point and one decimal still fit
    // and the conversion cannot run out of room.
    std::array<char, 400> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    return std::string(buffer.data(), end.ptr);
}

}  // namespace tavlen
