/*
 * Turns upscale choices into words and back, picks a tier and a longer use, and words the refusals
 * and the request summary. The words build on each other: height gives the number, toolWord adds
 * the "p", and displayWord changes only the largest target. The functions share no state and
 * report a missing answer as an empty optional or a given fallback. Number text goes through
 * std::to_chars, so the locale cannot change it.
 */
#include "Tavlen/ai/upscale/UpscaleValues.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tavlen {

int height(UpscaleTarget target) {
    switch (target) {
        case UpscaleTarget::p1080: return 1080;
        case UpscaleTarget::p1440: return 1440;
        case UpscaleTarget::p2160: return 2160;
    }
    // Reached only by a value outside the enumerators, which the switch lets through.
    return 1080;
}

std::string toolWord(UpscaleTarget target) { return std::to_string(height(target)) + "p"; }

std::string displayWord(UpscaleTarget target) { return target == UpscaleTarget::p2160 ? "4K" : toolWord(target); }

std::optional<UpscaleTarget> upscaleTargetFromToolWord(std::string_view word) {
    // Compares with toolWord itself, so both directions stay in step; "2160p" is accepted and "4K"
    // is not.
    for (UpscaleTarget t : {UpscaleTarget::p1080, UpscaleTarget::p1440, UpscaleTarget::p2160})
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
    return "clip";
}

bool UpscaleTier::lists(UpscaleTarget target) const {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

std::optional<UpscaleTier> preferredUpscaleTier(const std::vector<UpscaleTier>& tiers, UpscaleTarget target) {
    if (tiers.empty()) return std::nullopt;
    for (const UpscaleTier& tier : tiers)
        if (tier.id == "topaz-starlight" && tier.lists(target)) return tier;
    for (const UpscaleTier& tier : tiers)
        if (tier.lists(target)) return tier;
    // This last resort may not list the target, so a caller cannot take the returned tier as proof
    // that the target is offered.
    return tiers.front();
}

std::optional<UpscaleUse> longerUpscaleUse(const platform::Uuid& clipID, const std::vector<UpscaleUse>& uses) {
    const UpscaleUse* own = nullptr;
    const UpscaleUse* longest = nullptr;
    for (const UpscaleUse& use : uses) {
        if (use.clipID == clipID && !own) own = &use;
        // The strict comparison keeps the first of equally long uses.
        if (!longest || use.duration() > longest->duration()) longest = &use;
    }
    if (!longest || longest->clipID == clipID) return std::nullopt;
    // A clip with no use in the list counts as 0 s long, so a use above 0.001 s is then longer.
    const double ownDuration = own ? own->duration() : 0;
    // The margin absorbs rounding in the times: against an own use of 4 s, one of 4.0005 s gives
    // none and one of 6 s is returned.
    if (longest->duration() > ownDuration + 0.001) return *longest;
    return std::nullopt;
}

namespace {

// A limit written as a whole number, rounded down; a limit that is no whole number is written
// as it reads with one decimal.
std::string wholeRoundedDown(double value) {
    // A limit of 300.9 is written "300", so the message does not promise more than the limit.
    // Infinite, NaN and huge values skip the cast, which is undefined outside the 64-bit range,
    // and go to oneDecimal.
    const double down = std::floor(value);
    if (std::isfinite(down) && std::fabs(down) < 9.0e15) return std::to_string(static_cast<std::int64_t>(down));
    return oneDecimal(value);
}

// A frame rate as its shortest decimal text ("30", "29.97").
std::string shortestDecimal(double value) {
    std::array<char, 64> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end.ptr);
}

}  // namespace

std::string UpscaleRefusal::message() const {
    if (const auto* tooLong = std::get_if<TooLong>(&reason))
        return "Pellam upscales at most " + wholeRoundedDown(tooLong->limitSeconds) +
               " s at a time (handles included); split the clip and upscale the parts.";
    if (const auto* fast = std::get_if<FrameRateTooHigh>(&reason))
        return "Pellam upscales video up to " + shortestDecimal(fast->limitFPS) + " fps; this source is faster.";
    std::string words;
    // The two other reasons have returned above, so std::get finds its alternative here. Targets
    // p1080 and p2160 read "1080p, 4K".
    for (UpscaleTarget target : std::get<TargetNotOffered>(reason).targets) {
        if (!words.empty()) words += ", ";
        words += displayWord(target);
    }
    return "This model offers only " + words + ".";
}

MediaSizeValue upscaleOutputSize(const std::optional<PellamQuote>& quote, MediaSizeValue estimated) {
    if (!quote) return estimated;
    auto side = [&](const char* key) -> std::optional<double> {
        auto it = quote->plan.find(key);
        if (it == quote->plan.end()) return std::nullopt;
        const auto value = it->second.doubleValue();
        // The negated test also drops NaN.
        if (!value || !(*value > 0)) return std::nullopt;
        return value;
    };
    const auto width = side("output_width");
    const auto height = side("output_height");
    // Both sides come from the plan or neither does; a plan with only a width of 3840 gives the
    // whole estimate, not a mix of two shapes.
    if (width && height) return {*width, *height};
    return estimated;
}

std::string UpscaleRequest::summary() const {
    return tier.title + " · " + displayWord(target) + " · " + oneDecimal(range.end - range.start) + " s";
}

double roundedHalfAway(double value, int decimals) {
    // 0.125 at two decimals scales to 12.5, rounds to 13 and gives 0.13; -0.125 gives -0.13.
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
