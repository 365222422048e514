/*
 * Finds free names for voice files and lays spoken lines out in time. voiceFile tests names
 * against the disk and the shared set but does not add its pick to that set, so reserving the name
 * is left to the caller.
 */
#include "Tavlen/ai/voiceover/AIVoiceoverPlan.h"

#include "Tavlen/ai/voiceover/MediaFileStem.h"
#include "core/media/ExportFileName.h"

#include <algorithm>
#include <system_error>

namespace tavlen::AIVoiceoverTool {

namespace {
constexpr double kLineGap = 0.3;
}

std::set<std::string>& pathsInUse() {
    static std::set<std::string> paths;
    return paths;
}

bool isTaken(const std::filesystem::path& url) {
    std::error_code error;
    return std::filesystem::exists(url, error) || pathsInUse().contains(url.string());
}

std::filesystem::path voiceFile(const std::filesystem::path& folder, const std::string& text) {
    const std::string stem = ExportFileName::stem(mediaFileStem(text), "m4a", "Voiceover");
    return ExportFileName::unoccupied(folder, stem, "m4a", isTaken);
}

// The floor of 0.05 keeps a speed of 0 from dividing by zero. A 6 s source at speed 2 lasts 3 s.
double timelineLength(const EditClip& clip) { return clip.sourceDuration / std::max(clip.speed, 0.05); }

std::vector<double> lineStarts(const std::vector<Spoken>& spoken, double base) {
    std::vector<double> starts;
    starts.reserve(spoken.size());
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        // Measured from where the previous line really starts, so a wished start shifts the lines
        // after it. With base 10 and a first line of 4 s, the second starts at 14.3; had the first
        // asked for 20, the second would start at 24.3.
        const double follows = i == 0 ? base : starts.back() + timelineLength(spoken[i - 1].clip) + kLineGap;
        starts.push_back(spoken[i].line.start.value_or(follows));
    }
    return starts;
}

std::vector<AITimelineEdits::PlannedClip> plannedClips(const Plan& plan) {
    std::vector<AITimelineEdits::PlannedClip> planned;
    // The shorter list sets the count, so neither index can run past its end.
    const std::size_t count = std::min(plan.spoken.size(), plan.starts.size());
    for (std::size_t i = 0; i < count; ++i) planned.push_back({plan.spoken[i].clip, true, plan.target, plan.starts[i], false});
    return planned;
}

}  // namespace tavlen::AIVoiceoverTool
