#pragma once
// What one add_voiceover call has made before it touches the timeline: the spoken lines with
// their voice files and clips, where each starts, and the request's placement and subtitle
// wishes. Also the names of voice files, kept apart across every voice-over running at once.
#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"
#include "Tavlen/editor/import/AITimelinePlacement.h"
#include "Tavlen/voice/speech/AISpeechSynthesisOutput.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen::AIVoiceoverTool {

struct Spoken {
    VoiceoverLine line;
    AISpeechSynthesis::Output output;
    EditClip clip;  // the whole voice file, not yet on the timeline
};

struct Plan {
    std::vector<Spoken> spoken;
    std::vector<double> starts;  // timeline seconds, one per spoken line
    TrackDropTarget target = TrackDropTarget::newAudioBottom();
    AIVoiceChoice choice;
    std::string language = "en";
    bool subtitles = false;
    std::optional<int> maxLines;
    std::uint64_t generation = 0;
};

// The voice files whose names are handed out and which are still being written. Main thread.
std::set<std::string>& pathsInUse();
// A file exists at the path, or the path is handed out.
bool isTaken(const std::filesystem::path& url);
// The first free "m4a" name in `folder` for a line's text.
std::filesystem::path voiceFile(const std::filesystem::path& folder, const std::string& text);

// A line's own start, else the base time for the first and 0.3 s after the end of the line
// before for the others; a line lasts its clip's source length over its speed.
std::vector<double> lineStarts(const std::vector<Spoken>& spoken, double base);
std::vector<AITimelineEdits::PlannedClip> plannedClips(const Plan& plan);

// A placed voice clip's length on the timeline.
double timelineLength(const EditClip& clip);

}  // namespace tavlen::AIVoiceoverTool
