#pragma once
// edit_clip and edit_clips: one clip change, or up to 100 of them all or nothing, planned from
// the AI's arguments against a timeline state (waiting for a media probe or frame analysis
// where the change needs one) and committed as one "Edit Timeline" step, with an answer that
// says what was asked, what was applied and what the magnet and Linkage did. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/clip/AIClipChange.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

class AIRounds;
class AISession;
class AIWorkspace;
class OpenProjects;
class VideoEditProject;

namespace AIClipEdit {

// What reading the arguments leaves to planning: whether the picture must be known first (and
// whether a still still being converted is refused), and whether the framing is worked out.
struct PlanStart {
    enum class Probe { none, allowingPendingStill, refusingPendingStill };
    AIClipEditPlan plan;
    AIFrameFit::Request framing;
    Probe probe = Probe::none;
    bool plansFraming = false;
    std::optional<std::string> file;  // a replacement file to resolve and check first
};
// Reads one edit_clip argument object against `state`. Throws AIToolError.
PlanStart readEditClip(const AIToolArguments& arguments, const TimelineState& state);

using PlanOutcome = std::variant<AIClipEditPlan, AIToolError>;
// The whole planning: reading, then the replacement file, the probe and the framing where
// needed. Changes nothing; `done` runs on the main thread, at once when nothing has to be waited
// for, not at all when the project closes first.
void editClip(const AIToolArguments& arguments, VideoEditProject& project, const TimelineState& state,
              const AIWorkspace& workspace, const AICallContext& context, std::function<void(PlanOutcome)> done);

// The clip's entry of an answer after the commit.
mcpkit::JSONValue answerJSON(const AIClipEditPlan& plan, const std::optional<EditClip>& before,
                             const TimelineState& after, const AITimelineSummary::Context& context);

}  // namespace AIClipEdit

class AIClipEditTools {
public:
    AIClipEditTools(OpenProjects& registry, AISession& session, AIWorkspace& workspace)
        : registry_(registry), session_(session), workspace_(workspace) {}

    void install(AIToolRouter& router);
    // Where the user's Stop is seen: a batch that is still being prepared then applies nothing.
    void setRounds(AIRounds* rounds) { rounds_ = rounds; }

    // Commits a planned edit_clip to the project and answers it. Throws AIToolError.
    AIToolResult applyEditClip(const AIClipEditPlan& plan, VideoEditProject& project, const AICallContext& context);
    void editClips(const AIToolArguments& arguments, const AICallContext& context, AIToolRouter::Done done);
    // The clip's answer of a committed edit_clip, read from the project's current state.
    mcpkit::JSONValue editClipAnswer(const AIClipEditPlan& plan, const std::optional<EditClip>& before,
                                     const VideoEditProject& project, const AICallContext& context) const;

private:
    struct ClipsRun;
    VideoEditProject& projectOf(const AICallContext& context);
    AITimelineSummary::Context contextFor(const VideoEditProject& project, const AICallContext& context) const;
    void planEntry(std::shared_ptr<ClipsRun> run);
    AIToolResult commitClips(ClipsRun& run);

    OpenProjects& registry_;
    AISession& session_;
    AIWorkspace& workspace_;
    AIRounds* rounds_ = nullptr;

    bool stopped(const AICallContext& context) const;
};

}  // namespace tavlen
