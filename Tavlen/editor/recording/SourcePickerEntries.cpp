/*
 * Turns the displays and windows read by the capture layer into the picker's entries. Both
 * builders fill the same four fields, with a fallback for a missing name, and keep no state
 * between calls. The order they return is the order of the tiles.
 */
#include "Tavlen/editor/recording/SourcePickerEntries.h"

#include "Tavlen/editor/recording/RecordableWindows.h"

#include <cmath>

namespace tavlen {

using platform::capture::CaptureDisplay;
using platform::capture::CaptureWindow;

namespace {

std::string wholeNumber(double value) {
    if (!std::isfinite(value) || std::abs(value) > 1e9) return "?";
    return std::to_string(static_cast<long long>(std::lround(value)));
}

}  // namespace

std::string SourcePickerEntries::sizeText(double width, double height) {
    return wholeNumber(width) + " \u00D7 " + wholeNumber(height);
}

std::vector<SourcePickerEntry> SourcePickerEntries::displays(
    const std::vector<CaptureDisplay>& displays,
    const std::function<std::optional<std::string>(const CaptureDisplay&)>& screenName) {
    std::vector<SourcePickerEntry> entries;
    for (const CaptureDisplay& d : displays) {
        SourcePickerEntry e;
        e.id = d.displayID;
        // An empty function, no answer and an empty answer all lead to the display's own name.
        const std::optional<std::string> known = screenName ? screenName(d) : std::nullopt;
        e.title = known && !known->empty() ? *known : d.name;
        e.detail = sizeText(d.bounds.width, d.bounds.height);
        e.frame = d.bounds;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<SourcePickerEntry> SourcePickerEntries::windows(const std::vector<CaptureWindow>& windows,
                                                            const std::vector<std::uint32_t>& excludedWindowIDs,
                                                            std::int32_t ownProcessID) {
    // Filtering comes before the reversal below, so the filter sees the windows in the capture's
    // own order.
    const std::vector<CaptureWindow> kept = RecordableWindows::filter(windows, excludedWindowIDs, ownProcessID);
    std::vector<SourcePickerEntry> entries;
    // The capture lists bottom to top; people look for the window they see in front first.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        SourcePickerEntry e;
        e.id = it->windowID;
        // An untitled window is called by its application, so both lines of its tile then read the
        // same.
        e.title = it->title.empty() ? it->applicationName : it->title;
        e.detail = it->applicationName;
        e.frame = it->frame;
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace tavlen
