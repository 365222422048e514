/*
 * Matches the text and numbers of a tool call to one display, window, region or microphone, and
 * describes displays and windows as JSON. The matchers work on lists handed to them, which the
 * three small readers fetch from an AIScreenSystem. Name matching goes from strict to loose, a
 * full pass over the list for each rule, so list order only decides between equally good matches.
 * When nothing fits, the matchers throw AIToolError with text meant to help the next attempt.
 */
#include "Tavlen/ai/recording/AIScreenSourceMatch.h"

#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "core/recording/ScreenRecordingCoordinateMapper.h"
#include "mcp-kit/JSONValue.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// A whole number of points or pixels as text; a fraction is dropped.
std::string wholeText(double value) {
    // Casting NaN or infinity to an integer is undefined behaviour, so both are written as 0
    // before the cast below can see them.
    if (!std::isfinite(value)) return "0";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

std::string sizeWords(double width, double height) { return wholeText(width) + "×" + wholeText(height); }

// The whole text as an unsigned 32-bit number: an optional sign, then decimal digits only
// ("-0" is 0; any other negative number is not a window number).
std::optional<std::uint32_t> windowNumberText(std::string_view text) {
    // The sign is taken off by hand because from_chars accepts no sign for an unsigned type. "+42"
    // gives 42.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digits are left here, so a failure means overflow: "4294967296" gives no number, and
    // window() then tries that text as a name.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

std::string lowerCased(std::string_view text) { return platform::text::lowercased(text); }

}  // namespace

JSONValue AIScreenSourceMatch::Display::statusJSON(std::int64_t number) const {
    // The number must be the display's 1-based place after sortDisplays, since display() looks it
    // up in that order.
    return JSONValue::object({{"display", static_cast<double>(number)},
                              {"name", name},
                              {"main", isMain},
                              {"size", sizeWords(frame.width, frame.height)},
                              {"pixels", sizeWords(pixelSize.width, pixelSize.height)}});
}

JSONValue AIScreenSourceMatch::Window::statusJSON() const {
    // The id is written as decimal text, a form window() reads back as a window number.
    JSONValue::Members members{
        {"window", std::to_string(id)}, {"app", app}, {"size", sizeWords(frame.width, frame.height)}};
    if (!title.empty()) members.emplace_back("title", title);
    return JSONValue::object(members);
}

std::vector<AIScreenSourceMatch::Display> AIScreenSourceMatch::displays(AIScreenSystem& system) {
    return system.displays();
}

std::vector<AIScreenSourceMatch::Window> AIScreenSourceMatch::windows(AIScreenSystem& system) {
    return system.windows();
}

std::vector<AIScreenSourceMatch::Microphone> AIScreenSourceMatch::microphones(AIScreenSystem& system) {
    return system.microphones();
}

void AIScreenSourceMatch::sortDisplays(std::vector<Display>& displays) {
    // The stable sort keeps displays with the same flag and origin in the order they came, so
    // equal input lists give equal numbering.
    std::stable_sort(displays.begin(), displays.end(), [](const Display& a, const Display& b) {
        if (a.isMain != b.isMain) return a.isMain;
        if (a.frame.minX() != b.frame.minX()) return a.frame.minX() < b.frame.minX();
        return a.frame.minY() < b.frame.minY();
    });
}

// The limit is inclusive: 80 × 80 passes, 300 × 79 does not.
bool AIScreenSourceMatch::isRecordable(const Window& window) {
    // Written so that a size that is not a number fails too.
    return window.layer == 0 && window.shareable && window.frame.width >= minimumWindowSide &&
           window.frame.height >= minimumWindowSide;
}

std::vector<AIScreenSourceMatch::Window> AIScreenSourceMatch::recordableWindows(const std::vector<Window>& windows) {
    std::vector<Window> kept;
    for (const Window& window : windows)
        if (isRecordable(window)) kept.push_back(window);
    return kept;
}

AIScreenSourceMatch::Display AIScreenSourceMatch::display(std::optional<std::int64_t> number,
                                                          std::vector<Display> displays) {
    // The list is this function's own copy, so callers may pass it in any order and keep theirs
    // unchanged.
    sortDisplays(displays);
    if (displays.empty()) throw AIToolError("Orvik found no display to record.");
    const std::int64_t wanted = number.value_or(1);
    // The range is checked on the signed value before the cast to an index. With two displays, 2
    // picks index 1, while 0, -1 and 3 are refused.
    if (wanted >= 1 && wanted <= static_cast<std::int64_t>(displays.size()))
        return displays[static_cast<std::size_t>(wanted - 1)];
    throw AIToolError("There is no display " + std::to_string(wanted) + "; this computer has " +
                      std::to_string(displays.size()) + " (get_status screen=true lists them).");
}

AIScreenSourceMatch::Window AIScreenSourceMatch::window(std::string_view text, const std::vector<Window>& windows) {
    // Filtering comes first, so even an exact window number is refused when that window is too
    // small, unshareable or off layer 0.
    const std::vector<Window> candidates = recordableWindows(windows);
    const std::string trimmed(platform::text::trimWhiteSpace(text));
    // This view points into `trimmed`, which must outlive it. "#42" and "42" mean the same window;
    // text such as "12 notes" is no number and goes on to the names, which are compared with any
    // "#" still in place.
    std::string_view numberText = trimmed;
    if (!numberText.empty() && numberText.front() == '#') numberText.remove_prefix(1);
    if (auto number = numberText.empty() ? std::nullopt : windowNumberText(numberText)) {
        for (const Window& candidate : candidates)
            if (candidate.id == *number) return candidate;
        // A number never falls back to names: digits in a title are not a window number.
        throw AIToolError("There is no window " + std::to_string(*number) +
                          " to record now; get_status screen=true lists the current ones.");
    }
    // Three separate passes let a better match further back win: "code" picks an app called "Code"
    // even when "Xcode" is in front of it. Within one pass the earliest window wins, the frontmost
    // when the list comes from windows().
    const std::string wanted = lowerCased(trimmed);
    for (const Window& candidate : candidates)
        if (lowerCased(candidate.app) == wanted) return candidate;
    // The wanted text must lie inside the name, not the reverse: "fire" finds "Firefox", "firefox
    // browser" does not.
    for (const Window& candidate : candidates)
        if (lowerCased(candidate.app).find(wanted) != std::string::npos) return candidate;
    for (const Window& candidate : candidates)
        if (!candidate.title.empty() && lowerCased(candidate.title).find(wanted) != std::string::npos) return candidate;

    std::vector<std::string> apps;
    for (const Window& candidate : candidates) {
        // Stopping at the cap keeps the refusal short and the duplicate search below cheap; an
        // application with several windows is named once.
        if (apps.size() == quotedApps) break;
        if (std::find(apps.begin(), apps.end(), candidate.app) == apps.end()) apps.push_back(candidate.app);
    }
    std::string named;
    for (const std::string& app : apps) named += (named.empty() ? "" : ", ") + app;
    throw AIToolError("No window matches \"" + std::string(trimmed) + "\". Windows open now belong to: " +
                      (named.empty() ? std::string("none") : named) + ". get_status screen=true lists them with titles.");
}

ScreenRect AIScreenSourceMatch::region(const ScreenRect& fractions, const Display& display) {
    const double W = display.frame.width;
    const double H = display.frame.height;
    // std::round takes halves away from zero.
    const double left = std::round(W * fractions.x);
    // Edges are rounded, not the width, so areas that share a fractional edge meet without a gap
    // or overlap. On a width of 1367, x 0.25 and width 0.5 give edges 342 and 1025, hence 683
    // points.
    const double top = std::round(H * fractions.y);
    const double right = std::round(W * (fractions.x + fractions.width));
    const double bottom = std::round(H * (fractions.y + fractions.height));
    // The frame's origin is not added, so the result stays relative to the display. On a width of
    // 1000, x 0.75 and width 0.5 reach 1250, are clipped to 1000 and leave 250. An area starting
    // past the edge gets width 0, not a negative one.
    const ScreenRect area{left, top, std::max(0.0, std::min(W, right) - left), std::max(0.0, std::min(H, bottom) - top)};
    if (ScreenRecordingCoordinateMapper::isUsableRegion(area)) return area;
    const std::string side = std::to_string(ScreenRecordingCoordinateMapper::minimumRegionSide);
    throw AIToolError("That area is " + wholeText(area.width) + " × " + wholeText(area.height) +
                      " points on this display; it must be at least " + side + " × " + side + ".");
}

AIScreenSourceMatch::Microphone AIScreenSourceMatch::microphone(std::string_view text,
                                                                const std::vector<Microphone>& microphones,
                                                                const std::optional<std::string>& defaultID) {
    // Refusing an empty list here is what makes front() below valid.
    if (microphones.empty()) throw AIToolError("This computer has no microphone; record without one.");
    const std::string wanted = lowerCased(platform::text::trimWhiteSpace(text));
    // The word is taken before any name is compared. A missing default, or one whose id is not in
    // the list, falls back to the first microphone.
    if (wanted == "default") {
        if (defaultID)
            for (const Microphone& microphone : microphones)
                if (microphone.id == *defaultID) return microphone;
        return microphones.front();
    }
    // Exact names go first, so "usb" picks "USB" even if "USB Headset" is listed before it.
    for (const Microphone& microphone : microphones)
        if (lowerCased(microphone.name) == wanted) return microphone;
    for (const Microphone& microphone : microphones)
        if (lowerCased(microphone.name).find(wanted) != std::string::npos) return microphone;
    std::string names;
    for (const Microphone& microphone : microphones) names += (names.empty() ? "" : ", ") + microphone.name;
    throw AIToolError("No microphone matches \"" + std::string(text) + "\". This computer has: " + names + ".");
}

}  // namespace tavlen
