#include "Tavlen/ai/recording/AIScreenRecordingTool.h"

// The coordinator's header reads its project pointer inline: the project type must be complete.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

namespace tavlen {

AIScreenRecordingTool::DecisionPrompt AIScreenRecordingTool::decisionPrompt(
    const ScreenRecordingCoordinator& recorder) {
    const auto& pending = recorder.pendingDecision();
    const std::string label = pending && pending->file ? *pending->file : std::string("a recording");
    std::string instruction = "Ask the user whether to add it to the timeline or keep only the file";
    if (pending && pending->discardable) instruction += ", or discard it";
    instruction += "; then call record_screen action=resolve with that decision.";
    return {"A screen recording is waiting for a decision (" + label + ")", std::move(instruction)};
}

std::string AIScreenRecordingTool::busyMessage(const ScreenRecordingCoordinator& recorder, std::string_view action) {
    if (recorder.pendingDecision()) {
        const DecisionPrompt prompt = decisionPrompt(recorder);
        return prompt.summary + ", so " + std::string(action) + ". " + prompt.instruction;
    }
    return "A screen recording is running in Orvik, so " + std::string(action) +
           ". Stop it first with record_screen action=stop, or wait until it finishes (get_status shows it).";
}

}  // namespace tavlen
