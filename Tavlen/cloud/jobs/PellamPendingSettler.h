#pragma once
// At launch: the pending holds a quit or a crash left in the ledger (PellamPendingHolds) are
// settled from the service's billing. A hold whose work never reached the service (not sent, no
// job id) is given back at once. Each hold with a job id is told at once (onFollowing) and read
// on a worker of its own at the service's pace until its job ends: reads that go unanswered (no
// connection, a server fault, an answer that does not read) are told (onUnreachable) and tried
// again at the same pace for as long as the job's own wait lasts. A finished job whose billing
// confirms an amount moves its reservation to that amount on the reserved day, once (the ledger
// marks it), unless a repeat of the key took the hold over meanwhile; one the service failed or
// cancelled is settled the same way from its billing, and kept held without one. Holds without
// a job id that may have been sent stay for a repeat of the key or the next launch. Destroying it
// ends its reads at once and waits for the worker.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/key/PellamKey.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tavlen {

class PellamSpendStore;

class PellamPendingSettler {
public:
    using Poster = std::function<void(std::function<void()>)>;
    // How a followed job ended at the service, for onEnded.
    enum class Ending { done, failed, cancelled, lost };
    using Hold = DailySpendLedger::PendingHold;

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
    std::function<void(const std::string& key, const Hold& hold)> onFinished;
    // Main thread: a hold whose job this launch follows, told at start before its first read.
    // Set before start.
    std::function<void(const std::string& key, const Hold& hold)> onFollowing;
    // Main thread: the reads of a followed job go unanswered, `failure` saying why the last did;
    // told at the first and whenever the reason changes. Set before start.
    std::function<void(const std::string& key, const PellamFailure& failure)> onUnreachable;
    // Main thread: the service answers that a followed job is queued or running; told at its
    // first answer and again after unanswered reads. Set before start.
    std::function<void(const std::string& key, const PellamJobStatus& status)> onRunning;
    // Main thread: a followed job ended (after onFinished for one done and settled), or is no
    // longer followed (`lost`: an answer that it cannot be read, a state not known, its wait
    // passed, no key to read it with). `message` says why for every ending but done; `error` is
    // the runner's error the service's answer or the wait ended it with, when there is one.
    std::function<void(const std::string& key, Ending ending, const std::string& message,
                       const std::optional<PellamJobError>& error)>
        onEnded;

    // The pause between reads of a followed job; PellamJobRun::defaultSleep unless a test sets
    // another. Set before start.
    PellamJobRun::Sleep sleep = &PellamJobRun::defaultSleep;
    // How long a job is followed, in seconds: the jobs' own longest wait.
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
