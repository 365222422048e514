/*
 * Keeps the saved name, the title and the ffmpeg name of each transition in one table, looked up
 * by enum value; fromRaw goes the other way by searching the saved names. maskRect works apart
 * from the table and gives the area the outgoing picture still fills.
 */
#include "model/timeline/ClipTransition.h"
#include "model/timeline/JsonRead.h"

#include <cstddef>

namespace tavlen {

namespace {
struct Row {
    std::string_view raw, title, xfade;
};
// Rows must stand in the order of the enum, because row() uses the value as an unchecked index.
// Changing a raw name makes projects saved with the old one unreadable by fromRaw.
constexpr Row kRows[12] = {
    {"none", "None", ""},
    {"crossFade", "Cross dissolve", "fade"},
    {"blackFade", "Black fade", "fadeblack"},
    {"whiteFade", "White fade", "fadewhite"},
    {"pushLeft", "Push left", "slideleft"},
    {"pushRight", "Push right", "slideright"},
    {"pushUp", "Push up", "slideup"},
    {"pushDown", "Push down", "slidedown"},
    {"wipeLeft", "Wipe left", "wipeleft"},
    {"wipeRight", "Wipe right", "wiperight"},
    {"wipeUp", "Wipe up", "wipeup"},
    {"wipeDown", "Wipe down", "wipedown"},
};
const Row& row(ClipTransition t) { return kRows[static_cast<std::size_t>(t)]; }
}  // namespace

std::string_view rawValue(ClipTransition t) { return row(t).raw; }
std::string_view displayName(ClipTransition t) { return row(t).title; }

std::optional<std::string_view> xfadeName(ClipTransition t) {
    if (t == ClipTransition::none) return std::nullopt;
    return row(t).xfade;
}

TimelineRect maskRect(ClipTransition t, double progress, double W, double H) {
    // Written as a negated test so that NaN also becomes 0.
    const double p = !(progress > 0) ? 0.0 : (progress > 1 ? 1.0 : progress);
    switch (t) {
        case ClipTransition::pushLeft:
        case ClipTransition::wipeLeft: return {0, 0, W * (1 - p), H};
        case ClipTransition::pushRight:
        // At p = 0.25 and W = 1920 this starts at x = 480 and is 1440 wide.
        case ClipTransition::wipeRight: return {W * p, 0, W * (1 - p), H};
        case ClipTransition::pushUp:
        case ClipTransition::wipeUp: return {0, 0, W, H * (1 - p)};
        case ClipTransition::pushDown:
        case ClipTransition::wipeDown: return {0, H * p, W, H * (1 - p)};
        default: return {0, 0, W, H};
    }
}

}  // namespace tavlen

template <>
std::optional<tavlen::ClipTransition> tavlen::json::fromRaw<tavlen::ClipTransition>(std::string_view raw) {
    for (auto t : kAllClipTransitions)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}
