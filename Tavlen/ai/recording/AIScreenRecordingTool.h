// The AI tools' side of screen recording.
#pragma once
// How the AI tools word what the screen recorder stands in the way of. Main thread only.
#include <string>
#include <string_view>

namespace tavlen {

class ScreenRecordingCoordinator;

struct AIScreenRecordingTool {
    // The two sentences about a recording that waits for a decision.
    struct DecisionPrompt {
        std::string summary;
        std::string instruction;
    };
    static DecisionPrompt decisionPrompt(const ScreenRecordingCoordinator& recorder);

    // The refusal for `action` (a short phrase such as "projects cannot be opened, created or
    // closed now") while the recorder is busy.
    static std::string busyMessage(const ScreenRecordingCoordinator& recorder, std::string_view action);
};

}  // namespace tavlen
