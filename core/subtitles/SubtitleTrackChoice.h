#pragma once
// Which subtitle track an export writes.
#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class SubtitleTrackChoice { original, translation, bilingual };

std::string_view rawValue(SubtitleTrackChoice choice);  // "original", "translation", "bilingual"

struct SubtitleTrackChoices {
    static constexpr std::array<SubtitleTrackChoice, 3> allCases{
        SubtitleTrackChoice::original, SubtitleTrackChoice::translation,
        SubtitleTrackChoice::bilingual};
    static std::optional<SubtitleTrackChoice> fromRaw(std::string_view raw);
};

}  // namespace tavlen
