/*
 * Turns each kept, unsaved upscale result into a failed AI job plus a task in the cloud list, and
 * lets a later query of that AI job start the download. show builds the pair and stores it under
 * the service's job id. The AI job's refresh handler checks that a fetch is possible, starts an
 * UpscaleJob limited to the kept result and hands it to AIUpscaleCompletion::attach. taken drops
 * the pair once a fetch of the same request begins.
 */
#include "Tavlen/ai/upscale/AILeftUpscales.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/upscale/AIUpscaleCompletion.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/coding/CreditText.h"
#include "core/media/FileURL.h"
#include "model/project/Localized.h"

#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

// One shown upscale. shown_ is its lasting owner, so erasing the map entry makes the refresh
// handler's weak pointer fail, and that handler then does no more than call done.
struct AILeftUpscales::Shown {
    UpscalePaidResult left;
    std::shared_ptr<AIJobs::Job> aiJob;
    std::shared_ptr<PellamMediaStatus> status;
};

namespace {

std::string leftFileName(const std::string& url) {
    const auto path = FileURL::toPath(url);
    return path ? path->filename().string() : FileURL::lastComponent(url);
}

// The request a fetch of `left` makes: only its kept result, never a new job.
UpscaleRequest leftRequest(const UpscalePaidResult& left) {
    UpscaleRequest request;
    request.originalURL = left.originalURL;
    request.range.start = left.start;
    request.range.end = left.end;
    request.tier.id = left.tierID;
    // A stored target that cannot be read falls back to p1080, and the tier offers just that one
    // target.
    request.target = upscaleTargetFromRaw(left.target).value_or(UpscaleTarget::p1080);
    request.tier.targets = {request.target};
    request.keptResultOnly = true;
    return request;
}

}  // namespace

AILeftUpscales::AILeftUpscales(AIJobs& jobs, PellamGenerationActivity& activity, UpscaleJobList& list,
                               std::shared_ptr<AIUpscaleCompletion> completion)
    : jobs_(jobs), activity_(activity), list_(list), completion_(std::move(completion)) {}

AILeftUpscales::~AILeftUpscales() {
    for (const auto& [id, shown] : shown_) {
        // The AI jobs can outlive this object and their handlers capture `this`, so the handlers
        // are cleared here.
        shown->aiJob->refresh = nullptr;
        activity_.remove(shown->status.get());
    }
}

void AILeftUpscales::showAll(const std::filesystem::path& file) {
    if (file.empty()) return;
    for (const UpscalePaidResult& left : UpscalePaidResults::all(file)) show(left);
}

void AILeftUpscales::show(const UpscalePaidResult& left) {
    // Without a job id there is nothing to key the entry by; a repeated showAll must not register
    // a second AI job.
    if (left.jobID.empty() || shown_.contains(left.jobID)) return;
    const std::string name = leftFileName(left.originalURL);
    auto shown = std::make_shared<Shown>();
    shown->left = left;
    shown->aiJob = jobs_.registerJob(AIJobs::Kind::upscale, std::nullopt, {});
    const std::string how = "Call get_job with this job_id: Orvik then follows the job to its end and saves its "
                            "result next to " + name + ", without asking or charging again. The same upscale_clip "
                            "of that clip, range and tier does the same and also puts the file in the clips.";
    // Ended at once as failed, because the refresh handler below fetches only in that state. Times
    // are rounded to three decimals and credits to one: 12.34567 becomes 12.346 and 4.26 becomes
    // 4.3.
    shown->aiJob->end(AIJobs::Status::failed,
                      "Orvik quit before the result of this upscale of " + name + " was saved; Pellam keeps the job. " +
                          how,
                      JSONValue::object({{"pellam_job_id", left.jobID},
                                         {"file", name},
                                         {"tier", left.tierID},
                                         {"start", std::round(left.start * 1000) / 1000},
                                         {"end", std::round(left.end * 1000) / 1000},
                                         {"credits_charged", std::round(left.credits * 10) / 10},
                                         {"next_step", how}}));
    // A strong pointer would close a cycle: the entry owns the AI job, which owns this handler.
    const std::weak_ptr<Shown> weak = shown;
    shown->aiJob->refresh = [this, weak](std::function<void()> done) {
        // The fetch replaces this handler: what it needs is copied first.
        if (const std::shared_ptr<Shown> asked = weak.lock()) {
            const std::shared_ptr<AIJobs::Job> aiJob = asked->aiJob;
            const UpscalePaidResult left = asked->left;
            UpscaleJobServices& services = list_.services();
            const UpscaleRequest request = leftRequest(left);
            bool running = false;
            // Compares the file alone, so a running upscale of another range of the same file also
            // holds the fetch back.
            for (const auto& listed : list_.jobs())
                running = running || (listed->request.originalURL == request.originalURL && listed->isRunning());
            if (aiJob->status == AIJobs::Status::failed && !running && !services.paidResults.empty() &&
                UpscalePaidResults::find(request, services.paidResults)) {
                // There are no clip ids here and no project in the attach call, so
                // AIUpscaleCompletion::finish only reports the saved file. The reservation is 0
                // credits.
                const std::shared_ptr<UpscaleJob> fetch = UpscaleJob::make(
                    services, request, leftFileName(left.originalURL), {}, CloudTaskOwner{},
                    UpscaleJob::ApprovedByAI{PellamReservation{0, std::chrono::system_clock::now()}});
                // Removes the old task before attach lists the new job; `asked` keeps the entry
                // alive past its removal from the map.
                taken(request);
                aiJob->reopen();
                AIUpscaleCompletion::attach(completion_, fetch, aiJob, QPointer<VideoEditProject>{}, AICallContext{});
            }
        }
        // Reached whether or not a fetch starts, so the caller gets its answer either way.
        done();
    };

    shown->status = std::make_shared<PellamMediaStatus>(localized("Upscale"), name, false, CloudTaskOwner{},
                                                        CloudTaskMediaKind::video, UpscaleTier::displayTitle(left.tierID));
    shown->status->setCredits(left.credits);
    shown->status->setAIJobID(shown->aiJob->id);
    shown->status->setIssue(localized("Orvik quit before this upscale's result was saved; Pellam keeps the job. Call "
                                      "get_job with this task's job_id, or upscale the same clip, range and tier "
                                      "again, to save it without a new charge."));
    activity_.add(shown->status);
    shown_.emplace(left.jobID, std::move(shown));
}

// Goes through the whole map, as more than one kept job can match a request. The AI job itself is
// left as it is.
void AILeftUpscales::taken(const UpscaleRequest& request) {
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (!it->second->left.matches(request)) {
            ++it;
            continue;
        }
        activity_.remove(it->second->status.get());
        it = shown_.erase(it);
    }
}

}  // namespace tavlen
