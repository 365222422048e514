#include "Tavlen/ai/cloud/voice/PellamVoiceCloudBatches.h"

#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AICloneReference.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamPendingHolds.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/film/PellamURLParts.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/media/read/MainThread.h"
#include "core/media/FileURL.h"
#include "platform/system/Uuid.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cctype>
#include <chrono>
#include <cmath>
#include <numeric>
#include <system_error>
#include <variant>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

namespace {

// The extension of a link's last path segment, when it is a short plain word: it becomes part
// of a file name here, so anything else is not taken from the service.
std::optional<std::string> voiceLinkExtension(const std::string& url) {
    std::string_view rest(url);
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    rest = rest.substr(rest.find_last_of('/') == std::string_view::npos ? 0 : rest.find_last_of('/') + 1);
    // The extension is the link's own, as its path reads decoded, whatever its letters.
    const std::string name = url::percentDecoded(rest);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    std::string extension = name.substr(dot + 1);
    // A decoded slash would put the file into another folder and a NUL or other control cut or
    // garble its name; a name past the file system's 255 bytes could not be written, and the paid
    // speech would be lost: those links take the model's extension instead.
    if (extension.size() > 255 - std::string_view("batch-18446744073709551615.").size()) return std::nullopt;
    for (char c : extension)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    return extension;
}

}  // namespace

std::string PellamVoiceCloudBatches::unknownOutcomeText(std::size_t batch) {
    return "The outcome of batch " + std::to_string(batch) +
           " is unknown and no server job id was received. Preserve its submission_key and contact Pellam; it will "
           "not be submitted again.";
}

PellamVoiceCloudBatches::PellamVoiceCloudBatches(PellamVoiceRecovery& recovery,
                                                 std::optional<AIVoiceoverInput::Clone> clone, PellamAPI api,
                                                 std::string key, std::shared_ptr<PellamMediaStatus> status,
                                                 std::function<bool()> canSubmit, PellamSpendStore& spend,
                                                 StoreThread onStoreThread)
    : recovery_(recovery),
      clone_(std::move(clone)),
      api_(std::move(api)),
      key_(std::move(key)),
      status_(std::move(status)),
      canSubmit_(std::move(canSubmit)),
      spend_(spend),
      onStoreThread_(std::move(onStoreThread)) {}

PellamVoiceCloudBatches::~PellamVoiceCloudBatches() = default;

void PellamVoiceCloudBatches::onStore(const std::function<void()>& work) const {
    if (onStoreThread_) {
        onStoreThread_(work);
    } else if (MainThread::isCurrent()) {
        work();
    } else {
        QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
    }
}

void PellamVoiceCloudBatches::showPhase(const CloudJobPhase& phase) const {
    MainThread::post([status = std::weak_ptr<PellamMediaStatus>(status_), phase] {
        if (const auto shown = status.lock()) shown->setPhase(phase);
    });
}

void PellamVoiceCloudBatches::prepareBudget(std::stop_token stop) {
    if (budget_) return;
    if (!quoteBatches(stop)) return;
    reserveQuoted();
}

std::optional<double> PellamVoiceCloudBatches::quoteBatches(std::stop_token stop) {
    // A held budget's quotes are what its holds and batch positions refer to.
    if (budget_) return std::nullopt;
    quotes_.clear();
    quoted_.clear();
    const std::vector<std::size_t> toGenerate = recovery_.value.batchesToGenerate();
    if (toGenerate.empty()) return std::nullopt;
    std::vector<PellamQuote> quotes;
    double total = 0;
    for (std::size_t batch : toGenerate) {
        quotes.push_back(api_.quoteAnyPrice(recovery_.value.plan.batches.at(batch).request, key_, stop));
        total += quotes.back().credits;
        // A price that is none (below zero, past what a number holds, missing) ends the run
        // here, in words, before anyone is asked to pay it or anything is reserved.
        if (!PellamJobGate::usablePrice(quotes.back().credits) || !std::isfinite(total))
            throw AIToolError(PellamJobGate::invalidPriceText);
    }
    quotes_ = std::move(quotes);
    quoted_ = toGenerate;
    return total;
}

void PellamVoiceCloudBatches::reserveQuoted() {
    if (budget_ || quoted_.empty()) return;
    const double total =
        std::accumulate(quotes_.begin(), quotes_.end(), 0.0, [](double sum, const PellamQuote& q) { return sum + q.credits; });
    std::optional<PellamVoiceBudget> reserved;
    onStore([&] { reserved = PellamVoiceBudget::reserve(quotes_, spend_); });
    if (!reserved) throw PellamVoiceBudgetProblem(total);

    budget_ = std::move(reserved);
    positions_.clear();
    for (std::size_t k = 0; k < quoted_.size(); ++k) positions_[quoted_[k]] = k;
    // Each batch's hold is findable from now on, as not sent: a crash before a batch's POST
    // leaves its credits for the next launch to give back. A batch sent before under its key (one
    // to retry, which gets a key of its own when it is sent) leaves that key's hold as it is.
    onStore([this] {
        for (const auto& [batch, position] : positions_) {
            const std::string key = pendingKey(batch);
            if (PellamPendingHolds::mayHaveReachedService(spend_, key)) continue;
            if (const std::optional<PellamHeldCredits>& hold = budget_->held.at(position); hold && hold->held)
                PellamPendingHolds::keepUntilSent(spend_, key, *hold->held, holder_);
        }
    });
    MainThread::post([status = std::weak_ptr<PellamMediaStatus>(status_), total] {
        if (const auto shown = status.lock()) shown->setCredits(total);
    });
}

void PellamVoiceCloudBatches::releaseBudget() {
    if (budget_) onStore([this] {
        // The holds given back here were never sent: their pending entries go with them.
        for (const auto& [batch, position] : positions_)
            if (budget_->held.at(position)) PellamPendingHolds::forgetUnsent(spend_, pendingKey(batch), holder_);
        budget_->releaseAll();
    });
}

void PellamVoiceCloudBatches::releaseUnsent() {
    if (!budget_) return;
    for (const auto& [batch, position] : positions_) {
        if (!budget_->held.at(position)) continue;
        const std::string key = pendingKey(batch);
        // One that may be at the service stays for the next launch to settle.
        if (!key.empty() && PellamPendingHolds::mayHaveReachedService(spend_, key)) continue;
        PellamPendingHolds::forgetUnsent(spend_, key, holder_);
        budget_->release(position);
    }
}

std::optional<fs::path> PellamVoiceCloudBatches::rawFile(std::size_t batch, bool generateMissing, std::stop_token stop) {
    const PellamVoiceCheckpoint::Batch& state = recovery_.value.batches.at(batch);
    if (!state.hasAudio() && !(state.submitted && !state.retryable)) {
        if (!generateMissing) return std::nullopt;
        prepareBudget(stop);
        submit(batch, stop);
        return fetch(batch, stop);
    }
    if (!state.remote) {
        if (!state.serverID) throw AIToolError::refusal(unknownOutcomeText(batch));
        resume(batch, stop);
    }
    return fetch(batch, stop);
}

PellamJobRun PellamVoiceCloudBatches::runner(std::size_t batch) const {
    PellamJobRun run;
    run.api = api_;
    run.key = key_;
    run.sleep = sleep;
    run.clock = clock;
    run.quit = quit;
    run.maxWait = longestWait;
    run.checkpoint = [this, batch, noted = std::make_shared<bool>(false)](const PellamJobStatus& status, std::stop_token) {
        recordServerID(status.jobID, batch, recovery_);
        // Once per job: the pending hold learns the job it waits for.
        if (*noted || status.jobID.empty()) return;
        *noted = true;
        const std::string key = pendingKey(batch);
        if (!key.empty()) onStore([&] { PellamPendingHolds::noteJob(spend_, key, holder_, status.jobID); });
    };
    return run;
}

void PellamVoiceCloudBatches::recordServerID(const std::string& id, std::size_t batch, PellamVoiceRecovery& recovery) {
    recovery.value.batches.at(batch).serverID = id;
    recovery.save();
}

void PellamVoiceCloudBatches::resume(std::size_t batch, std::stop_token stop) {
    const PellamJobRun run = runner(batch);
    try {
        const PellamJobStatus first = api_.jobStatus(*recovery_.value.batches.at(batch).serverID, key_, stop);
        recordServerID(first.jobID, batch, recovery_);
        const auto deadline = clock() + std::chrono::seconds(static_cast<long>(longestWait));
        // A resumed job shows no phases while it is followed.
        const PellamJobStatus end = run.wait(first, deadline, {}, stop);
        recovery_.value.record(end, batch);
        recovery_.save();
        if (end.billing) settleLeftHold(batch, PellamBilling::confirmedCharge(*end.billing));
    } catch (const PellamJobError& error) {
        const std::optional<PellamJobFailure> failure = error.failure();
        if (failure && failure->billing) settleLeftHold(batch, PellamBilling::confirmedCharge(*failure->billing));
        if (failure && failure->billing && PellamBilling::confirmedCharge(*failure->billing) == 0.0) {
            // Left for the run's next save; the hold belongs to the run that sent it.
            PellamVoiceCheckpoint::Batch& state = recovery_.value.batches.at(batch);
            state.retryable = true;
            state.uncertain = 0;
        }
        throw;
    }
}

void PellamVoiceCloudBatches::uploadCloneReference(std::stop_token stop) {
    if (!clone_ || recovery_.value.referenceURL) return;
    const fs::path reference = makeCloneReference(clone_->url, recovery_.file.parent_path(), clone_->start,
                                                  clone_->seconds, [stop] { return stop.stop_requested(); });
    showPhase(CloudJobPhase::uploading());
    const std::string url = api_.upload(reference, referenceContentType, referencePurpose, key_, [](double) {}, stop);
    recovery_.value.referenceURL = url;
    recovery_.save();
}

void PellamVoiceCloudBatches::submit(std::size_t batch, std::stop_token stop) {
    const auto found = positions_.find(batch);
    if (found == positions_.end()) throw AIToolError::refusal(noBudgetText);
    const std::size_t position = found->second;
    const double quoted = quotes_.at(position).credits;
    // A batch retried in the run that gave its hold back holds its quote again, so that what
    // it may cost counts against today's budget once more.
    if (budget_ && !budget_->held.at(position)) {
        std::optional<PellamVoiceBudget> again;
        onStore([&] { again = PellamVoiceBudget::reserve({quotes_.at(position)}, spend_); });
        if (!again) throw PellamVoiceBudgetProblem(quoted);
        budget_->held.at(position) = std::move(again->held.front());
    }

    uploadCloneReference(stop);

    PellamVoiceCheckpoint& checkpoint = recovery_.value;
    PellamJobRequest request = checkpoint.plan.batches.at(batch).request;
    request.maxCredits = quoted;
    if (checkpoint.referenceURL) request.inputs[referenceInput] = *checkpoint.referenceURL;
    if (checkpoint.batches.at(batch).retryable) {
        // The hold moves to the new key below; the old key's entry, never sent, goes.
        const std::string unsentKey = pendingKey(batch);
        onStore([&] { PellamPendingHolds::forgetUnsent(spend_, unsentKey, holder_); });
        request.idempotencyKey = platform::Uuid::random().toLowerString();
    }
    checkpoint.plan.batches.at(batch).request = request;
    checkpoint.markSubmitted(batch);
    PellamSubmission submission;

    // Whatever fails, the changes stay in memory for the run's next save.
    const auto takeJobID = [&] {
        if (std::optional<std::string> id = submission.id()) checkpoint.batches.at(batch).serverID = std::move(id);
    };
    const auto giveBack = [&] {
        if (budget_) onStore([&] {
            budget_->release(position);
            PellamPendingHolds::forget(spend_, pendingKey(batch), holder_);
        });
        checkpoint.batches.at(batch).retryable = true;
    };

    try {
        // A quit or a crash while the batch runs at the service leaves its hold to be settled
        // from the job's billing at the next launch.
        if (budget_)
            if (const std::optional<PellamHeldCredits>& hold = budget_->held.at(position); hold && hold->held)
                onStore([&] {
                    PellamPendingHolds::keepUntilSent(spend_, pendingKey(batch), *hold->held, holder_);
                    PellamPendingHolds::noteSent(spend_, pendingKey(batch), holder_);
                });
        // From here a crash leaves the batch submitted: never sent again, only followed or reported.
        recovery_.save();
        if (stop.stop_requested()) throw PellamCancelled();
        if (!canSubmit_()) throw AIToolError::refusal(projectChangedText);
    } catch (...) {
        takeJobID();
        if (!checkpoint.batches.at(batch).hasAudio()) giveBack();
        throw;
    }

    try {
        const PellamJobRun run = runner(batch);
        const auto deadline = clock() + std::chrono::seconds(static_cast<long>(longestWait));
        const std::weak_ptr<PellamMediaStatus> status = status_;
        const PellamJobRun::OnUpdate onUpdate = [&submission, status](const PellamJobRun::Update& update) {
            handleJobUpdate(update, submission, status);
        };
        const PellamJobStatus first = run.submit(request, deadline, onUpdate, stop);
        const PellamJobStatus end = run.wait(first, deadline, onUpdate, stop);
        checkpoint.record(end, batch);

        std::optional<double> charged;
        if (end.billing) charged = PellamBilling::confirmedCharge(*end.billing);
        if (!charged) charged = end.creditsCharged;
        const double x = charged.value_or(quoted);
        if (budget_) onStore([&] {
            budget_->settle(position, x);
            PellamPendingHolds::forget(spend_, pendingKey(batch), holder_);
        });
        checkpoint.batches.at(batch).charged = x;
        checkpoint.batches.at(batch).uncertain = 0;
        recovery_.save();
    } catch (...) {
        takeJobID();
        if (!checkpoint.batches.at(batch).hasAudio()) {
            bool nothingCharged = false;
            try {
                throw;
            } catch (const PellamJobError& error) {
                nothingCharged = error.provesNothingCharged(submission.notNamed());
            } catch (...) {
            }
            if (nothingCharged) {
                giveBack();
            } else {
                if (budget_) onStore([&] { budget_->markUncertain(position); });
                checkpoint.batches.at(batch).uncertain = quoted;
            }
        }
        throw;
    }
}

void PellamVoiceCloudBatches::settleLeftHold(std::size_t batch, std::optional<double> charged) {
    const std::string key = pendingKey(batch);
    if (!charged || key.empty()) return;
    // Once per key whoever comes first: the launch's settler or this resume.
    onStore([&] {
        DailySpendLedger ledger = spend_.ledger();
        if (!ledger.pending.contains(key)) return;
        ledger.settlePending(key, *charged, DayCalendar::current());
        spend_.saveLedger(ledger);
    });
}

std::string PellamVoiceCloudBatches::pendingKey(std::size_t batch) const {
    const std::string& key = recovery_.value.plan.batches.at(batch).request.idempotencyKey;
    return key.empty() ? std::string() : "voiceover:" + key;
}

fs::path PellamVoiceCloudBatches::fetch(std::size_t batch, std::stop_token stop) {
    PellamVoiceCheckpoint::Batch& state = recovery_.value.batches.at(batch);
    const std::optional<PellamJobResult> result =
        state.remote ? PellamJobResult::decode(*state.remote) : std::optional<PellamJobResult>();
    if (!result) throw AIToolError::refusal(noVoiceFileText);
    if (state.rawFile) {
        std::error_code error;
        if (const std::optional<fs::path> stored = FileURL::toPath(*state.rawFile);
            stored && fs::is_regular_file(*stored, error))
            return *stored;
    }

    const fs::path destination =
        recovery_.file.parent_path() / voiceFileName(batch, result->url, recovery_.value.plan.model.kind);
    showPhase(CloudJobPhase::downloading());
    try {
        api_.download(result->url, destination, [this](double fraction) { showDownloadProgress(fraction); }, stop);
    } catch (...) {
        throw PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage::download, std::current_exception());
    }
    state.rawFile = FileURL::fromPath(destination);
    try {
        recovery_.save();
    } catch (const PellamVoiceProcessingError& failed) {
        throw PellamVoiceProcessingError(PellamVoiceCheckpoint::Stage::download, failed.underlying);
    }
    return destination;
}

std::string PellamVoiceCloudBatches::voiceFileName(std::size_t batch, const std::string& resultURL,
                                                   const std::string& modelKind) {
    const std::string extension = voiceLinkExtension(resultURL).value_or(modelKind == "voice_clone" ? "wav" : "mp3");
    return "batch-" + std::to_string(batch) + "." + extension;
}

void PellamVoiceCloudBatches::handleJobUpdate(const PellamJobRun::Update& update, PellamSubmission& submission,
                                              const std::weak_ptr<PellamMediaStatus>& status) {
    std::optional<CloudJobPhase> phase;
    if (std::holds_alternative<PellamJobRun::WaitingForSlot>(update)) {
        phase = CloudJobPhase::queued();
    } else {
        const PellamJobStatus& job = std::get<PellamJobStatus>(update);
        submission.setID(job.jobID);
        phase = CloudJobPhase::of(job);
    }
    if (!phase) return;
    MainThread::post([status, phase = *phase] {
        if (const auto shown = status.lock()) shown->setPhase(phase);
    });
}

double PellamVoiceCloudBatches::shownFraction(double fraction) {
    if (!(fraction >= 0)) return 0;
    return std::floor(std::min(fraction, 1.0) * 100) / 100;
}

void PellamVoiceCloudBatches::showDownloadProgress(double fraction) const {
    showPhase(CloudJobPhase::downloading(shownFraction(fraction)));
}

}  // namespace tavlen
