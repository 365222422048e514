#pragma once
// The glue between an AI-started upscale and the AI job that follows it: what get_job shows while
// it runs, the job's cancel, get_job's fetch of a paid result kept after its download failed,
// and the two end handlers of the pipeline. A success swaps every covered clip to the upscaled
// file in one undo step and finishes the AI job with the result; a failure or a stop ends it with
// a short text. An AI job that already ended is left as it is. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/upscale/PellamBudget.h"
#include "Tavlen/ai/upscale/UpscalePipeline.h"

#include <QPointer>

#include <filesystem>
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
    // The job's onEnded: a failure or a stop ends the AI job. A failure whose paid result is kept
    // in `paidResults` says that get_job downloads it.
    static void end(UpscaleJob& job, AIJobs::Job& aiJob, const std::filesystem::path& paidResults = {});
    // Hands `job` to `aiJob` and starts it: the AI job's cancel and live detail, both end
    // handlers, and get_job's refresh, which fetches a paid result kept after a failed download.
    static void attach(const std::shared_ptr<AIUpscaleCompletion>& self, const std::shared_ptr<UpscaleJob>& job,
                       const std::shared_ptr<AIJobs::Job>& aiJob, const QPointer<VideoEditProject>& project,
                       const AICallContext& context);
    void setRounds(AIRounds* rounds) { rounds_ = rounds; }

    static constexpr const char* changedMeanwhileText =
        "The upscaled file was made, but the project changed meanwhile; no clip was replaced.";
    static constexpr const char* leftSavedText =
        "The upscaled file was saved next to the original; no clip was replaced, as the upscale was started before "
        "Orvik quit. Import the file to use it.";
    static constexpr const char* paidBeforeNote =
        "Pellam charged these credits for the job earlier; fetching its result charged nothing new.";

private:
    // get_job of a failed upscale whose paid result is kept (UpscalePaidResults): a new job of
    // the same request downloads it under the same AI job, with no question and no charge.
    // Nothing while the file is being upscaled or when nothing is kept.
    struct Asked;
    void fetchKept(const std::shared_ptr<AIUpscaleCompletion>& self, const Asked& failed,
                   const std::shared_ptr<AIJobs::Job>& aiJob, const QPointer<VideoEditProject>& project,
                   const AICallContext& context);

    UpscaleJobList& list_;
    PellamBudget& budget_;
    AIWorkspace& workspace_;
    AIProjectSessions& sessions_;
    AISession& session_;
    AIRounds* rounds_;
};

}  // namespace tavlen
