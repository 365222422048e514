#include "Tavlen/ai/cloud/PellamGenerationRunOfficial.h"

#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSettlement.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/media/FileURL.h"

#include <QPointer>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace tavlen::PellamGenerationRunOfficial {

namespace fs = std::filesystem;

namespace {

// What a step on the main thread hands back to the waiting worker.
template <typename T>
struct OfficialRunHandOver {
    std::mutex lock;
    std::condition_variable_any ready;
    std::optional<T> value;

    void set(T given) {
        {
            std::lock_guard guard(lock);
            if (value) return;
            value = std::move(given);
        }
        ready.notify_all();
    }
};

// Worker: runs `work` on the main thread with the run (held weakly there) and the hand-over,
// then waits until the work hands a value over or the run is stopped; none when stopped first.
template <typename T>
std::optional<T> officialRunOnMain(PellamGenerationRun& run,
                                   std::function<void(PellamGenerationRun&, std::shared_ptr<OfficialRunHandOver<T>>)> work,
                                   std::stop_token stop) {
    auto handOver = std::make_shared<OfficialRunHandOver<T>>();
    run.services().post([weak = run.weak_from_this(), handOver, work = std::move(work)] {
        if (auto alive = weak.lock()) work(*alive, handOver);
    });
    std::unique_lock guard(handOver->lock);
    handOver->ready.wait(guard, stop, [&] { return handOver->value.has_value(); });
    return handOver->value;
}

const std::shared_ptr<PellamOfficialRecovery>& officialRunHolder(const PellamGenerationRun& run) {
    static const std::shared_ptr<PellamOfficialRecovery> none;
    return run.inputs().official ? run.inputs().official->recovery : none;
}

// The file URL a receipt records for a path: its standardised form.
std::string officialRunFileURL(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    const std::string url = FileURL::fromPath(ec ? file : absolute);
    return PellamOfficialReceipt::standardizedFileURL(url).value_or(url);
}

// Main thread: the receipt's save; a failed one leaves the newer receipt in the holder, and the
// next save writes it again.
void officialRunSave(const std::shared_ptr<PellamOfficialRecovery>& holder) {
    PellamOfficialReceiptHolder::save(holder, [](std::exception_ptr) {});
}

// Main thread: the one reconciliation of the reservation with the charge the receipt's billing
// confirms. The hold counted the same reservation: it is dropped as the ledger moves, so that no
// ending of the run releases or settles it again.
void officialRunSettleOnce(PellamGenerationRun& run, const std::shared_ptr<PellamOfficialRecovery>& holder) {
    if (!run.services().spend || !PellamOfficialGenerateTool::dueSettlement(holder->value)) return;
    run.record().held.reset();
    PellamOfficialGenerateTool::settleReservation(holder, run.services().spend, [](bool, std::exception_ptr) {});
}

}  // namespace

void beforeSubmission(PellamGenerationRun& run, const std::string& key, std::stop_token stop) {
    const std::shared_ptr<const PellamOfficialOperation>& operation = run.inputs().official;
    if (!operation || !run.services().official)
        throw std::logic_error("Orvik could not check the official operation before its submission.");
    using Refusal = std::exception_ptr;
    const std::optional<Refusal> refusal = officialRunOnMain<Refusal>(
        run,
        [operation, key](PellamGenerationRun& onMain, std::shared_ptr<OfficialRunHandOver<Refusal>> handOver) {
            VideoEditProject* project = onMain.project();
            if (!project)
                return handOver->set(std::make_exception_ptr(AIToolError::refusal(closedBeforeSubmissionText)));
            PellamOfficialGenerateTool::confirmScope(
                *onMain.services().official, operation->scope, QPointer(project), operation->key,
                [handOver, operation, key](std::exception_ptr refused) {
                    if (!refused && operation->key != key)
                        refused = std::make_exception_ptr(AIToolError::refusal(keyChangedBeforeSubmissionText));
                    handOver->set(refused);
                });
        },
        stop);
    if (!refusal) throw PellamCancelled();
    if (*refusal) std::rethrow_exception(*refusal);
    if (stop.stop_requested()) throw PellamCancelled();
}

void beforePost(PellamGenerationRun& run, std::stop_token stop) {
    const std::shared_ptr<const PellamOfficialOperation>& operation = run.inputs().official;
    // The runner reports this as not submitted, in these words.
    if (!operation || !run.services().official)
        throw std::logic_error("Orvik could not check the official operation before its POST; no new POST was sent.");
    using Verdict = std::optional<PellamJobError>;
    const std::optional<Verdict> verdict = officialRunOnMain<Verdict>(
        run,
        [operation](PellamGenerationRun& onMain, std::shared_ptr<OfficialRunHandOver<Verdict>> handOver) {
            std::optional<AICallContext> context;
            if (const auto job = onMain.record().job.lock())
                context = AICallContext{job->session, "AI", job->project, job->stopsWith};
            operation->verifyBeforePost(
                *onMain.services().official, onMain.inputs().references.files, QPointer(onMain.project()), context,
                [weak = onMain.weak_from_this()] {
                    const auto alive = weak.lock();
                    return !alive || alive->isCancelled();
                },
                [handOver](Verdict refused) { handOver->set(std::move(refused)); });
        },
        stop);
    // Stopped while waiting: by its owner, or because the run itself is going away.
    if (!verdict)
        throw PellamJobError::notSubmitted(run.weak_from_this().expired() ? runGoneBeforePostText
                                                                          : PellamOfficialOperation::cancelledText);
    if (*verdict) throw **verdict;
    if (stop.stop_requested()) throw PellamJobError::notSubmitted(PellamOfficialOperation::cancelledText);
    // Marked only now that the check passed: every ending posted later knows the request may
    // have reached the service.
    run.services().post([weak = run.weak_from_this()] {
        if (auto alive = weak.lock()) alive->record().requestSent = true;
    });
    // Kill tests: the process ends here, with the receipt written and the POST not yet sent, so
    // that a repeat of the key must answer from the receipt alone.
    if (const char* kill = std::getenv(killBeforePostVariable); kill && std::string_view(kill) == "1")
        std::raise(SIGKILL);
}

void applyStatus(PellamGenerationRun& run, const PellamJobStatus& status) {
    const std::shared_ptr<PellamOfficialRecovery>& holder = officialRunHolder(run);
    if (!holder) return;
    PellamOfficialReceipt next = holder->value;
    try {
        next.apply(status);
    } catch (const std::exception&) {
        // A status the receipt's rules refuse (another job, a step back, a value it cannot
        // hold) leaves the evidence as it was recorded.
        return;
    }
    if (next != holder->value) {
        holder->value = std::move(next);
        officialRunSave(holder);
    }
    officialRunSettleOnce(run, holder);
}

void recordEnding(PellamGenerationRun& run, const std::exception_ptr& error, bool released,
                  std::function<void()> then) {
    const std::shared_ptr<PellamOfficialRecovery>& holder = officialRunHolder(run);
    // A job the service named (in a status, or in a failure that carried its id) was admitted.
    if (!holder || !released || holder->value.jobID || run.submission().id()) return then();
    const PellamGenerationRun::Record& record = run.record();
    std::optional<std::string> rejection;
    if (!record.requestSent) {
        rejection = "local_not_sent";
    } else {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const PellamJobError& caught) {
            if (caught.kind() == PellamJobError::Kind::notSubmitted)
                // Sent and turned away for want of a slot, or stopped between the check and
                // the POST.
                rejection = record.slotRefused ? "too_many_jobs" : "local_not_sent";
            else
                rejection = caught.noChargeCode();
        } catch (...) {
        }
    }
    if (!rejection) return then();
    // The hold went back to the ledger already: the receipt says so together with the reason.
    try {
        holder->value.recordSettlement();
    } catch (const PellamOfficialReceiptError&) {
        return then();
    }
    // And the ledger says it in the same turn as the release, so a crash before the receipt's
    // save cannot give the reservation back a second time on the next launch.
    if (PellamSpendStore* spend = run.services().spend; spend && *rejection == "local_not_sent") {
        if (const auto counted = holder->value.reservation()) {
            DailySpendLedger ledger = spend->ledger();
            ledger.markSettled(PellamOfficialGenerateTool::settlementKey(holder->value), counted->day,
                               DayCalendar::current());
            spend->saveLedger(ledger);
        }
    }
    // The ending answers once the record's save has ended, so that its detail tells whether the
    // evidence reached the disk.
    PellamOfficialReceiptHolder::recordRejection(*rejection, holder,
                                                 [holder, then = std::move(then)](std::exception_ptr failed) {
        // A rejection the receipt refused was never saved: the settlement still is.
        if (failed && !holder->rejectionEvidenceSaved.has_value()) officialRunSave(holder);
        then();
    });
}

fs::path reserveOriginal(PellamGenerationRun& run, const std::string& extension, std::stop_token stop) {
    const fs::path target = PellamGenerationRun::chooseOutputPath(run.inputs().folder, run.inputs().stem, extension);
    const std::string url = officialRunFileURL(target);
    officialRunOnMain<bool>(
        run,
        [url](PellamGenerationRun& onMain, std::shared_ptr<OfficialRunHandOver<bool>> handOver) {
            const std::shared_ptr<PellamOfficialRecovery>& holder = officialRunHolder(onMain);
            if (!holder) return handOver->set(false);
            PellamOfficialReceipt next = holder->value;
            next.savedOriginal = url;
            try {
                next.checkSucceeds(holder->value);
            } catch (const PellamOfficialReceiptError&) {
                // The download goes ahead all the same: the result is made and paid for.
                return handOver->set(false);
            }
            holder->value = std::move(next);
            PellamOfficialReceiptHolder::save(holder, [handOver](std::exception_ptr failed) { handOver->set(!failed); });
        },
        stop);
    return target;
}

void recordSaved(PellamGenerationRun& run, const fs::path& saved, const fs::path& original, std::stop_token stop) {
    officialRunOnMain<bool>(
        run,
        [savedURL = officialRunFileURL(saved), originalURL = officialRunFileURL(original)](
            PellamGenerationRun& onMain, std::shared_ptr<OfficialRunHandOver<bool>> handOver) {
            const std::shared_ptr<PellamOfficialRecovery>& holder = officialRunHolder(onMain);
            if (!holder) return handOver->set(false);
            PellamOfficialReceiptHolder::update(savedURL, originalURL, holder,
                                                [handOver](std::exception_ptr failed) { handOver->set(!failed); });
        },
        stop);
}

}  // namespace tavlen::PellamGenerationRunOfficial
