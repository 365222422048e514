#include "Tavlen/cloud/jobs/PellamJobRun.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamCancel.h"
#include "Tavlen/cloud/jobs/PellamFollowUps.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;
using Stop = PellamJobError::Stop;

namespace {

const std::string kCancelledBeforePost = "Cancelled before Pellam accepted the operation; no new POST was sent.";
const std::string kCancelledInSlotWait = "Cancelled while waiting for a slot; Pellam did not accept the operation.";
const std::string kNoSlotBeforeDeadline =
    "No slot became available before the deadline; Pellam did not accept the operation.";

constexpr double kSlotRetrySeconds = 15;
constexpr double kDefaultPollSeconds = 15;
// Ten network failures in a row end a wait; nine followed by a good read do not.
constexpr int kMostNetworkRetries = 8;
constexpr int kMostFollowUpRetries = 9;

void report(const PellamJobRun::OnUpdate& onUpdate, PellamJobRun::Update update) {
    if (onUpdate) onUpdate(update);
}


std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

// The outcome of the POST: the accepted job, the service's failure, or another error.
struct PostOutcome {
    std::optional<PellamJobStatus> status;
    std::optional<PellamFailure> failure;
    std::string otherError;
};

}  // namespace

std::chrono::system_clock::time_point PellamJobRun::systemNow() { return std::chrono::system_clock::now(); }

void PellamJobRun::defaultSleep(double seconds, std::stop_token stop) {
    if (!(seconds > 0)) seconds = 0;
    // Far beyond any pause of the runner, and still a count of nanoseconds that fits.
    seconds = std::min(seconds, 1e9);
    const auto pause = std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, pause, [] { return false; });
    if (stop.stop_requested()) throw PellamCancelled();
}

double PellamJobRun::pollInterval(const PellamJobStatus& status) {
    const double asked = status.pollAfterSeconds.value_or(kDefaultPollSeconds);
    if (std::isnan(asked)) return kDefaultPollSeconds;
    return std::clamp(asked, 2.0, 60.0);
}

void PellamJobRun::runBeforeSubmit(std::stop_token stop) const {
    if (!beforeSubmit) return;
    try {
        beforeSubmit(stop);
    } catch (const PellamCancelled&) {
        throw PellamJobError::notSubmitted(kCancelledBeforePost);
    } catch (const PellamJobError& error) {
        throw PellamJobError::notSubmitted(error.message());
    } catch (...) {
        throw PellamJobError::notSubmitted(describe(std::current_exception()));
    }
    if (stop.stop_requested()) throw PellamJobError::notSubmitted(kCancelledBeforePost);
}

PellamJobStatus PellamJobRun::submit(const PellamJobRequest& request, std::chrono::system_clock::time_point slotDeadline,
                                     const OnUpdate& onUpdate, std::stop_token stop) const {
    const auto stoppedJob = [&](const std::string& jobID) {
        // Quitting leaves the job running at the service, for the next launch to settle.
        if (quit.stop_requested()) throw PellamCancelled();
        return PellamJobError::stopped(cancelJob(jobID));
    };
    for (;;) {
        if (quit.stop_requested()) throw PellamCancelled();
        if (stop.stop_requested()) {
            if (beforeSubmit) throw PellamJobError::notSubmitted(kCancelledBeforePost);
            throw PellamJobError::stopped(Stop::nothingCharged);
        }
        runBeforeSubmit(stop);

        // Once sent, the POST runs to its end whatever the owner does: the runner must learn
        // whether the service took the job. A POST whose answer was lost is never sent again: the
        // service may hold the job, and the owner is told that this cannot be known.
        PostOutcome outcome;
        try {
            outcome.status = api.submit(request, key, quit);
        } catch (const PellamCancelled&) {
            throw;  // the quit: whether the service took it is for the next launch to learn
        } catch (const PellamFailure& failure) {
            outcome.failure = failure;
        } catch (...) {
            outcome.otherError = describe(std::current_exception());
        }

        if (outcome.status) {
            report(onUpdate, *outcome.status);
            if (checkpoint) checkpoint(*outcome.status, stop);
            if (stop.stop_requested()) throw stoppedJob(outcome.status->jobID);
            return std::move(*outcome.status);
        }
        if (!outcome.failure) throw PellamJobError::request(PellamFailure::network(outcome.otherError));
        const PellamFailure& failure = *outcome.failure;
        if (failure.kind() != PellamFailure::Kind::server) throw PellamJobError::request(failure);

        const PellamServerError& error = failure.serverError();
        // The service holds a job for this request: follow it, never send the request again.
        // This comes first, so a refusal that names a job is adopted too.
        if (const auto named = error.fields.find("job_id"); named != error.fields.end()) {
            const std::string* id = named->second.stringValue();
            if (id && !blank(*id)) {
                PellamJobStatus adopted;
                adopted.jobID = *id;
                if (const auto billing = error.fields.find("billing");
                    billing != error.fields.end() && billing->second.isObject())
                    adopted.billing = PellamBilling{billing->second};
                report(onUpdate, adopted);
                if (checkpoint) checkpoint(adopted, stop);
                if (stop.stop_requested()) throw stoppedJob(adopted.jobID);
                std::optional<PellamJobStatus> read;
                try {
                    read = api.jobStatus(adopted.jobID, key, stop);
                } catch (...) {
                    // Cancelled while reading a job the service named: stop it rather than
                    // leave it running unseen.
                    if (stop.stop_requested()) throw stoppedJob(adopted.jobID);
                    throw PellamJobError::request(failure);
                }
                report(onUpdate, *read);
                if (checkpoint) checkpoint(*read, stop);
                return std::move(*read);
            }
        }

        if (!PellamJobFailure::isRunningJobsLimit(error.status, error.code, error.fields))
            throw PellamJobError::request(failure);
        const auto count = [&](std::string_view name) -> std::optional<std::int64_t> {
            const auto found = error.fields.find(name);
            return found == error.fields.end() ? std::nullopt : found->second.intValue();
        };
        report(onUpdate, WaitingForSlot{count("running"), count("limit")});
        if (!(clock() < slotDeadline)) {
            if (beforeSubmit) throw PellamJobError::notSubmitted(kNoSlotBeforeDeadline);
            throw PellamJobError::timedOut();
        }
        bool paused = true;
        try {
            sleep(kSlotRetrySeconds, stop);
        } catch (...) {
            paused = false;
        }
        if (!paused) {
            if (quit.stop_requested()) throw PellamCancelled();
            if (beforeSubmit) throw PellamJobError::notSubmitted(kCancelledInSlotWait);
            throw PellamJobError::stopped(Stop::nothingCharged);
        }
    }
}

PellamJobStatus PellamJobRun::wait(PellamJobStatus status, std::chrono::system_clock::time_point deadline,
                                   const OnUpdate& onUpdate, std::stop_token stop) const {
    using State = PellamJobStatus::State;
    PellamJobStatus current = std::move(status);
    int failures = 0;
    const auto stoppedJob = [&] {
        // Quitting leaves the job running at the service, for the next launch to settle.
        if (quit.stop_requested()) throw PellamCancelled();
        const Stop how = cancelJob(current.jobID);
        return PellamJobError::stopped(how);
    };
    for (;;) {
        if (std::optional<PellamJobError> ending = endingOf(current)) throw std::move(*ending);
        if (current.state == State::done) return current;
        // Past the deadline the job is left running: no cancel request is sent.
        if (!(clock() < deadline)) throw PellamJobError::timedOut();

        bool paused = true;
        try {
            sleep(pollInterval(current), stop);
        } catch (...) {
            paused = false;
        }
        if (!paused) throw stoppedJob();

        // The poll runs in the owner's task: its cancellation aborts the read.
        try {
            PellamJobStatus next = api.jobStatus(current.jobID, key, stop);
            failures = 0;
            current = std::move(next);
            report(onUpdate, current);
            if (checkpoint) checkpoint(current, stop);
        } catch (const PellamCancelled&) {
            throw stoppedJob();
        } catch (const PellamFailure& failure) {
            // Only a transport failure is ridden out; an answer that does not read ends the wait.
            if (failure.kind() != PellamFailure::Kind::network) throw PellamJobError::request(failure);
            if (stop.stop_requested()) throw stoppedJob();
            if (failures > kMostNetworkRetries) throw PellamJobError::request(failure);
            ++failures;
        }
    }
}

std::optional<PellamJobError> PellamJobRun::endingOf(const PellamJobStatus& status) {
    using State = PellamJobStatus::State;
    if (!status.state) return PellamJobError::badAnswer("a job status Orvik does not know");
    switch (*status.state) {
        case State::done:
            if (!status.result) return PellamJobError::badAnswer("a finished job without a result");
            return std::nullopt;
        case State::failed: {
            std::optional<PellamJobFailure> failure = status.failure();
            if (!failure)
                failure.emplace(status.error.value_or("Pellam could not make it."), JSONValue::Object{}, status.jobID);
            return PellamJobError::failed(std::move(*failure));
        }
        case State::cancelled: {
            if (status.billing && PellamBilling::confirmedCharge(*status.billing) == 0.0)
                return PellamJobError::stopped(Stop::nothingCharged);
            std::optional<PellamJobFailure> failure = status.failure();
            if (!failure)
                failure.emplace("Cancellation acknowledged; billing remains unconfirmed.", JSONValue::Object{},
                                status.jobID);
            return PellamJobError::failed(std::move(*failure));
        }
        case State::queued:
        case State::running:
            break;
    }
    return std::nullopt;
}

PellamJobError::Stop PellamJobRun::cancelJob(const std::string& jobID) const {
    std::optional<PellamCancel> answer;
    try {
        answer = api.cancelJob(jobID, key, quit);
    } catch (...) {
        // Any failure of the request counts as no answer.
    }
    if (!answer) {
        handOffUnstoppable(jobID);
        return Stop::unknown;
    }
    if (answer->kind == PellamCancel::Kind::notCancellable) {
        handOffUnstoppable(jobID);
        return Stop::alreadyStarted;
    }
    // Cancelled: only the job's billing can prove that nothing was charged.
    std::optional<PellamJobStatus> reread;
    try {
        reread = api.jobStatus(jobID, key, quit);
    } catch (...) {
    }
    if (reread && reread->billing && PellamBilling::confirmedCharge(*reread->billing) == 0.0)
        return Stop::nothingCharged;
    handOffUnstoppable(jobID);
    return Stop::unknown;
}

void PellamJobRun::handOffUnstoppable(const std::string& jobID) const {
    if (onUnstoppable) {
        onUnstoppable(jobID);
        return;
    }
    // Without an owner of follow-ups (tools and tests that build a bare run) the job is not
    // followed: it runs on at the service, and the error already says so.
    if (followUps) followUps->start(*this, jobID);
}

void PellamJobRun::followUntilSettled(const std::string& jobID, std::stop_token stop) const {
    using State = PellamJobStatus::State;
    const auto deadline =
        clock() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                      std::chrono::duration<double>(std::isfinite(maxWait) ? std::clamp(maxWait, 0.0, 1e9) : 0.0));
    double interval = kDefaultPollSeconds;
    int failures = 0;
    for (;;) {
        if (!(clock() < deadline)) return;
        try {
            sleep(interval, stop);
        } catch (...) {
            return;
        }
        try {
            const PellamJobStatus status = api.jobStatus(jobID, key, stop);
            failures = 0;
            if (status.state != State::queued && status.state != State::running) return;
            interval = pollInterval(status);
        } catch (const PellamFailure& failure) {
            if (failure.kind() != PellamFailure::Kind::network || failures >= kMostFollowUpRetries) return;
            ++failures;
        } catch (...) {
            return;
        }
    }
}

}  // namespace tavlen
