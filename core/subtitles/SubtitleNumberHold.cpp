/*
 * Runs holdSavedNumbers over the cues and then the styles of a document, changing them in place,
 * and builds the report from its callbacks. Cues are reported by number, styles by a count and the
 * details of the first change.
 */
#include "core/subtitles/SubtitleNumberHold.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavlen {

namespace {

// A style's saved keys as the Format line of an ASS file names their columns.
std::string columnOf(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> columns{{{"fontSize", "Fontsize"},
                                                                                           {"scaleX", "ScaleX"},
                                                                                           {"scaleY", "ScaleY"},
                                                                                           {"spacing", "Spacing"},
                                                                                           {"angle", "Angle"},
                                                                                           {"outline", "Outline"},
                                                                                           {"shadow", "Shadow"}}};
    for (const auto& [saved, column] : columns)
        if (saved == key) return std::string(column);
    // A key outside the table is reported under its saved name.
    return std::string(key);
}

}  // namespace

SubtitleNumberHold SubtitleNumberHold::apply(SubtitleDocumentModel& document) {
    SubtitleNumberHold held;
    for (std::size_t i = 0; i < document.cues.size(); ++i) {
        bool changed = false;
        double latest = 0;
        holdSavedNumbers(document.cues[i], [&](std::string_view, double before, double) {
            // The first report replaces the starting 0 instead of being compared with it, so a
            // lone time of -5 is kept as -5.
            latest = changed ? std::max(latest, before) : before;
            changed = true;
        });
        if (!changed) continue;
        // Must come before the push below: the empty list is what marks the first held cue.
        if (held.lines.empty()) held.firstLineTime = latest;
        held.lines.push_back(static_cast<std::int64_t>(i) + 1);
    }
    for (SubtitleStyle& style : document.styles)
        holdSavedNumbers(style, [&](std::string_view key, double before, double after) {
            // The count rises on every report, but only the first one gets past this line to fill
            // the details.
            if (held.styleNumbers++ > 0) return;
            held.firstStyle = style.name;
            held.firstColumn = columnOf(key);
            held.firstCame = before;
            held.firstNow = after;
        });
    return held;
}

}  // namespace tavlen
