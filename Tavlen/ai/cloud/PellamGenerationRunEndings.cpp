// The endings of a generation run: how a stop or an error is read, whether the held credits go
// back, whether the charge stays in doubt, and the answers the AI's job tools hand on. A promise
// that nothing was spent rests on one piece of evidence each: nothing had reached the service,
// the run was stopped before its first step, or the service's own no-charge proof.
//
// A stop is read as such when the error is the stop itself (PellamCancelled, an ffmpeg run
// ended by the stop) and also when any other error that is no job runner error arrives after
// the run was cancelled: the stop is what cut the transfer or the copy short, and what the
// stop costs depends only on how far the run had come (sent, finished), not on the error's wording.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/cloud/budget/PellamPendingHolds.h"

#include "Tavlen/ai/cloud/PellamGenerationRunOfficial.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamEditingCopy.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamGenerationFrame.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"

#include <cmath>
#include <system_error>

namespace tavlen {

using mcpkit::JSONValue;
namespace fs = std::filesystem;

namespace {

const char* const kRunEndingInsufficientNextStep =
    "Nothing further will be generated. Notify the user in their conversation language of insufficient credits and "
    "provide recharge_url. Keep the original task identity; do not repeatedly ask for approval or retry payments.";
const char* const kRunEndingRecoveryNote =
    "Known rejection could not be persisted. This process has no-charge evidence; a restart will conservatively "
    "retain unknown outcome and block replay.";
const char* const kRunEndingCaptionNextStep =
    "Optional SRT: add_clips with this caption_file only if the user wants subtitles. Captions may be returned even "
    "when enable_caption=false.";
const char* const kRunEndingVideoSoundNote =
    "Generated clips may carry their own sound; it plays with the clip. Lower or mute the clip's volume (edit_clip) "
    "when you add your own music or narration.";
constexpr const char* kRunEndingMetadataCopied[] = {"content_type",  "fps",
                                                   "seed",          "billing_duration_seconds",
                                                   "has_alpha",     "has_transparency",
                                                   "caption_status", "caption_retry_after_seconds"};

// How an ending treats the credits it held.
enum class RunEndingCredits { release, keep, doubt };

// What one ending does: the credit decision, the flag (none: unchanged), the end state, the
// message, and whether the status shows the message before finishing.
struct RunEndingDecision {
    RunEndingCredits credits = RunEndingCredits::doubt;
    std::optional<bool> unconfirmed;
    AIJobs::Status state = AIJobs::Status::failed;
    std::string message;
    bool issueFirst = false;
    bool doubtFlag = false;  // the flag follows the doubt rule
};

double runEndingTenths(double value) { return std::round(value * 10) / 10; }

std::string runEndingAbsolute(const fs::path& file) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    return (error ? file : absolute).lexically_normal().string();
}

bool runEndingIsStopError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PellamCancelled&) {
        return true;
    } catch (const FFmpegProcessError& ffmpeg) {
        return ffmpeg.kind() == FFmpegProcessError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

}  // namespace

void PellamGenerationRun::endBeforeStart() {
    // Nothing was uploaded or sent: the held credits go back.
    const bool held = record_.held.has_value();
    if (record_.held) {
        record_.held->release();
        record_.held.reset();
    }
    const auto answer = [self = shared_from_this()] {
        self->finish(AIJobs::Status::cancelled, stoppedBeforeStartText, std::nullopt);
        self->leaveActivity();
    };
    if (!inputs_.official) return answer();
    PellamGenerationRunOfficial::recordEnding(*this, nullptr, held, answer);
}

void PellamGenerationRun::endAfterError(std::exception_ptr error) {
    RunEndingDecision decision;
    // The run's own stop, as isCancelled() reads it.
    const bool cancelled = isCancelled();
    const bool notNamed = submission().notNamed();

    const auto stoppedText = [](const PellamJobError& jobError) {
        return "The generation was stopped. " + jobError.message();
    };
    const auto cancellation = [&] {
        if (!record_.requestSent) {
            decision = {RunEndingCredits::release, std::nullopt, AIJobs::Status::cancelled, stoppedBeforeSentText};
        } else if (record_.serverFinished) {
            decision = {RunEndingCredits::keep, false, AIJobs::Status::cancelled, stoppedWhileDownloadingText};
        } else {
            decision = {RunEndingCredits::keep, std::nullopt, AIJobs::Status::cancelled, stoppedWaitingText};
            decision.doubtFlag = true;
        }
    };

    // The service ended the job without a result: a hold it keeps has nothing to offer later.
    bool failedThere = false;
    if (!error) error = std::make_exception_ptr(std::runtime_error("no error was given"));
    try {
        std::rethrow_exception(error);
    } catch (const PellamJobError& jobError) {
        const bool provesFree = jobError.provesNothingCharged(notNamed);
        failedThere = jobError.kind() == PellamJobError::Kind::failed;
        switch (jobError.kind()) {
        case PellamJobError::Kind::stopped:
            switch (jobError.stop().value_or(PellamJobError::Stop::unknown)) {
            case PellamJobError::Stop::nothingCharged:
                decision = {RunEndingCredits::release, false, AIJobs::Status::cancelled, stoppedText(jobError)};
                break;
            case PellamJobError::Stop::alreadyStarted:
                decision = {RunEndingCredits::keep, false, AIJobs::Status::cancelled, stoppedText(jobError), true};
                break;
            case PellamJobError::Stop::unknown:
                decision = {RunEndingCredits::keep, true, AIJobs::Status::cancelled, stoppedText(jobError), true};
                break;
            }
            break;
        case PellamJobError::Kind::notSubmitted:
            decision = {provesFree ? RunEndingCredits::release : RunEndingCredits::keep, false,
                        cancelled ? AIJobs::Status::cancelled : AIJobs::Status::failed, jobError.message()};
            break;
        default:  // failed, request, badAnswer, timedOut
            if (provesFree) {
                decision = {RunEndingCredits::release, std::nullopt, AIJobs::Status::failed, jobError.message()};
            } else {
                decision = {RunEndingCredits::keep, record_.requestSent, AIJobs::Status::failed, jobError.message()};
            }
            break;
        }
    } catch (...) {
        if (runEndingIsStopError(error) || cancelled) {
            cancellation();
        } else {
            try {
                std::rethrow_exception(error);
            } catch (const PellamGenerationFrame::Problem& problem) {
                decision = {RunEndingCredits::release, std::nullopt, AIJobs::Status::failed, problem.message};
            } catch (const PellamFailure& failure) {
                decision.message = PellamJobError::request(failure).message();
            } catch (const AIToolFailure& toolError) {
                decision.message = toolError.message();
            } catch (const FFmpegProcessError& ffmpeg) {
                decision.message = "Orvik could not save the result: " + ffmpeg.errorDescription();
            } catch (const std::exception& other) {
                decision.message = std::string("Orvik could not save the result: ") + other.what();
            } catch (...) {
                decision.message = "Orvik could not save the result: an unknown error occurred.";
            }
            if (decision.credits == RunEndingCredits::doubt) decision.doubtFlag = true;
        }
    }

    // Release or flag first, then the issue, then the answer.
    const auto release = [this] {
        if (record_.held) {
            record_.held->release();
            record_.held.reset();
        }
    };
    const bool held = record_.held.has_value();
    switch (decision.credits) {
    case RunEndingCredits::release:
        release();
        break;
    case RunEndingCredits::keep:
        break;
    case RunEndingCredits::doubt:
        if (!record_.requestSent) {
            release();
            decision.unconfirmed = false;
            decision.doubtFlag = false;
        }
        break;
    }
    if (decision.doubtFlag) {
        if (!record_.requestSent) {
            decision.unconfirmed = false;
        } else if (record_.serverFinished) {
            decision.unconfirmed = false;
        } else {
            const bool provenFree = record_.lastFailure && record_.lastFailure->billing &&
                                    PellamBilling::confirmedCharge(*record_.lastFailure->billing) == 0.0;
            decision.unconfirmed = !provenFree;
        }
    }
    if (failedThere && record_.held && services_.spend && !inputs_.official)
        PellamPendingHolds::noteFailed(*services_.spend, inputs_.idempotencyKey, record_.id.toString());
    if (decision.unconfirmed) record_.creditsUnconfirmed = *decision.unconfirmed;
    if (decision.issueFirst && record_.status) record_.status->setIssue(decision.message);

    const auto answer = [self = shared_from_this(), state = decision.state, message = decision.message] {
        self->finish(state, message, std::nullopt);
        self->leaveActivity();
    };
    if (!inputs_.official) return answer();
    PellamGenerationRunOfficial::recordEnding(*this, error, held && !record_.held, answer);
}

void PellamGenerationRun::finish(AIJobs::Status state, const std::string& message,
                                 const std::optional<JSONValue>& details) {
    // Credits given back: nothing is pending for a later launch. A hold that stays (settled, or
    // still in doubt) stays findable by its key: a later launch settles it from the job's billing,
    // and a repeat of the key reaches the same job without counting it again.
    if (services_.spend && !inputs_.official && !record_.held)
        PellamPendingHolds::forget(*services_.spend, inputs_.idempotencyKey, record_.id.toString());
    const std::shared_ptr<AIJobs::Job> job = record_.job.lock();
    if (!job) return;
    if ((state == AIJobs::Status::failed || record_.creditsUnconfirmed) && record_.status)
        record_.status->setIssue(message);

    JSONValue::Object detail;
    if (details && details->objectValue()) detail = *details->objectValue();
    if (const std::optional<std::string> id = submission().id()) detail["pellam_job_id"] = *id;
    detail["model_id"] = record_.modelID;
    JSONValue::Array keys;
    for (const std::string& key : record_.requestKeys) keys.emplace_back(key);
    detail["submission_keys"] = std::move(keys);
    detail["idempotency_key"] = inputs_.idempotencyKey;
    if (const std::shared_ptr<PellamOfficialRecovery>& recovery = inputs_.official ? inputs_.official->recovery : nullptr) {
        if (const std::optional<std::string>& rejection = recovery->value.submissionRejection) {
            detail["recovery_state"] = "confirmed_not_submitted";
            detail["rejection_code"] = *rejection;
            detail["charged"] = false;
        }
        if (recovery->rejectionEvidenceSaved) detail["recovery_evidence_saved"] = *recovery->rejectionEvidenceSaved;
        if (recovery->rejectionEvidenceSaved == false) detail["recovery_note"] = kRunEndingRecoveryNote;
    }
    if (record_.billing) {
        detail["billing"] = record_.billing->json;
        detail["billing_note"] = PellamBilling::guidance(*record_.billing);
    }
    if (record_.generationStatus) detail["generation_status"] = *record_.generationStatus;
    if (record_.deliveryStatus) detail["delivery_status"] = *record_.deliveryStatus;
    if (record_.remoteResult) detail["remote_result"] = record_.remoteResult->metadata;
    if (record_.savedOriginal) detail["original_file"] = runEndingAbsolute(*record_.savedOriginal);
    if (record_.lastFailure) detail["failure"] = record_.lastFailure->jsonValue();
    if (record_.creditsUnconfirmed && (!record_.billing || !PellamBilling::confirmedCharge(*record_.billing)))
        detail["credits_unknown"] = true;
    if (state != AIJobs::Status::done) detail["next_step"] = endingNextStepText;
    if (state != AIJobs::Status::done && record_.lastFailure && record_.lastFailure->code == "insufficient_credits") {
        std::optional<std::string> link = record_.lastFailure->rechargeURL;
        if (!link && services_.rechargeURL) link = services_.rechargeURL();
        detail["recharge_url"] = link ? JSONValue(*link) : JSONValue(nullptr);
        detail["next_step"] = kRunEndingInsufficientNextStep;
    }

    // The first ending wins: a job that already left running keeps what it ended with.
    job->end(state, message, JSONValue(std::move(detail)));
}

void PellamGenerationRun::succeed(const fs::path& file, const PellamJobResult& result, std::optional<double> charged,
                                  const std::optional<fs::path>& captionFile,
                                  const std::optional<std::string>& captionIssue) {
    const std::shared_ptr<AIJobs::Job> job = record_.job.lock();
    std::optional<AICallContext> context;
    if (job) context = AICallContext{job->session, "AI", job->project, job->stopsWith};
    // The run's project while it is open, as project() finds it.
    const VideoEditProject* owner = project();
    const auto grant = [this](const fs::path& granted) {
        if (services_.grants) services_.grants->grant({granted});
    };
    if (!owner || !services_.workspace || !services_.workspace->isReadableWithoutAsking(file, owner, context))
        grant(file);

    const PellamGenerationKind kind = inputs_.generation.kind;
    JSONValue::Object answer;
    answer["file"] = services_.workspace ? services_.workspace->displayPath(file, context) : runEndingAbsolute(file);
    answer["kind"] = std::string(PellamGenerationKinds::wireName(kind));
    answer["model"] = record_.modelTitle;
    const double spentToday = services_.spend ? services_.spend->spent(PellamSpendStore::Clock::now()) : 0;
    answer["spent_today_credits"] = runEndingTenths(spentToday);
    answer["daily_limit_credits"] = services_.spend ? services_.spend->dailyLimit() : PellamSpendStore::defaultDailyLimit;
    const bool audio = kind == PellamGenerationKind::music || kind == PellamGenerationKind::soundEffect;
    answer["next_step"] = std::string("Put it on the timeline with add_clips using file") +
                          (audio ? " (track new_audio)." : ".") + " It is also kept in the user's Pellam library.";
    if (const std::optional<std::string> id = submission().id()) answer["pellam_job_id"] = *id;
    if (result.width && result.height) {
        answer["width"] = std::round(*result.width);
        answer["height"] = std::round(*result.height);
    }
    if (result.duration) answer["duration"] = *result.duration;
    if (charged) answer["credits_charged"] = runEndingTenths(*charged);
    if (captionFile) {
        grant(*captionFile);
        answer["caption_file"] = runEndingAbsolute(*captionFile);
        answer["caption_next_step"] = kRunEndingCaptionNextStep;
    }
    if (captionIssue) answer["caption_issue"] = *captionIssue;
    for (const char* name : kRunEndingMetadataCopied) {
        if (const auto found = result.metadata.find(name); found != result.metadata.end()) answer[name] = found->second;
    }
    answer["result_url"] = result.url;
    if (record_.savedOriginal && *record_.savedOriginal != file) {
        grant(*record_.savedOriginal);
        answer["original_file"] = runEndingAbsolute(*record_.savedOriginal);
        answer["file_content_type"] = "video/mp4";
        answer["import_note"] = PellamEditingCopy::importNote(*record_.savedOriginal);
    }
    if (PellamGenerationKinds::isVideo(kind)) answer["note"] = kRunEndingVideoSoundNote;

    if (services_.spend && !inputs_.official)
        PellamPendingHolds::noteFiles(*services_.spend, inputs_.idempotencyKey, record_.id.toString(), {},
                                      runEndingAbsolute(file));
    finish(AIJobs::Status::done, "Made " + file.filename().string() + ".", JSONValue(std::move(answer)));
    // Leaving twice is harmless, so the answer does not depend on its caller doing it.
    leaveActivity();
}

void PellamGenerationRun::leaveActivity() {
    if (!record_.status || !services_.activity) return;
    services_.activity->ended(record_.status.get());
}

}  // namespace tavlen
