#pragma once
// Which of a project's two subtitle tracks: the original document or its translation.
#include <optional>
#include <string_view>

namespace tavlen {

enum class SubtitleTrack { original, translation };

inline const char* toString(SubtitleTrack track) { return track == SubtitleTrack::original ? "original" : "translation"; }
inline std::optional<SubtitleTrack> subtitleTrackFromString(std::string_view text) {
    if (text == "original") return SubtitleTrack::original;
    if (text == "translation") return SubtitleTrack::translation;
    return std::nullopt;
}

}  // namespace tavlen
