#pragma once
// The glue between an AI-started upscale and the AI job that follows it: what get_job shows while
// it runs, the job's cancel, and the two end handlers of the pipeline. A success swaps every
// covered clip to the upscaled file in one undo step and finishes the AI job with the result; a
// failure or a stop ends it with a short text. An AI job that already ended is left as it is.
// Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/upscale/PellamBudget.h"
#include "Tavlen/ai/upscale/UpscalePipeline.h"

#include <QPointer>

#include <memory>

namespace tavlen {

class AIProjectSessions;
class AIRounds;
class AISession;
class AIWorkspace;
class UpscaleJob;
class UpscaleJobList;
class VideoEditProject;

class AIUpscaleCompletion {
public:
    AIUpscaleCompletion(UpscaleJobList& list, PellamBudget& budget, AIWorkspace& workspace,
                        AIProjectSessions& sessions, AISession& session, AIRounds* rounds);

    // The progress of a running job and its cloud job id once submitted; empty once it is gone.
    static mcpkit::JSONValue::Object liveDetail(const std::weak_ptr<UpscaleJob>& job);
    // Removes the job from the upscale job list, which stops it while it runs (its task then
    // ends it, and onEnded ends the AI job).
    void cancel(const std::weak_ptr<UpscaleJob>& job);
    // The job's onFinished: the swap, the reveal and the AI job's result; then the job leaves
    // the list.
    void finish(UpscaleJob& job, AIJobs::Job& aiJob, const QPointer<VideoEditProject>& project,
                const AICallContext& context);
    // The job's onEnded: a failure or a stop ends the AI job.
    static void end(UpscaleJob& job, AIJobs::Job& aiJob);
    void setRounds(AIRounds* rounds) { rounds_ = rounds; }

    static constexpr const char* changedMeanwhileText =
        "The upscaled file was made, but the project changed meanwhile; no clip was replaced.";

private:
    UpscaleJobList& list_;
    PellamBudget& budget_;
    AIWorkspace& workspace_;
    AIProjectSessions& sessions_;
    AISession& session_;
    AIRounds* rounds_;
};

}  // namespace tavlen
