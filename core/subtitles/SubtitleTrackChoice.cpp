/*
 * Maps track choices to their raw strings and back; fromRaw compares against rawValue, so both
 * directions share one spelling.
 */
#include "core/subtitles/SubtitleTrackChoice.h"

namespace tavlen {

std::string_view rawValue(SubtitleTrackChoice choice) {
    switch (choice) {
        case SubtitleTrackChoice::original: return "original";
        case SubtitleTrackChoice::translation: return "translation";
        case SubtitleTrackChoice::bilingual: return "bilingual";
    }
    // Reached only by a value outside the three enumerators.
    return "original";
}

std::optional<SubtitleTrackChoice> SubtitleTrackChoices::fromRaw(std::string_view raw) {
    for (auto c : allCases)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

}  // namespace tavlen
