#include "Tavlen/ai/cloud/PellamLeftGenerations.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamGenerationKind.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "core/coding/CreditText.h"
#include "model/project/Localized.h"

#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

CloudTaskMediaKind leftMediaKind(const std::string& wire) {
    const std::optional<PellamGenerationKind> kind = PellamGenerationKinds::fromWire(wire);
    if (!kind || PellamGenerationKinds::isVideo(*kind)) return CloudTaskMediaKind::video;
    if (PellamGenerationKinds::isAudio(*kind)) return CloudTaskMediaKind::audio;
    return CloudTaskMediaKind::image;
}

// The key as a JSON string, so that any text of it reads unambiguously inside the sentence.
std::string quotedKey(const std::string& key) { return JSONValue(key).encodedString(); }

}  // namespace

void PellamLeftGenerations::show(const std::string& key, const DailySpendLedger::PendingHold& hold) {
    if (key.empty() || hold.jobID.empty()) return;
    // One shown running turns done under the same AI job; one shown done stays as it is.
    std::shared_ptr<AIJobs::Job> job;
    if (const auto running = running_.find(key); running != running_.end()) {
        job = running->second;
        running_.erase(running);
        removeShown(key);
    } else if (shown_.contains(key)) {
        return;
    } else {
        job = jobs_.registerJob(AIJobs::Kind::generate, std::nullopt, {});
    }
    const std::string again = "Call generate_media again with idempotency_key " + quotedKey(key) +
                              ": Orvik then saves this result, without asking or charging again.";
    JSONValue::Object detail{
        {"pellam_job_id", hold.jobID},
        {"idempotency_key", key},
        {hold.settled ? "credits_charged" : "credits_held", std::round(hold.credits * 10) / 10},
        {"next_step", again},
    };
    if (!hold.kind.empty()) detail["kind"] = hold.kind;
    job->liveDetail = [] { return JSONValue::Object{}; };
    job->end(AIJobs::Status::done,
             hold.settled ? "Pellam finished this generation after Orvik quit and charged " + formatCredits(hold.credits) +
                                " credits; its result is not saved yet."
                          : "Pellam finished this generation after Orvik quit; its charge is not confirmed yet (" +
                                formatCredits(hold.credits) + " credits stay held) and its result is not saved yet.",
             JSONValue(std::move(detail)));

    const std::string title = hold.title.empty() ? key : hold.title;
    auto status = std::make_shared<PellamMediaStatus>(localized("Generation"), title, false, CloudTaskOwner{},
                                                      leftMediaKind(hold.kind));
    status->setCredits(hold.credits);
    status->setAIJobID(job->id);
    status->setIssue(localized("Pellam finished it after Orvik quit; its result is not saved yet. Repeat the "
                               "generation with the same idempotency key to save it, without a new charge: ") +
                     quotedKey(key));
    activity_.add(status);
    shown_.emplace(key, std::move(status));
}

void PellamLeftGenerations::showRunning(const std::string& key, const DailySpendLedger::PendingHold& hold) {
    if (key.empty() || hold.jobID.empty() || shown_.contains(key) || running_.contains(key)) return;
    std::shared_ptr<AIJobs::Job> job = jobs_.registerJob(AIJobs::Kind::generate, std::nullopt, {});
    JSONValue::Object detail{
        {"pellam_job_id", hold.jobID},
        {"idempotency_key", key},
        {"credits_held", std::round(hold.credits * 10) / 10},
        {"note", "Pellam was still making this generation when Orvik quit. Orvik follows it; once it is done, "
                 "get_job says how to save its result without a new charge."},
    };
    if (!hold.kind.empty()) detail["kind"] = hold.kind;
    job->liveDetail = [detail] { return detail; };

    const std::string title = hold.title.empty() ? key : hold.title;
    auto status = std::make_shared<PellamMediaStatus>(localized("Generation"), title, false, CloudTaskOwner{},
                                                      leftMediaKind(hold.kind));
    status->setCredits(hold.credits);
    status->setAIJobID(job->id);
    status->setPhase(CloudJobPhase::processing());
    activity_.add(status);
    shown_.emplace(key, std::move(status));
    running_.emplace(key, std::move(job));
}

void PellamLeftGenerations::ended(const std::string& key, PellamPendingSettler::Ending ending,
                                  const std::string& message) {
    const auto running = running_.find(key);
    if (running == running_.end()) return;
    const std::shared_ptr<AIJobs::Job> job = running->second;
    running_.erase(running);
    removeShown(key);
    using Ending = PellamPendingSettler::Ending;
    if (job->status != AIJobs::Status::running) return;
    if (ending == Ending::done) {
        job->end(AIJobs::Status::done, "Pellam finished this generation after Orvik quit. Call generate_media again "
                                       "with idempotency_key " + quotedKey(key) + " to save its result.");
        return;
    }
    const std::string said = message.empty() ? std::string() : " " + message;
    job->end(ending == Ending::lost ? AIJobs::Status::failed
             : ending == Ending::cancelled ? AIJobs::Status::cancelled
                                           : AIJobs::Status::failed,
             (ending == Ending::lost ? "Orvik stopped following this generation." : "Pellam ended this generation without a result.") + said +
                 " The day's credits count what Pellam billed for it.");
}

void PellamLeftGenerations::taken(const std::string& key) {
    removeShown(key);
    const auto running = running_.find(key);
    if (running == running_.end()) return;
    const std::shared_ptr<AIJobs::Job> job = running->second;
    running_.erase(running);
    if (job->status == AIJobs::Status::running)
        job->end(AIJobs::Status::done, "The same generation was asked again with its idempotency key; that call's job "
                                       "follows it now.");
}

void PellamLeftGenerations::removeShown(const std::string& key) {
    const auto it = shown_.find(key);
    if (it == shown_.end()) return;
    activity_.remove(it->second.get());
    shown_.erase(it);
}

}  // namespace tavlen
