#pragma once
// cut_to_beat: re-times a run of main-track clips so that every cut lands on a beat of a music
// clip, as one undoable edit. The plan measures (the music's beats, off the main thread and
// cached) and the apply step writes the placement through the project's mutation entry, unless
// the timeline changed meanwhile. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/audio/AIBeatCuts.h"
#include "model/timeline/TimelineState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class AISession;
class AIShortIDs;
class OpenProjects;
class VideoEditProject;

class AIBeatCutTool {
public:
    // The least confidence of a beat worth cutting on.
    static constexpr double leastConfidence = 0.3;
    static constexpr int mostBeatsPerClip = 64;

    struct Plan {
        std::vector<AIBeatCuts::Placed> placed;
        TimelineState state;
        std::uint64_t generation = 0;
        double bpm = 0;
        std::string on;
    };
    using PlanEnd = std::variant<Plan, AIToolError>;

    AIBeatCutTool(OpenProjects& registry, AISession& session) : registry_(registry), session_(session) {}
    void install(AIToolRouter& router);

    // Calls `done` once on the main thread; throws for refusals found before the analysis.
    static void plan(const AIToolArguments& arguments, VideoEditProject& project, std::function<void(PlanEnd)> done);
    static AIToolResult apply(const Plan& plan, VideoEditProject& project);

    // The V1 clips to re-time, in V1 order.
    static std::vector<EditClip> clipRun(const AIToolArguments& arguments, const AIShortIDs& ids,
                                         const TimelineState& timeline, const EditClip& music);
    // The music's beats (file seconds) on the timeline within the music clip, on whole frames.
    static std::vector<double> timelineBeats(const std::vector<double>& fileBeats, const EditClip& music,
                                             ProjectFrameRate rate);
    static AIBeatCuts::Clip describe(const EditClip& clip);

private:
    OpenProjects& registry_;
    AISession& session_;
    // The analysis may answer after the bridge is gone (at quit): its answer then finds nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavlen
