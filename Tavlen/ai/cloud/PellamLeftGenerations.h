#pragma once
// The generations a quit or a crash left at the service, as the next launch finds them finished
// there with their result not saved here: each shown in the cloud task list and as an AI job that
// get_job reads, both saying how to fetch the result (the same key again, which asks and charges
// nothing). A run of that key takes its task over. Main thread only.
#include "Tavlen/cloud/budget/DailySpendLedger.h"

#include <map>
#include <memory>
#include <string>

namespace tavlen {

class AIJobs;
class PellamGenerationActivity;
class PellamMediaStatus;

class PellamLeftGenerations {
public:
    // Both outlive this object.
    PellamLeftGenerations(AIJobs& jobs, PellamGenerationActivity& activity) : jobs_(jobs), activity_(activity) {}

    // The hold under the idempotency key `key`, settled, with its job done at the service. Shown
    // once per key.
    void show(const std::string& key, const DailySpendLedger::PendingHold& hold);
    // A run of `key` started: its task leaves the list (its AI job stays, as ended).
    void taken(const std::string& key);

private:
    AIJobs& jobs_;
    PellamGenerationActivity& activity_;
    std::map<std::string, std::shared_ptr<PellamMediaStatus>> shown_;
};

}  // namespace tavlen
