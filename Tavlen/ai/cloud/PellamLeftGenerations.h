#pragma once
// The generations a quit or a crash left at the service, as the next launch finds them: one still
// made there is shown running in the cloud task list and as an AI job, followed until it ends; one
// finished with its result not saved here is shown (or turns) done, both saying how to fetch the
// result (the same key again, which asks and charges nothing). A run of that key takes its task
// over. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/jobs/PellamPendingSettler.h"

#include <map>
#include <memory>
#include <string>

namespace tavlen {

class PellamGenerationActivity;
class PellamMediaStatus;

class PellamLeftGenerations {
public:
    // Both outlive this object.
    PellamLeftGenerations(AIJobs& jobs, PellamGenerationActivity& activity) : jobs_(jobs), activity_(activity) {}

    // The hold under the idempotency key `key`, settled, with its job done at the service. Shown
    // once per key.
    void show(const std::string& key, const DailySpendLedger::PendingHold& hold);
    // The hold under `key`, with its job still queued or running at the service: shown running
    // until the launch's reads see it end (show, then ended). Shown once per key.
    void showRunning(const std::string& key, const DailySpendLedger::PendingHold& hold);
    // The job shown running ended at the service; a done one was shown by show() already.
    void ended(const std::string& key, PellamPendingSettler::Ending ending, const std::string& message);
    // A run of `key` started: its task leaves the list (its AI job stays, as ended).
    void taken(const std::string& key);

private:
    void removeShown(const std::string& key);

    AIJobs& jobs_;
    PellamGenerationActivity& activity_;
    std::map<std::string, std::shared_ptr<PellamMediaStatus>> shown_;
    // The AI jobs of the generations shown running, by key: the same job ends when they do.
    std::map<std::string, std::shared_ptr<AIJobs::Job>> running_;
};

}  // namespace tavlen
