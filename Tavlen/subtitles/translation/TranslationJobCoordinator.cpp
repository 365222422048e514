/*
 * Carries one accepted set of cues at a time through a translation session and ends it through the
 * caller's completion. translate() stores and publishes the job, run() takes it up with a session,
 * and runBatch() repeats by way of the worker until no cue is left. Blocking session calls happen
 * on the worker, while the job's state changes on the main thread. The stored completion doubles
 * as the busy mark; finish() takes it out, so success, failure, cancelling and the start timeout
 * can't end one job twice.
 */
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"

#include "Tavlen/editor/controller/TaskRunner.h"
#include "model/project/Localized.h"
#include "Tavlen/media/read/MainThread.h"

#include <algorithm>

namespace tavlen {

TranslationJobCoordinator::TranslationJobCoordinator(QObject* parent)
    : QObject(parent), worker_(makeSerialTaskRunner("TranslationJobs")) {
    startWatchdog_.setSingleShot(true);
}

TranslationJobCoordinator::~TranslationJobCoordinator() {
    // Cancel before the wait below, which could otherwise last as long as the engine needs for its
    // batch. Answers posted after that find the guarded pointer empty, so an unfinished job's
    // completion is not called.
    if (session_) session_->cancel();
    worker_.reset();  // waits for a batch still in the engine
}

TranslationJobCoordinator& TranslationJobCoordinator::shared() {
    // Never deleted, so its timer and worker are not torn down among the static objects at exit.
    static auto* coordinator = new TranslationJobCoordinator();
    return *coordinator;
}

void TranslationJobCoordinator::setPhase(Phase phase) {
    if (phase == phase_) return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void TranslationJobCoordinator::setPendingJob(std::optional<PendingJob> job) {
    if (job == pendingJob_) return;
    // Stored before the signal, because the host view reads pendingJob() again when it hears it.
    pendingJob_ = std::move(job);
    emit pendingJobChanged();
}

void TranslationJobCoordinator::translate(std::vector<CueRequest> cues, std::optional<std::string> source,
                                          std::string target, std::optional<std::uint64_t> owner, Completion done) {
    // The refusal goes to the new caller alone; the running job and its phase stay as they are.
    if (continuation_) {
        done({}, std::make_exception_ptr(HostError(localized("Another translation is still running."))));
        return;
    }
    if (cues.empty()) {
        done({}, nullptr);
        return;
    }
    // finish() does not clear this, so the owner can still be read once the job has ended, along
    // with a failed phase.
    ownerGeneration_ = owner;
    cancelRequested_ = false;
    actionStarted_ = false;
    const platform::Uuid jobID = platform::Uuid::random();
    currentJobID_ = jobID;
    const int total = static_cast<int>(cues.size());
    pending_ = std::move(cues);
    setPhase(Phase::running(0, total));
    // One configuration for every job, invalidated each time: two jobs with the same languages
    // still differ, so the host view opens a session for each.
    if (!configuration_) configuration_ = TranslationConfiguration{};
    configuration_->source = std::move(source);
    configuration_->target = std::move(target);
    configuration_->invalidate();
    // Must be in place before the job is published: run() turns a job away while no completion is
    // stored.
    continuation_ = std::move(done);
    setPendingJob(PendingJob{jobID, *configuration_});
    armStartWatchdog(jobID);
}

void TranslationJobCoordinator::armStartWatchdog(const platform::Uuid& jobID) {
    startWatchdog_.stop();
    // The timer is reused, so the previous job's handler is removed first; otherwise one more
    // would stay connected after every job.
    startWatchdog_.disconnect(this);
    connect(&startWatchdog_, &QTimer::timeout, this, [this, jobID] {
        if (currentJobID_ != jobID || actionStarted_ || !continuation_) return;
        finish({}, std::make_exception_ptr(HostError(localized("Translation didn’t start. Close the panel and try again."))),
               jobID);
    });
    startWatchdog_.start(startTimeout_);
}

bool TranslationJobCoordinator::isActive(const platform::Uuid& jobID) const {
    return currentJobID_ == jobID && !cancelRequested_;
}

void TranslationJobCoordinator::run(const PendingJob& job, std::shared_ptr<TranslationSession> session) {
    // The host view's call arrives late, so the job may have been cancelled, timed out or
    // replaced, or already have a session. A null session leaves the job waiting, and the watchdog
    // then fails it.
    if (currentJobID_ != job.id || !continuation_ || actionStarted_ || !session) return;
    actionStarted_ = true;
    startWatchdog_.stop();
    session_ = session;
    const platform::Uuid jobID = job.id;
    if (!isActive(jobID)) return fail(jobID, std::make_exception_ptr(TranslationCancelledError()));
    offMain([session] { session->prepareTranslation(); },
            [this, jobID, session](std::exception_ptr error) {
                if (error) return fail(jobID, error);
                if (!isActive(jobID)) return fail(jobID, std::make_exception_ptr(TranslationCancelledError()));
                runBatch(jobID, session, std::make_shared<Translations>(), 0);
            });
}

// Handles one slice of the cues and is called again from the main thread with the next start.
// Between slices the event loop runs, so a cancel can get in and the stack does not grow with the
// number of batches.
void TranslationJobCoordinator::runBatch(const platform::Uuid& jobID, std::shared_ptr<TranslationSession> session,
                                         std::shared_ptr<Translations> result, std::size_t from) {
    if (!isActive(jobID)) return fail(jobID, std::make_exception_ptr(TranslationCancelledError()));
    if (from >= pending_.size()) return finish(std::move(*result), nullptr, jobID);
    // With 70 cues the slices are 0 to 32, 32 to 64 and 64 to 70; the call with from = 70 then
    // finishes the job.
    const std::size_t to = std::min(pending_.size(), from + static_cast<std::size_t>(batchSize));
    std::vector<TranslationRequest> requests;
    for (std::size_t i = from; i < to; ++i) requests.push_back({pending_[i].text, pending_[i].cueID.toString()});
    // Shared by both steps: the worker fills it, and the main thread reads it only after that work
    // has ended.
    auto responses = std::make_shared<std::vector<TranslationResponse>>();
    offMain([session, requests = std::move(requests), responses] { *responses = session->translations(requests); },
            [this, jobID, session, result, from, to, responses](std::exception_ptr error) {
                if (error) return fail(jobID, error);
                // A cancel made while the engine worked drops this batch's answers.
                if (!isActive(jobID)) return fail(jobID, std::make_exception_ptr(TranslationCancelledError()));
                // Answers are matched by the id sent along, not by position. One without a
                // readable id is skipped, so its cue is simply absent from the result.
                for (const TranslationResponse& r : *responses) {
                    if (!r.clientIdentifier) continue;
                    if (auto id = platform::Uuid::fromString(*r.clientIdentifier)) (*result)[*id] = r.targetText;
                }
                setPhase(Phase::running(static_cast<int>(to), static_cast<int>(pending_.size())));
                runBatch(jobID, session, result, to);
            });
}

void TranslationJobCoordinator::fail(const platform::Uuid& jobID, std::exception_ptr error) {
    // A requested cancel outranks whatever error the stopped engine reports, so the caller sees a
    // cancellation and not a failure.
    bool cancellation = cancelRequested_;
    try {
        std::rethrow_exception(error);
    } catch (const TranslationCancelledError&) {
        cancellation = true;
    } catch (...) {
    }
    finish({}, cancellation ? std::make_exception_ptr(TranslationCancelledError()) : error, jobID);
}

void TranslationJobCoordinator::cancel() {
    if (!continuation_) return;
    cancelRequested_ = true;
    setPendingJob(std::nullopt);
    if (actionStarted_) {
        // The running batch stops in the engine; the job ends when it comes back.
        if (session_) session_->cancel();
        // Until then the completion stays stored, so isBusy() holds and a new translate() is
        // refused.
        return;
    }
    // No session has started, so no worker answer will come to end the job; it ends here.
    finish({}, std::make_exception_ptr(TranslationCancelledError()), currentJobID_);
}

void TranslationJobCoordinator::finish(Translations result, std::exception_ptr error,
                                       const std::optional<platform::Uuid>& jobID) {
    if (!continuation_) return;
    if (currentJobID_ != jobID) return;
    // The completion is taken out and the job's state cleared before anything is signalled or
    // called, so the completion may start the next translate() at once.
    Completion done = std::move(continuation_);
    // A moved-from std::function has no guaranteed value, and isBusy() depends on this one being
    // empty.
    continuation_ = nullptr;
    pending_.clear();
    // cancel() passes currentJobID_ itself by reference, so jobID may be empty from here on and
    // must not be read below.
    currentJobID_.reset();
    actionStarted_ = false;
    session_.reset();
    setPendingJob(std::nullopt);
    startWatchdog_.stop();
    if (error) {
        bool cancellation = false;
        try {
            std::rethrow_exception(error);
        } catch (const TranslationCancelledError&) {
            cancellation = true;
        } catch (...) {
        }
        // A cancellation returns to idle with no message to show; other errors stay visible as a
        // failed phase until the next job. The completion gets the error in both cases.
        setPhase(cancellation ? Phase::idle() : Phase::failed(message(error)));
        done({}, error);
        return;
    }
    setPhase(Phase::idle());
    done(std::move(result), nullptr);
}

// An exception from the work is caught on the worker and carried over as a value. The pointer is
// checked on the main thread, so a step whose coordinator is gone is dropped.
void TranslationJobCoordinator::offMain(std::function<void()> work, std::function<void(std::exception_ptr)> then) {
    QPointer<TranslationJobCoordinator> self(this);
    worker_->run([work = std::move(work), then = std::move(then), self]() mutable {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        MainThread::post([then = std::move(then), error, self] {
            if (self) then(error);
        });
    });
}

std::string TranslationJobCoordinator::message(std::exception_ptr error) {
    try {
        // TranslationError is itself a std::exception, so its handler has to come first. A null
        // error throws nothing and gets the general text at the end.
        if (error) std::rethrow_exception(error);
    } catch (const TranslationError& e) {
        switch (e.kind()) {
            case TranslationError::Kind::notInstalled:
                return localized("The translation model isn't installed. Try again and approve the model download when it appears.");
            case TranslationError::Kind::unsupportedLanguagePairing:
            case TranslationError::Kind::unsupportedSourceLanguage:
            case TranslationError::Kind::unsupportedTargetLanguage:
                return localized("Translation between these two languages isn't supported on this computer.");
            case TranslationError::Kind::unableToIdentifyLanguage:
                return localized("Couldn't identify the subtitle language, so it can't be translated automatically.");
            case TranslationError::Kind::engineFailed:
                // An engine error without text leaves the switch and also ends at the general
                // text.
                if (*e.what()) return e.what();
                break;
        }
    } catch (const std::exception& e) {
        if (*e.what()) return e.what();
    } catch (...) {
    }
    return localized("Translation failed for an unknown reason.");
}

}  // namespace tavlen
