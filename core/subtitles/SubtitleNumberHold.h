#pragma once
// A subtitle document brought into a project from outside (a subtitle file) holds each of its
// numbers where the project's reader would hold the saved one: a cue's start and end within
// the most a project's times reach (100 hours) (TimeLimit.h), a style's size, scale, spacing, angle, outline
// and shadow within what a drawing can take. What the import shows is then what the file saved
// by it opens with, with nothing put right. A cue whose end lies before its start is kept, as
// the readers and the project keep it.
#include "core/subtitles/SubtitleDocumentModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

// Each changed number, by its saved key ("start", "fontSize"), as it came and as it is now.
using SubtitleNumberHeld = std::function<void(std::string_view key, double before, double after)>;
void holdSavedNumbers(SubtitleCue& cue, const SubtitleNumberHeld& held);
void holdSavedNumbers(SubtitleStyle& style, const SubtitleNumberHeld& held);

struct SubtitleNumberHold {
    // The numbers (from 1, in document order) of the cues whose times were held, and the
    // latest time the first of them came with.
    std::vector<std::int64_t> lines;
    double firstLineTime = 0;

    // The style numbers held, and the first of them: its style, its column as a file names it
    // ("Fontsize"), as it came and as it is now.
    std::size_t styleNumbers = 0;
    std::string firstStyle;
    std::string firstColumn;
    double firstCame = 0;
    double firstNow = 0;

    bool any() const { return !lines.empty() || styleNumbers > 0; }

    // Holds every number of `document`; what was held.
    static SubtitleNumberHold apply(SubtitleDocumentModel& document);
};

}  // namespace tavlen
