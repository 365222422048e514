#pragma once
// The generations a quit or a crash left at the service, as the next launch finds them: one whose
// job the launch reads again is in the cloud task list and the AI's jobs from the start (while
// it is being checked, while Pellam cannot be reached, while it is still made there) until the
// service's answer ends it; one that failed stays listed with the failure; one finished with its
// result not saved here is shown (or turns) done, both saying how to fetch the result (the same
// key again, which asks and charges nothing). A run of that key takes its task over. Main thread
// only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/jobs/PellamPendingSettler.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class PellamFailure;
class PellamGenerationActivity;
class PellamJobError;
class PellamMediaStatus;
struct PellamJobStatus;

class PellamLeftGenerations {
public:
    // Both outlive this object.
    PellamLeftGenerations(AIJobs& jobs, PellamGenerationActivity& activity) : jobs_(jobs), activity_(activity) {}

    // The hold under the idempotency key `key`, settled, with its job done at the service. Shown
    // once per key.
    void show(const std::string& key, const DailySpendLedger::PendingHold& hold);
    // The hold under `key`, whose job the launch reads again: shown as being checked until the
    // reads answer (unreachable, running), then ended. Shown once per key.
    void showFollowing(const std::string& key, const DailySpendLedger::PendingHold& hold);
    // The reads of a job shown following go unanswered, for the reason `failure` gives.
    void unreachable(const std::string& key, const PellamFailure& failure);
    // The service answers that a job shown following is queued or running.
    void running(const std::string& key, const PellamJobStatus& status);
    // The job shown following ended at the service (a done one was shown by show() already), or
    // is no longer followed; `error` is the runner's error the answer ended it with.
    void ended(const std::string& key, PellamPendingSettler::Ending ending, const std::string& message,
               const std::optional<PellamJobError>& error);
    // A run of `key` started: its task leaves the list (its AI job stays, as ended).
    void taken(const std::string& key);

private:
    // A job shown following: its AI job and the detail it shows while it runs.
    struct Followed {
        std::shared_ptr<AIJobs::Job> job;
        std::shared_ptr<mcpkit::JSONValue::Object> detail;
    };
    void removeShown(const std::string& key);
    PellamMediaStatus* shownStatus(const std::string& key) const;

    AIJobs& jobs_;
    PellamGenerationActivity& activity_;
    std::map<std::string, std::shared_ptr<PellamMediaStatus>> shown_;
    // The AI jobs of the generations shown following, by key: the same job ends when they do.
    std::map<std::string, Followed> following_;
};

}  // namespace tavlen
