#pragma once
// edit_clip and edit_clips: one clip change, or up to 100 of them all or nothing, planned from
// the AI's arguments against a timeline state and committed as one "Edit Timeline" step with
// an answer that says what was asked, what was applied and what the magnet and Linkage did.
// Main thread only.
#include "Tavlen/ai/AIToolRouter.h"
#include "Tavlen/ai/edits/AIClipChange.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"

#include <functional>
#include <optional>
#include <variant>

namespace tavlen {

class AISession;
class AIWorkspace;
class OpenProjects;
class VideoEditProject;

namespace AIClipEdit {

// Reads one edit_clip argument object into a plan against `state`; changes nothing. `deferring`:
// leave the file, the media facts and the framing to planEditClip instead of refusing what they
// would need to wait for.
AIClipEditPlan editClip(const AIToolArguments& arguments, const TimelineState& state, bool deferring = false);
// The framing of a request that needs no pictures of the clip, for the clip on `canvas`.
AIFrameFit::Framing planFraming(const AIFrameFit::Request& request, const EditClip& clip, PixelSize canvas);
// The whole planning of edit_clip: the sync reading above, then the replacement file, the probe
// the picture edits wait for and the framing that looks at pictures. `done` runs on the main
// thread (not at all when the project goes first).
void planEditClip(const AIToolArguments& arguments, VideoEditProject& project, const AIWorkspace& workspace,
                  const AICallContext& context, std::function<void(std::variant<AIClipEditPlan, AIToolError>)> done);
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
    // Commits a plan made against `before` and answers.
    AIToolResult commitEditClip(const AIClipEditPlan& plan, const TimelineState& before, VideoEditProject& project,
                                const AICallContext& context);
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
