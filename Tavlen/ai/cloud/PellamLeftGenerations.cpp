#include "Tavlen/ai/cloud/PellamLeftGenerations.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamGenerationKind.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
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
    if (key.empty() || hold.jobID.empty() || shown_.contains(key)) return;
    const std::string again = "Call generate_media again with idempotency_key " + quotedKey(key) +
                              ": Orvik then saves this result, without asking or charging again.";
    std::shared_ptr<AIJobs::Job> job = jobs_.registerJob(AIJobs::Kind::generate, std::nullopt, {});
    JSONValue::Object detail{
        {"pellam_job_id", hold.jobID},
        {"idempotency_key", key},
        {"credits_charged", std::round(hold.credits * 10) / 10},
        {"next_step", again},
    };
    if (!hold.kind.empty()) detail["kind"] = hold.kind;
    job->end(AIJobs::Status::done,
             "Pellam finished this generation after Orvik quit and charged " + formatCredits(hold.credits) +
                 " credits; its result is not saved yet.",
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

void PellamLeftGenerations::taken(const std::string& key) {
    const auto it = shown_.find(key);
    if (it == shown_.end()) return;
    activity_.remove(it->second.get());
    shown_.erase(it);
}

}  // namespace tavlen
