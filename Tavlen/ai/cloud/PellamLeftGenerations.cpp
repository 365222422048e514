/*
 * Keeps one task row and one AI job for each generation a former session left at the service, and
 * moves both through its answers. showFollowing enters a key in both maps; unreachable and running
 * then rewrite the job's live note and the row; show, ended or taken takes the key out of
 * following_. A row can outlast that in shown_, as a finished or failed generation still listed.
 * Calls for a key that is not followed change nothing in unreachable, running and ended, so an
 * answer arriving late does no harm.
 */
#include "Tavlen/ai/cloud/PellamLeftGenerations.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/cloud/account/PellamProblem.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamGenerationKind.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "core/coding/CreditText.h"
#include "model/project/Localized.h"

#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

const char* const kCheckingNote =
    "Pellam was still making this generation when Orvik quit. Orvik is checking it at Pellam and follows it; once it "
    "is done, get_job says how to save its result without a new charge.";
const char* const kRunningNote =
    "Pellam was still making this generation when Orvik quit. Orvik follows it; once it is done, get_job says how to "
    "save its result without a new charge.";
// Begins with a space because it is appended to the runner's message for the failure.
const char* const kUnreachableNote =
    " Orvik keeps checking this generation at Pellam at the service's pace, its credits still held; once it is done, "
    "get_job says how to save its result without a new charge.";

// A wire name that fromWire does not know is listed as video, the same as the video kinds.
CloudTaskMediaKind leftMediaKind(const std::string& wire) {
    const std::optional<PellamGenerationKind> kind = PellamGenerationKinds::fromWire(wire);
    if (!kind || PellamGenerationKinds::isVideo(*kind)) return CloudTaskMediaKind::video;
    if (PellamGenerationKinds::isAudio(*kind)) return CloudTaskMediaKind::audio;
    return CloudTaskMediaKind::image;
}

// The key as a JSON string, so that any text of it reads unambiguously inside the sentence.
std::string quotedKey(const std::string& key) { return JSONValue(key).encodedString(); }

double tenths(double credits) { return std::round(credits * 10) / 10; }

// Builds the row that show and showFollowing share; a hold without a title is listed under its
// key.
std::shared_ptr<PellamMediaStatus> leftStatus(const std::string& key, const DailySpendLedger::PendingHold& hold) {
    const std::string title = hold.title.empty() ? key : hold.title;
    auto status = std::make_shared<PellamMediaStatus>(localized("Generation"), title, false, CloudTaskOwner{},
                                                      leftMediaKind(hold.kind));
    status->setCredits(hold.credits);
    return status;
}

}  // namespace

void PellamLeftGenerations::show(const std::string& key, const DailySpendLedger::PendingHold& hold) {
    if (key.empty() || hold.jobID.empty()) return;
    // One shown following turns done under the same AI job; one shown done stays as it is.
    std::shared_ptr<AIJobs::Job> job;
    // The old row goes and a new one is built below, because emplace at the end would not replace
    // an entry still in shown_. The job pointer is copied out before the erase destroys the entry
    // holding it.
    if (const auto followed = following_.find(key); followed != following_.end()) {
        job = followed->second.job;
        following_.erase(followed);
        removeShown(key);
    } else if (shown_.contains(key)) {
        // This also covers a failed generation whose row ended() kept: its key is in shown_ but no
        // longer in following_.
        return;
    } else {
        job = jobs_.registerJob(AIJobs::Kind::generate, std::nullopt, {});
    }
    const std::string again = "Call generate_media again with idempotency_key " + quotedKey(key) +
                              ": Orvik then saves this result, without asking or charging again.";
    // The member's name tells whether the charge is final: a settled hold of 12.34 gives
    // credits_charged 12.3, an unsettled one credits_held 12.3.
    JSONValue::Object detail{
        {"pellam_job_id", hold.jobID},
        {"idempotency_key", key},
        {hold.settled ? "credits_charged" : "credits_held", tenths(hold.credits)},
        {"next_step", again},
    };
    if (!hold.kind.empty()) detail["kind"] = hold.kind;
    // A job taken over from showFollowing still has the closure that returns the checking or
    // running note; the final detail goes to end() instead.
    job->liveDetail = [] { return JSONValue::Object{}; };
    job->end(AIJobs::Status::done,
             hold.settled ? "Pellam finished this generation after Orvik quit and charged " + formatCredits(hold.credits) +
                                " credits; its result is not saved yet."
                          : "Pellam finished this generation after Orvik quit; its charge is not confirmed yet (" +
                                formatCredits(hold.credits) + " credits stay held) and its result is not saved yet.",
             JSONValue(std::move(detail)));

    std::shared_ptr<PellamMediaStatus> status = leftStatus(key, hold);
    status->setAIJobID(job->id);
    status->setIssue(localized("Pellam finished it after Orvik quit; its result is not saved yet. Repeat the "
                               "generation with the same idempotency key to save it, without a new charge: ") +
                     quotedKey(key));
    activity_.add(status);
    shown_.emplace(key, std::move(status));
}

void PellamLeftGenerations::showFollowing(const std::string& key, const DailySpendLedger::PendingHold& hold) {
    if (key.empty() || hold.jobID.empty() || shown_.contains(key) || following_.contains(key)) return;
    std::shared_ptr<AIJobs::Job> job = jobs_.registerJob(AIJobs::Kind::generate, std::nullopt, {});
    // The job's closure and the entry in following_ share this one object, so a note changed later
    // by unreachable or running appears the next time the closure is called.
    auto detail = std::make_shared<JSONValue::Object>(JSONValue::Object{
        {"pellam_job_id", hold.jobID},
        {"idempotency_key", key},
        {"credits_held", tenths(hold.credits)},
        {"note", kCheckingNote},
    });
    if (!hold.kind.empty()) (*detail)["kind"] = hold.kind;
    job->liveDetail = [detail] { return *detail; };

    // Until the service answers, the row has no phase: it reads as being prepared.
    std::shared_ptr<PellamMediaStatus> status = leftStatus(key, hold);
    status->setAIJobID(job->id);
    activity_.add(status);
    shown_.emplace(key, std::move(status));
    // The moves come last because the row above still needs the job's id.
    following_.emplace(key, Followed{std::move(job), std::move(detail)});
}

void PellamLeftGenerations::unreachable(const std::string& key, const PellamFailure& failure) {
    const auto followed = following_.find(key);
    // The key may have left following_ meanwhile, through ended, show or taken.
    if (followed == following_.end()) return;
    // The runner's words for the AI, the account's for the person.
    (*followed->second.detail)["note"] = PellamJobError::request(failure).message() + kUnreachableNote;
    if (PellamMediaStatus* status = shownStatus(key))
        status->setIssue(PellamProblem::fromFailure(failure).message + " " +
                         localized("Orvik keeps checking this job at Pellam."));
}

void PellamLeftGenerations::running(const std::string& key, const PellamJobStatus& answer) {
    const auto followed = following_.find(key);
    if (followed == following_.end()) return;
    (*followed->second.detail)["note"] = kRunningNote;
    if (PellamMediaStatus* status = shownStatus(key)) {
        // Clears the text unreachable may have left on the row, now that the service has answered.
        status->setIssue(std::nullopt);
        // An answer that yields no phase of its own is shown as processing.
        status->setPhase(CloudJobPhase::of(answer).value_or(CloudJobPhase::processing()));
    }
}

// Ends the AI job with the detail it showed while running, corrected by what the error proves
// about the charge, then decides whether the row stays.
void PellamLeftGenerations::ended(const std::string& key, PellamPendingSettler::Ending ending,
                                  const std::string& message, const std::optional<PellamJobError>& error) {
    const auto followed = following_.find(key);
    if (followed == following_.end()) return;
    // Job and detail are copied first, since the erase destroys the entry that holds them.
    const std::shared_ptr<AIJobs::Job> job = followed->second.job;
    JSONValue::Object detail = *followed->second.detail;
    following_.erase(followed);
    using Ending = PellamPendingSettler::Ending;
    // show() takes its key out of following_, so a done ending gets this far only when show() did
    // not run for it before. A job that has already ended keeps its own result and only loses its
    // row.
    if (job->status != AIJobs::Status::running || ending == Ending::done) {
        removeShown(key);
        if (job->status == AIJobs::Status::running)
            job->end(AIJobs::Status::done, "Pellam finished this generation after Orvik quit. Call generate_media "
                                           "again with idempotency_key " + quotedKey(key) + " to save its result.");
        return;
    }
    // As a run ends with the same answer: the runner's words, the billing's evidence for the credits
    // (the settler moved the day by it), the task kept listed while it failed or its cost is open.
    const std::optional<PellamJobFailure> failure = error ? error->failure() : std::nullopt;
    const std::optional<double> charged =
        failure && failure->billing ? PellamBilling::confirmedCharge(*failure->billing) : std::nullopt;
    const bool stopped = error && error->kind() == PellamJobError::Kind::stopped;
    const bool free = error && error->provesNothingCharged(false);
    std::string text = stopped ? "The generation was stopped. " + message : message;
    if (ending == Ending::lost) text += " Its credits stay held; the next launch reads this job again.";
    // The note describes a generation still being checked or made, which no longer holds.
    detail.erase("note");
    if (failure) {
        detail["failure"] = failure->jsonValue();
        if (failure->billing) {
            detail["billing"] = failure->billing->json;
            detail["billing_note"] = PellamBilling::guidance(*failure->billing);
        }
    }
    // A confirmed charge of 7.26 replaces credits_held with credits_charged 7.3. With neither a
    // charge nor proof that nothing was charged, credits_held stays and credits_unknown is added
    // beside it.
    if (charged) {
        detail.erase("credits_held");
        detail["credits_charged"] = tenths(*charged);
    } else if (!free) {
        detail["credits_unknown"] = true;
    }
    detail["next_step"] = PellamGenerationRun::endingNextStepText;
    const AIJobs::Status state = stopped ? AIJobs::Status::cancelled : AIJobs::Status::failed;
    job->liveDetail = [] { return JSONValue::Object{}; };
    job->end(state, text, JSONValue(std::move(detail)));
    // Only a stopped job proven free of charge loses its row; a stopped one whose cost is open
    // stays listed like a failed one.
    if (state == AIJobs::Status::failed || !free) {
        if (PellamMediaStatus* status = shownStatus(key)) {
            // A confirmed charge is what the row's credits say from now on.
            if (charged) status->setCredits(charged);
            status->setIssue(text);
        }
    } else {
        removeShown(key);
    }
}

void PellamLeftGenerations::taken(const std::string& key) {
    // Done before the lookup below, because a row made by show() or kept by ended() is in shown_
    // alone and has to go as well.
    removeShown(key);
    const auto followed = following_.find(key);
    if (followed == following_.end()) return;
    const std::shared_ptr<AIJobs::Job> job = followed->second.job;
    following_.erase(followed);
    // A job that is no longer running keeps the result it ended with.
    if (job->status == AIJobs::Status::running)
        job->end(AIJobs::Status::done, "The same generation was asked again with its idempotency key; that call's job "
                                       "follows it now.");
}

// The pointer is borrowed from shown_ and must not be used after removeShown for the same key.
PellamMediaStatus* PellamLeftGenerations::shownStatus(const std::string& key) const {
    const auto it = shown_.find(key);
    return it == shown_.end() ? nullptr : it->second.get();
}

void PellamLeftGenerations::removeShown(const std::string& key) {
    const auto it = shown_.find(key);
    if (it == shown_.end()) return;
    // The activity list is given the raw pointer while shown_ still holds the object; erasing
    // first could leave it dangling.
    activity_.remove(it->second.get());
    shown_.erase(it);
}

}  // namespace tavlen
