/*
 * Bounds, stores and hashes a text's animation settings. The rawValue names are the stored form of
 * the enums, and the fromRaw functions search those same names, so writing and reading share one
 * table. fromJson does not apply the ranges; that is left to normalize.
 */
#include "Tavlen/editor/timeline/TextAnimation.h"

#include "Tavlen/editor/timeline/Limit.h"

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

std::string_view rawValue(TextAnimationKind k) {
    switch (k) {
        case TextAnimationKind::none: return "none";
        case TextAnimationKind::fade: return "fade";
        case TextAnimationKind::rise: return "rise";
        case TextAnimationKind::pop: return "pop";
        case TextAnimationKind::typewriter: return "typewriter";
        case TextAnimationKind::cascade: return "cascade";
        case TextAnimationKind::blur: return "blur";
        case TextAnimationKind::focus: return "focus";
        case TextAnimationKind::wipe: return "wipe";
        case TextAnimationKind::strokeDraw: return "strokeDraw";
    }
    // Reached just for a value outside the enumerators, which is then stored as no animation.
    return "none";
}

std::string_view rawValue(TextEmphasisKind k) {
    switch (k) {
        case TextEmphasisKind::none: return "none";
        case TextEmphasisKind::breathe: return "breathe";
    }
    return "none";
}

// Durations are held to 0.1 to 5, so an entrance or exit never shrinks to zero length. Intensity
// and starting opacity are fractions from 0 to 1.
void TextAnimation::normalize() {
    entranceDuration = limit(entranceDuration, 0.1, 5);
    exitDuration = limit(exitDuration, 0.1, 5);
    intensity = limit(intensity, 0, 1);
    focusStartOpacity = limit(focusStartOpacity, 0, 1);
}

json::Json TextAnimation::toJson() const {
    json::Json j = json::Json::object();
    j["entrance"] = std::string(rawValue(entrance));
    j["exit"] = std::string(rawValue(exit));
    j["entranceDuration"] = json::finite(entranceDuration, "entranceDuration");
    j["exitDuration"] = json::finite(exitDuration, "exitDuration");
    j["emphasis"] = std::string(rawValue(emphasis));
    j["intensity"] = json::finite(intensity, "intensity");
    j["focusStartOpacity"] = json::finite(focusStartOpacity, "focusStartOpacity");
    return j;
}

TextAnimation TextAnimation::fromJson(const json::Json& j) {
    json::requireObject(j, "a text animation");
    // The fallbacks below are written out here, so a change to the member defaults does not alter
    // how a record with missing keys is read.
    TextAnimation a;
    a.entrance = json::enumOr(j, "entrance", TextAnimationKind::none);
    a.exit = json::enumOr(j, "exit", TextAnimationKind::none);
    a.entranceDuration = json::finiteOr(j, "entranceDuration", 0.6);
    a.exitDuration = json::finiteOr(j, "exitDuration", 0.6);
    a.emphasis = json::enumOr(j, "emphasis", TextEmphasisKind::none);
    a.intensity = json::finiteOr(j, "intensity", 0.6);
    a.focusStartOpacity = json::finiteOr(j, "focusStartOpacity", 0.35);
    return a;
}

}  // namespace tavlen

template <>
std::optional<tavlen::TextAnimationKind> tavlen::json::fromRaw<tavlen::TextAnimationKind>(
    std::string_view raw) {
    // A new kind must be in this list and in rawValue, or its stored name will not be found again.
    for (auto k : kAllTextAnimationKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

template <>
std::optional<tavlen::TextEmphasisKind> tavlen::json::fromRaw<tavlen::TextEmphasisKind>(
    std::string_view raw) {
    for (auto k : kAllTextEmphasisKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::size_t std::hash<tavlen::TextAnimation>::operator()(const tavlen::TextAnimation& a) const noexcept {
    using tavlen::hashCombine;
    // Turns -0.0 into 0.0. The two compare equal, so they must feed the same value into the hash;
    // other values, NaN included, pass through.
    auto plain = [](double d) { return d == 0 ? 0.0 : d; };
    std::size_t h = 0;
    hashCombine(h, tavlen::rawValue(a.entrance));
    hashCombine(h, tavlen::rawValue(a.exit));
    hashCombine(h, plain(a.entranceDuration));
    hashCombine(h, plain(a.exitDuration));
    hashCombine(h, tavlen::rawValue(a.emphasis));
    hashCombine(h, plain(a.intensity));
    hashCombine(h, plain(a.focusStartOpacity));
    return h;
}
