#pragma once
// At launch: the pending holds a quit or a crash left in the ledger (PellamPendingHolds) are
// settled from the service's billing. A hold whose work never reached the service (not sent, no
// job id) is given back at once. Each hold with a job id is read on a worker of its own; a job
// still queued or running there is told (onRunning) and read again at the service's pace until
// it ends. A finished job whose billing confirms an amount moves its reservation to that amount
// on the reserved day, once (the ledger marks it), unless a repeat of the key took the hold over
// meanwhile. Holds without a job id that may have been sent stay for a repeat of the key or the
// next launch. Destroying it ends its reads at once and waits for the worker.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/key/PellamKey.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tavlen {

class PellamSpendStore;

class PellamPendingSettler {
public:
    using Poster = std::function<void(std::function<void()>)>;
    // How a followed job ended at the service, for onEnded.
    enum class Ending { done, failed, cancelled, lost };

    // All on the main thread but `api` and `readKey`, which the worker calls.
    PellamPendingSettler(PellamSpendStore& store, std::function<PellamAPI()> api,
                         std::function<PellamKeyRead()> readKey, Poster post);
    ~PellamPendingSettler();
    PellamPendingSettler(const PellamPendingSettler&) = delete;
    PellamPendingSettler& operator=(const PellamPendingSettler&) = delete;

    // Main thread, once: gives back what was never sent and starts the reads of the holds
    // pending now.
    void start();

    // Main thread: a hold whose job finished at the service with its result not saved here: one
    // settled from its billing by this launch, or one an earlier run settled before it was cut off
    // (told at start). Set before start.
    std::function<void(const std::string& key, const DailySpendLedger::PendingHold& hold)> onFinished;
    // Main thread: a hold whose job the service was still working on at its first read here;
    // followed until it ends. Set before start.
    std::function<void(const std::string& key, const DailySpendLedger::PendingHold& hold)> onRunning;
    // Main thread: a job onRunning told of ended (after onFinished for one done and settled), or
    // is no longer followed (`lost`: the service no longer answers for it, the reads failed ten
    // times in a row or its wait passed). Set before start.
    std::function<void(const std::string& key, Ending ending, const std::string& message)> onEnded;

    // The pause between reads of a running job; PellamJobRun::defaultSleep unless a test sets
    // another. Set before start.
    PellamJobRun::Sleep sleep = &PellamJobRun::defaultSleep;
    // How long a running job is followed, in seconds: the jobs' own longest wait.
    double maxWait = 18000;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::function<PellamAPI()> apiMaker_;
    std::function<PellamKeyRead()> readKey_;
    Poster post_;
    std::jthread worker_;
};

}  // namespace tavlen
