/*
 * Decides which subtitle tracks an export covers and what path each one gets. The track choice
 * runs first and throws when nothing matches, so the list it returns is never empty. The naming
 * step takes such a list, builds one path per track from a shared base, and asks the caller's
 * predicate which paths are taken. Neither step writes a file or keeps state between calls.
 */
#include "Tavlen/ai/subtitles/AISubtitleFiles.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "core/subtitles/SubtitleExportPlanner.h"

#include <algorithm>

namespace tavlen {

namespace fs = std::filesystem;

std::vector<SubtitleTrack> AISubtitleFiles::tracks(const std::string& track, const std::set<SubtitleTrack>& available) {
    std::vector<SubtitleTrack> result;
    // This order, not the set's, puts the original first. With "both" and only a translation
    // available, the result is just the translation and no error.
    for (SubtitleTrack t : {SubtitleTrack::original, SubtitleTrack::translation})
        if ((track == "both" || track == toString(t)) && available.count(t)) result.push_back(t);
    if (result.empty())
        throw AIToolError(track == "translation"
                              ? "The project has no translated subtitles. Make them with translate_subtitles first."
                              : "The project has no subtitles yet. Make them with generate_subtitles or edit_subtitles first.");
    return result;
}

std::vector<AISubtitleFiles::Target> AISubtitleFiles::targets(const fs::path& folder, const std::string& stem,
                                                              const std::vector<SubtitleTrack>& tracks,
                                                              std::optional<std::string> source,
                                                              std::optional<std::string> target, bool vtt,
                                                              const std::function<bool(const fs::path&)>& taken) {
    // Two files of one language (or of none) would get one name.
    if (tracks.size() == 2 && source == target) target = "translation";
    const SubtitleFormat format = vtt ? SubtitleFormat::vtt : SubtitleFormat::srt;
    // Captures by reference, so names use the target as replaced above.
    auto targetsFor = [&](const std::string& base) {
        std::vector<Target> result;
        for (SubtitleTrack track : tracks)
            result.push_back({track, folder / SubtitleExportPlanner::fileName(
                                                  base,
                                                  track == SubtitleTrack::translation ? SubtitleTrackChoice::translation
                                                                                      : SubtitleTrackChoice::original,
                                                  source, target, format)});
        return result;
    };
    // One taken name rejects the whole set: if only the translation of "talk" exists, both files
    // become "talk 2".
    auto anyTaken = [&](const std::vector<Target>& ts) {
        return std::any_of(ts.begin(), ts.end(), [&](const Target& t) { return taken(t.url); });
    };
    std::vector<Target> result = targetsFor(stem);
    // The numbers go on as far as names are taken: the folder holds finitely many.
    for (long long n = 2; anyTaken(result); ++n) result = targetsFor(stem + " " + std::to_string(n));
    return result;
}

}  // namespace tavlen
