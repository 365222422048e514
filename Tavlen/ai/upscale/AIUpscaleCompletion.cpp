/*
 * Connects an UpscaleJob to the AI job that reports it, from start to result. attach installs
 * handlers on both, lists the upscale and starts it. The upscale then reports through onFinished
 * to finish, which swaps clips and writes the result, or through onEnded to end, which records a
 * failure or a stop. When a failed AI job is queried again, its refresh handler calls fetchKept,
 * which reopens that AI job and goes through attach once more with a new UpscaleJob.
 */
#include "Tavlen/ai/upscale/AIUpscaleCompletion.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/media/FileURL.h"

#include <cmath>
#include <limits>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// A size or time from the probed file as a whole number, the fraction dropped; 0 for what is not
// finite or does not fit.
double wholeOrZero(double value) {
    // So 1919.6 gives 1919, -2.7 gives -2, and NaN or 1e16 gives 0.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e15) return 0;
    return std::trunc(value);
}

// JSON has no NaN or infinity, so such a number is reported as 0.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

}  // namespace

// Keeps references to the services, which must outlive it; rounds may be null and can be set later
// through setRounds.
AIUpscaleCompletion::AIUpscaleCompletion(UpscaleJobList& list, PellamBudget& budget, AIWorkspace& workspace,
                                         AIProjectSessions& sessions, AISession& session, AIRounds* rounds)
    : list_(list), budget_(budget), workspace_(workspace), sessions_(sessions), session_(session), rounds_(rounds) {}

JSONValue::Object AIUpscaleCompletion::liveDetail(const std::weak_ptr<UpscaleJob>& weak) {
    const std::shared_ptr<UpscaleJob> job = weak.lock();
    if (!job) return {};
    JSONValue::Object detail;
    // The progress replaces the whole object, so the job id has to be added after it. A job that
    // is not running gives just the id, if it has one.
    if (const auto* running = std::get_if<UpscaleJob::Running>(&job->state))
        detail = running->progress.jsonValue(std::chrono::system_clock::now());
    if (const auto id = job->submitted->id()) detail["pellam_job_id"] = *id;
    return detail;
}

void AIUpscaleCompletion::cancel(const std::weak_ptr<UpscaleJob>& weak) {
    if (const std::shared_ptr<UpscaleJob> job = weak.lock()) list_.remove(*job);
}

// Without an outcome this only takes the job off the list. With one, the AI job ends as done
// whether or not a clip was swapped, since the file exists either way.
void AIUpscaleCompletion::finish(UpscaleJob& job, AIJobs::Job& aiJob, const QPointer<VideoEditProject>& project,
                                 const AICallContext& context) {
    if (job.outcome) {
        const UpscaleOutcome& outcome = *job.outcome;
        const std::string file = workspace_.displayPath(outcome.file, context);
        // A project closed meanwhile counts as one whose document changed: nothing to swap in.
        if (!project || job.owner.generation != project->documentGeneration()) {
            JSONValue::Object result{{"file", file},
                                     {"replaced_ids", JSONValue(JSONValue::Array{})},
                                     {"pellam_job_id", outcome.jobID}};
            if (outcome.paidBefore) {
                result["credits_charged"] = roundedHalfAway(finiteOrZero(outcome.record.credits.value_or(0)), 1);
                result["billing_note"] = paidBeforeNote;
            }
            // A fetch of an upscale a quit left belongs to no project: its file is only saved.
            aiJob.end(AIJobs::Status::done, job.clipIDs.empty() && !project ? leftSavedText : changedMeanwhileText,
                      JSONValue(std::move(result)));
        } else {
            const UpscalePipeline::Replacement replacement{FileURL::fromPath(outcome.file), outcome.info, outcome.record};
            // Planned against the timeline as it is now, since the user may have edited it while
            // the upscale ran.
            const UpscalePipeline::SwapPlan plan = UpscalePipeline::swapPlan(job.request, project->state());
            std::vector<platform::Uuid> replaced;
            // One undo step, or part of the step a surrounding group is making.
            project->transaction("Edit Timeline", [&] {
                // replaced is read just below, so the transaction has to run this body before it
                // returns.
                project->mutate([&](TimelineState& state) { replaced = UpscalePipeline::applySwap(replacement, plan, state); });
            });

            const TimelineState& state = project->state();
            if (!replaced.empty()) {
                if (rounds_ && context.projectID) rounds_->round(*context.projectID).countChange();
                AIEditReveal reveal;
                reveal.clipIDs.insert(replaced.begin(), replaced.end());
                // The reveal goes to the earliest swapped clip: starts of 12, 4.5 and 9 give 4.5.
                // On a tie the first one found stays.
                const EditClip* first = nullptr;
                for (const platform::Uuid& id : replaced)
                    if (const EditClip* clip = state.clip(id); clip && (!first || clip->timelineStart < first->timelineStart))
                        first = clip;
                if (first) reveal.time = first->timelineStart;
                if (context.projectID) session_.revealEdit(reveal, *project, *context.projectID, false);
            }

            // Built from the state after the swap, so the ids in the answer fit the clips now on
            // the timeline.
            const AIShortIDs ids(state);
            JSONValue::Array replacedIDs;
            for (const platform::Uuid& id : replaced) replacedIDs.emplace_back(ids.shortID(id));
            // Sizes are cut, while the elapsed time is rounded before wholeOrZero cuts it: a width
            // of 1919.6 gives 1919, but 59.6 seconds give 60. The duration keeps three decimals
            // and credits keep one.
            JSONValue::Object result{
                {"replaced_ids", JSONValue(std::move(replacedIDs))},
                {"file", file},
                {"width", wholeOrZero(outcome.info.displaySize.width)},
                {"height", wholeOrZero(outcome.info.displaySize.height)},
                {"duration", roundedHalfAway(finiteOrZero(outcome.info.duration), 3)},
                {"tier", job.request.tier.id},
                {"pellam_job_id", outcome.jobID},
                // A result paid for earlier reports what its job cost, and that this fetch cost nothing.
                {"credits_charged", roundedHalfAway(finiteOrZero(outcome.paidBefore ? outcome.record.credits.value_or(0)
                                                                                    : outcome.creditsCharged),
                                                    1)},
                {"spent_today_credits", roundedHalfAway(finiteOrZero(budget_.spent(std::chrono::system_clock::now())), 1)},
                {"elapsed_seconds", wholeOrZero(std::round(finiteOrZero(outcome.elapsed)))},
                {"next_step",
                 replaced.empty()
                     ? "No clip could be replaced (the range no longer covers any use of the file); the upscaled file "
                       "was kept."
                     : "The clips now use the upscaled file (one undo step). The original stays next to it; the user "
                       "can compare or revert from the clip's context menu. get_timeline shows the new source_size."},
            };
            if (outcome.paidBefore)
                result["billing_note"] = paidBeforeNote;
            if (!outcome.audioRestored)
                result["note"] = "The original sound could not be put back (ffmpeg is missing); the upscaled file has no sound.";
            AIToolResult answer = AIToolResult::ok(JSONValue(std::move(result)), !replaced.empty());
            // Has to come before aiJob.end, because the payload of the answer it returns is what
            // the AI job reports.
            answer = sessions_.saveIfNeverSaved(*project, std::move(answer), context);
            aiJob.end(AIJobs::Status::done,
                      replaced.empty() ? std::string("Upscaled; nothing replaced.")
                                       : "Upscaled and replaced " + std::to_string(replaced.size()) + " clip(s).",
                      answer.payload);
        }
    }
    // Done by now, so removing it cancels nothing.
    list_.remove(job);
}

// A state other than failed or cancelled leaves the AI job untouched. The detail stays unset when
// the upscale never got a job id.
void AIUpscaleCompletion::end(UpscaleJob& job, AIJobs::Job& aiJob, const std::filesystem::path& paidResults) {
    std::optional<JSONValue> detail;
    if (const auto id = job.submitted->id()) detail = JSONValue::object({{"pellam_job_id", *id}});
    if (const auto* failed = std::get_if<UpscaleJob::Failed>(&job.state)) {
        std::string message = "Upscale failed: " + failed->message;
        // The get_job hint is added only if the kept result can be found now, the same test
        // fetchKept makes later.
        if (!paidResults.empty() && UpscalePaidResults::find(job.request, paidResults))
            message += " Or call get_job with this job_id: it downloads the same file, also without a new charge.";
        aiJob.end(AIJobs::Status::failed, message, detail);
    }
    else if (const auto* stopped = std::get_if<UpscaleJob::Cancelled>(&job.state))
        aiJob.end(AIJobs::Status::cancelled, "The upscale was stopped. " + PellamJobError::stopped(stopped->stop).message(),
                  detail);
    // Running or done: a success was handled by finish.
}

// What a repeat needs to be the same upscale: attach copies these values at the start, and
// fetchKept builds a new UpscaleJob from them.
struct AIUpscaleCompletion::Asked {
    UpscaleRequest request;
    std::string title;
    std::vector<platform::Uuid> clipIDs;
    CloudTaskOwner owner;
};

// The handlers are in place and the job is listed before start runs, so even an end that comes at
// once is reported, and finish can take the job off the list. Called again for a fetch, it
// overwrites the AI job's earlier handlers.
void AIUpscaleCompletion::attach(const std::shared_ptr<AIUpscaleCompletion>& self, const std::shared_ptr<UpscaleJob>& job,
                                 const std::shared_ptr<AIJobs::Job>& aiJob, const QPointer<VideoEditProject>& project,
                                 const AICallContext& context) {
    const std::weak_ptr<AIUpscaleCompletion> completion = self;
    const std::weak_ptr<UpscaleJob> weak = job;
    // The refresh handler lives inside the AI job, so a strong pointer there would form a cycle.
    const std::weak_ptr<AIJobs::Job> weakAI = aiJob;
    aiJob->cancelAction = [completion, weak] {
        if (const auto glue = completion.lock()) glue->cancel(weak);
    };
    aiJob->liveDetail = [weak] { return liveDetail(weak); };
    // What a fetch of the kept result asks again: the job itself may be gone by then.
    auto asked = std::make_shared<const Asked>(Asked{job->request, job->title, job->clipIDs, job->owner});
    // Acts only on a failed AI job; in other states, or with either object gone, it goes straight
    // to done, so the caller still gets its answer.
    aiJob->refresh = [completion, asked, weakAI, project, context](std::function<void()> done) {
        const auto glue = completion.lock();
        const auto ai = weakAI.lock();
        if (glue && ai && ai->status == AIJobs::Status::failed) {
            // The fetch attaches a new job to the same AI job, which replaces this very handler
            // and frees what it holds: it works from copies.
            const std::shared_ptr<const Asked> failed = asked;
            const QPointer<VideoEditProject> owner = project;
            const AICallContext call = context;
            glue->fetchKept(glue, *failed, ai, owner, call);
        }
        done();
    };
    job->aiJobID = aiJob->id;
    // The handlers keep the AI job (which holds the upscale job only weakly) until the end.
    job->onFinished = [completion, aiJob, project, context](UpscaleJob& finished) {
        if (const auto glue = completion.lock()) glue->finish(finished, *aiJob, project, context);
    };
    // Captures the path by value and not the completion object, so a failure still reaches the AI
    // job when that object is gone.
    job->onEnded = [aiJob, paidResults = self->list_.services().paidResults](UpscaleJob& ended) {
        end(ended, *aiJob, paidResults);
    };
    // Listed by the tool itself, never with the panel's compare offer.
    self->list_.append(job);
    job->start();
}

void AIUpscaleCompletion::fetchKept(const std::shared_ptr<AIUpscaleCompletion>& self, const Asked& failed,
                                    const std::shared_ptr<AIJobs::Job>& aiJob, const QPointer<VideoEditProject>& project,
                                    const AICallContext& context) {
    UpscaleJobServices& services = list_.services();
    if (services.paidResults.empty() || !UpscalePaidResults::find(failed.request, services.paidResults)) return;
    // One running job on the file is enough to stop here, whatever its range, so repeated get_job
    // calls do not start a second download.
    for (const auto& listed : list_.jobs())
        if (listed->request.originalURL == failed.request.originalURL && listed->isRunning()) return;
    UpscaleRequest request = failed.request;
    // With zero credits and the kept result as its only source, the request starts no new paid
    // job.
    request.credits = 0;
    request.keptResultOnly = true;
    // Has the clips and owner of the failed try, so finish can still swap them if the document is
    // the same.
    const std::shared_ptr<UpscaleJob> fetch =
        UpscaleJob::make(services, std::move(request), failed.title, failed.clipIDs, failed.owner,
                         UpscaleJob::ApprovedByAI{PellamReservation{0, std::chrono::system_clock::now()}});
    // Comes before attach, as an AI job that has ended would ignore the end the new upscale
    // reports.
    aiJob->reopen();
    // Installs a new refresh handler too, so a fetch that fails can be tried again by the next
    // query.
    attach(self, fetch, aiJob, project, context);
}

}  // namespace tavlen
