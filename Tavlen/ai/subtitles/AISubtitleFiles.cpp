#include "Tavlen/ai/subtitles/AISubtitleFiles.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "core/media/ExportFileName.h"
#include "core/subtitles/SubtitleExportPlanner.h"
#include "platform/text/Elided.h"

#include <algorithm>

namespace tavlen {

namespace fs = std::filesystem;

std::vector<SubtitleTrack> AISubtitleFiles::tracks(const std::string& track, const std::set<SubtitleTrack>& available) {
    std::vector<SubtitleTrack> result;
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
    auto anyTaken = [&](const std::vector<Target>& ts) {
        return std::any_of(ts.begin(), ts.end(), [&](const Target& t) { return taken(t.url); });
    };
    std::vector<Target> result = targetsFor(stem);
    for (int n = 2; anyTaken(result); ++n) {
        // Bounded as every free-name search is.
        if (n > ExportFileName::mostNumber)
            throw AIToolError("Not saved: the subtitle files for \u201C" + platform::text::shownText(stem, 120) +
                              "\u201D and every numbered name up to " + std::to_string(ExportFileName::mostNumber) +
                              " are taken in " + platform::text::shownText(folder.string(), 200) +
                              ". Choose another name or folder.");
        result = targetsFor(stem + " " + std::to_string(n));
    }
    return result;
}

}  // namespace tavlen
