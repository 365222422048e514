#pragma once
// edit_clip and edit_clips: one clip change, or up to 100 of them all or nothing, planned from
// the AI's arguments against a timeline state and committed as one "Edit Timeline" step with
// an answer that says what was asked, what was applied and what the magnet and Linkage did.
// Main thread only.
#include "Tavlen/ai/AIToolRouter.h"
#include "Tavlen/ai/edits/AIClipChange.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"

#include <optional>

namespace tavlen {

class AISession;
class AIWorkspace;
class OpenProjects;
class VideoEditProject;

namespace AIClipEdit {

// Reads one edit_clip argument object into a plan against `state`; changes nothing.
AIClipEditPlan editClip(const AIToolArguments& arguments, const TimelineState& state);
// The framing of a manual placement (x, y, scale, crop) or of fit=fit, for the clip on `canvas`.
AIFrameFit::Framing planFraming(const AIFrameFit::Request& request, const EditClip& clip, PixelSize canvas);
// The clip's entry of an answer after the commit.
mcpkit::JSONValue answerJSON(const AIClipEditPlan& plan, const std::optional<EditClip>& before,
                             const TimelineState& after, const AITimelineSummary::Context& context);

}  // namespace AIClipEdit

class AIClipEditTools {
public:
    AIClipEditTools(OpenProjects& registry, AISession& session, AIWorkspace& workspace)
        : registry_(registry), session_(session), workspace_(workspace) {}

    void install(AIToolRouter& router);

    AIToolResult editClip(const AIToolArguments& arguments, VideoEditProject& project, const AICallContext& context);
    AIToolResult editClips(const AIToolArguments& arguments, VideoEditProject& project, const AICallContext& context);

private:
    VideoEditProject& projectOf(const AICallContext& context);
    AITimelineSummary::Context contextFor(const VideoEditProject& project, const AICallContext& context) const;
    void reveal(VideoEditProject& project, const AICallContext& context, std::set<platform::Uuid> clips,
                std::optional<double> time);

    OpenProjects& registry_;
    AISession& session_;
    AIWorkspace& workspace_;
};

}  // namespace tavlen
