#pragma once
// At launch: the pending holds a quit or a crash left in the ledger (PellamPendingHolds) are
// settled from the service's billing. Each hold with a job id is read once on a worker of its
// own; a finished job whose billing confirms an amount moves its reservation to that amount on
// the reserved day, once (the ledger marks it), unless a repeat of the key took the hold over
// meanwhile. Holds without a job id, or whose job is still running, stay for a repeat of the key
// or the next launch. Destroying it ends its reads at once and waits for the worker.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/budget/DailySpendLedger.h"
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

    // All on the main thread but `api` and `readKey`, which the worker calls.
    PellamPendingSettler(PellamSpendStore& store, std::function<PellamAPI()> api,
                         std::function<PellamKeyRead()> readKey, Poster post);
    ~PellamPendingSettler();
    PellamPendingSettler(const PellamPendingSettler&) = delete;
    PellamPendingSettler& operator=(const PellamPendingSettler&) = delete;

    // Main thread, once: starts the reads of the holds pending now.
    void start();

    // Main thread: a hold whose job finished at the service with its result not saved here: one
    // settled from its billing by this launch, or one an earlier run settled before it was cut off
    // (told at start). Set before start.
    std::function<void(const std::string& key, const DailySpendLedger::PendingHold& hold)> onFinished;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::function<PellamAPI()> apiMaker_;
    std::function<PellamKeyRead()> readKey_;
    Poster post_;
    std::jthread worker_;
};

}  // namespace tavlen
