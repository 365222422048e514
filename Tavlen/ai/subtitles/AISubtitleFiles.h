#pragma once
// Which subtitle files export_subtitles writes: the tracks the call asks for among those that
// have lines, and one file per track, named by base, language and extension, one base for all,
// numbered from 2 while any of the names is taken.
#include "core/tracks/SubtitleTrack.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

struct AISubtitleFiles {
    // One file to write.
    struct Target {
        SubtitleTrack track = SubtitleTrack::original;
        std::filesystem::path url;
        bool operator==(const Target&) const = default;
    };

    // `track` is "original", "translation" or "both"; the result keeps the original first.
    // Throws AIToolError when no asked track has lines.
    static std::vector<SubtitleTrack> tracks(const std::string& track, const std::set<SubtitleTrack>& available);

    static std::vector<Target> targets(const std::filesystem::path& folder, const std::string& stem,
                                       const std::vector<SubtitleTrack>& tracks, std::optional<std::string> source,
                                       std::optional<std::string> target, bool vtt,
                                       const std::function<bool(const std::filesystem::path&)>& taken);
};

}  // namespace tavlen
