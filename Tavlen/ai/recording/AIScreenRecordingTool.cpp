/*
 * Words the recorder's waiting and busy states for the AI, and decides how a finished recording
 * enters a project. The busy refusal reuses the decision prompt whenever a recording waits for an
 * answer, so both give the same instruction. The landing is built when a recording is started or
 * adopted but carried out later, so it must cope with a project that has gone by then.
 */
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"

#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/recording/AIScreenRecordingServices.h"
// The coordinator's header reads its project pointer inline: the project type must be complete.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

#include <QPointer>

namespace tavlen {

// The label falls back in steps: the path through `shown`, the bare path when `shown` is empty,
// and "a recording" when there is no pending file. Discarding is offered only if the pending
// decision allows it.
AIScreenRecordingTool::DecisionPrompt AIScreenRecordingTool::decisionPrompt(
    const ScreenRecordingCoordinator& recorder, const ShownPath& shown) {
    const auto& pending = recorder.pendingDecision();
    const std::string label = pending && pending->file ? (shown ? shown(*pending->file) : *pending->file)
                                                       : std::string("a recording");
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

ScreenRecordingLanding AIScreenRecordingTool::landing(VideoEditProject& project,
                                                      const AIScreenRecordingServices& services,
                                                      const std::optional<AICallContext>& context) {
    ScreenRecordingLanding landing;
    // The QPointer turns null if the project is destroyed before the landing. The insertion then
    // still runs, just without a transaction; an empty insertion does nothing.
    landing.commit = [target = QPointer<VideoEditProject>(&project)](const std::function<void()>& insertion) {
        if (!insertion) return;
        // A group already open (a round, a gesture) takes the edit as it is.
        if (!target || target->history().isInTransaction()) return insertion();
        target->transaction("Edit Timeline", insertion);
    };
    // False only when the session, the context and its project id are all present and that
    // project's view is background. With any of them missing the recording is revealed.
    landing.reveals = !(services.session && context && context->projectID &&
                        services.session->projectView(*context->projectID) == AISession::ViewMode::background);
    return landing;
}

}  // namespace tavlen
