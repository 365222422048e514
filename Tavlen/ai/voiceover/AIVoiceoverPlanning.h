#pragma once
// The reading of add_voiceover's arguments into an AIVoiceoverInput, or the refusal worded for
// the AI. What the reading needs of the project, the workspace, the voice pack and the account
// comes in as values, so that it changes nothing. Main thread.
#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"

namespace tavlen {

struct TimelineState;

namespace AIVoiceoverTool {

struct PlanSources {
    const TimelineState& timeline;  // the project's current timeline, for the track
    std::uint64_t generation = 0;   // the project's document generation
    std::filesystem::path folder;   // the voice-over output folder
    std::function<std::filesystem::path(const std::string&)> resolvePath;  // a path argument as a file
    AILocalVoices voices;
    bool hasPellamKey = false;
};

// Throws AIToolError; the first refusal ends the reading.
AIVoiceoverInput plan(const AIToolArguments& arguments, const PlanSources& sources);

}  // namespace AIVoiceoverTool

}  // namespace tavlen
