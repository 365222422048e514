/*
 * Turns the reason held in a refusal into text: a full English sentence from message() and a short
 * localized one from label(). Both test the variant's alternatives in turn and print numeric
 * limits through wholeText without their fraction, so a limit of 29.97 fps reads as 29.
 */
#include "Tavlen/cloud/upscale/UpscaleRefusal.h"

#include "model/project/Localized.h"

#include <cmath>
#include <cstdint>

namespace tavlen {

namespace {

// A limit's whole part as decimal text. A limit past what 64 bits hold (no catalogue sends one)
// is written as the largest such number rather than overflowing.
std::string wholeText(double whole) {
    // NaN fails both comparisons below, and casting it to an integer is undefined, so it has to
    // leave first.
    if (std::isnan(whole)) return "0";
    if (whole >= 9.2e18) return std::to_string(INT64_MAX);
    if (whole <= -9.2e18) return std::to_string(INT64_MIN);
    return std::to_string(static_cast<std::int64_t>(whole));
}

// Names each target by its short side, so p2160 reads "2160p" here and not "4K": {p1080, p2160}
// gives "1080p, 2160p".
std::string targetList(const std::vector<UpscaleTarget>& targets) {
    std::string out;
    for (UpscaleTarget target : targets) {
        if (!out.empty()) out += ", ";
        out += std::to_string(rawValue(target)) + "p";
    }
    return out;
}

// `format` with its first `placeholder` replaced by `value`.
std::string filled(std::string format, std::string_view placeholder, const std::string& value) {
    if (const auto at = format.find(placeholder); at != std::string::npos) format.replace(at, placeholder.size(), value);
    return format;
}

}  // namespace

std::string UpscaleRefusal::message() const {
    if (const auto* tooLong = std::get_if<TooLong>(&reason))
        return "Pellam upscales at most " + wholeText(std::floor(tooLong->maxSourceSeconds)) +
               " s at a time (handles included); split the clip and upscale the parts.";
    if (const auto* fast = std::get_if<FrameRateTooHigh>(&reason))
        return "Pellam upscales video up to " + wholeText(std::trunc(fast->maxSourceFPS)) +
               " fps; this source is faster.";
    // std::get throws for any other alternative, so a new reason needs its own branch above.
    return "This model offers only " + targetList(std::get<TargetNotOffered>(reason).targets) + ".";
}

std::string UpscaleRefusal::label() const {
    if (const auto* tooLong = std::get_if<TooLong>(&reason))
        return localizedFormat("At most %@ s at a time: split the clip first",
                               wholeText(std::floor(tooLong->maxSourceSeconds)));
    // The number is already text, so it replaces "%d" directly; a translation without that
    // placeholder is shown unchanged.
    if (const auto* fast = std::get_if<FrameRateTooHigh>(&reason))
        return filled(localized("Up to %d fps only"), "%d", wholeText(std::trunc(fast->maxSourceFPS)));
    return localized("Not offered at this resolution");
}

}  // namespace tavlen
