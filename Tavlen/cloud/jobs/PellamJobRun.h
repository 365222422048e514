#pragma once
// The one runner that takes a job request to the cloud service and follows the job to its end:
// it waits for a free slot while the account runs its maximum of jobs, polls at the pace the
// service asks for, rides out short network outages, stops the job when its owner is cancelled,
// and ends every other way with a PellamJobError that says whether credits can have been charged.
//
// Both operations block the owner's worker thread; the owner's stop token cancels them. The
// POST of a job, the cancel request and the re-read after a confirmed cancel run under the quit
// token alone, so that the owner's cancellation (which is what triggers a cancel request)
// cannot abort them. Quitting is not cancelling: when the quit token is triggered every request
// ends at once, nothing is cancelled at the service and the operation throws PellamCancelled,
// leaving a job it posted to run on.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace tavlen {

class PellamFollowUps;
struct PellamJobRequest;

struct PellamJobRun {
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Pauses for a number of seconds; throws PellamCancelled when the token is stopped.
    using Sleep = std::function<void(double seconds, std::stop_token stop)>;

    // The service refused the job: the account runs as many jobs as it may (the service's counts).
    struct WaitingForSlot {
        std::optional<std::int64_t> running;
        std::optional<std::int64_t> limit;
        bool operator==(const WaitingForSlot&) const = default;
    };
    // What the owner learns, in the order the runner learns it.
    using Update = std::variant<WaitingForSlot, PellamJobStatus>;
    // Called synchronously on the runner's thread, one update at a time; may be empty.
    using OnUpdate = std::function<void(const Update&)>;

    PellamAPI api;
    std::string key;
    Sleep sleep = &PellamJobRun::defaultSleep;
    // How long the follow-up of a job the runner could not stop may last, in seconds.
    double maxWait = 18000;
    // Told about a job the runner tried and failed to stop; callable from any thread.
    std::function<void(const std::string& jobID)> onUnstoppable;
    // Run after every status the runner learns, before it acts on it; may throw.
    std::function<void(const PellamJobStatus& status, std::stop_token stop)> checkpoint;
    // Run before every POST of the job; may throw. When set, every exit at which nothing was
    // sent is reported as notSubmitted with a text.
    std::function<void(std::stop_token stop)> beforeSubmit;
    // The current time (tests pass their own).
    Clock clock = &PellamJobRun::systemNow;
    // Where a job that could not be stopped is followed when there is no onUnstoppable.
    PellamFollowUps* followUps = nullptr;
    // Triggered when the application quits (never, unless the owner passes one). The owner
    // triggers its stop token too.
    std::stop_token quit;

    // Sends the request (again after each slot wait) and gives the accepted or adopted job's
    // first status. Throws PellamJobError, or the error that checkpoint raised.
    PellamJobStatus submit(const PellamJobRequest& request, std::chrono::system_clock::time_point slotDeadline,
                           const OnUpdate& onUpdate, std::stop_token stop) const;
    // Follows the job from its last known status (not reported again) to done with a result.
    // Throws PellamJobError, or an error of checkpoint other than a cancellation or a PellamFailure.
    PellamJobStatus wait(PellamJobStatus status, std::chrono::system_clock::time_point deadline,
                         const OnUpdate& onUpdate, std::stop_token stop) const;

    // The default pause: a negative or not-a-number count is 0.
    static void defaultSleep(double seconds, std::stop_token stop);
    static std::chrono::system_clock::time_point systemNow();

    // The steps below are the runner's own; they are public for their tests.
    // Runs beforeSubmit (when set) and turns its failures into notSubmitted.
    void runBeforeSubmit(std::stop_token stop) const;
    // Asks the service to stop a named job and says how that ended; hands off what it could not stop.
    PellamJobError::Stop cancelJob(const std::string& jobID) const;
    // onUnstoppable when set; else a follow-up on followUps.
    void handOffUnstoppable(const std::string& jobID) const;
    // Polls the job until it ends, fails ten times in a row, maxWait passes or `stop` is
    // triggered; reports nothing and changes nothing.
    void followUntilSettled(const std::string& jobID, std::stop_token stop) const;

    // The service's pace, never faster than one read every 2 s nor slower than one every 60 s.
    static double pollInterval(const PellamJobStatus& status);
    // How a status ends the job's wait: none while it is queued or running, or done with a
    // result; otherwise the error the wait ends with (failed, cancelled, a state not known).
    static std::optional<PellamJobError> endingOf(const PellamJobStatus& status);
};

}  // namespace tavlen
