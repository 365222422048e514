// What a quit or a crash left pending is settled at the next launch from the service's billing:
// a finished, charged job moves its reservation to the charge once; a running job, a hold
// without a job id and a hold a repeat of the key took over stay as they are.
#include "Tavlen/cloud/jobs/PellamPendingSettler.h"

#include "Tavlen/cloud/budget/PellamPendingHolds.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// The main thread's queue, run by the test.
struct PendingSettlerQueue {
    std::mutex lock;
    std::vector<std::function<void()>> work;
    PellamPendingSettler::Poster poster() {
        return [this](std::function<void()> w) {
            std::lock_guard guard(lock);
            work.push_back(std::move(w));
        };
    }
    // Runs what was posted once `count` items came (or 20 s passed).
    void runWhen(std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (work.size() >= count || std::chrono::steady_clock::now() > until) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::vector<std::function<void()>> now;
        {
            std::lock_guard guard(lock);
            now.swap(work);
        }
        for (auto& w : now) w();
    }
};

class PellamPendingSettlerStandIn : public cloudtest::StandInSuite {
protected:
    std::string finishedJobOf(const std::string& idempotencyKey) {
        PellamJobRequest request;
        request.kind = "text_to_video";
        request.model = "veo-fast";
        request.prompt = "Gulls over a harbour";
        request.idempotencyKey = idempotencyKey;
        request.maxCredits = 50;
        const PellamJobStatus accepted = standInAPI().submit(request, cloudtest::kStandInKey);
        return finishedJob(standInAPI(), accepted.jobID).jobID;
    }
    double today() const { return store.spent(PellamSpendStore::Clock::now()); }

    InMemorySettingsStore settings;
    PellamSpendStore store{settings};
};

TEST_F(PellamPendingSettlerStandIn, AFinishedChargedJobSettlesItsReservationOnce) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string jobID = finishedJobOf("pending-1");  // charged 5, the stand-in's price
    const auto now = PellamSpendStore::Clock::now();
    store.record(6 + 10, now);  // the reservation of 6 and 10 of other work
    PellamPendingHolds::keep(store, "pending-1", {6, now}, "run-before-quit");
    PellamPendingHolds::noteJob(store, "pending-1", "run-before-quit", jobID);
    PellamPendingHolds::keep(store, "pending-no-job", {2, now}, "run-before-kill");
    store.record(2, now);
    {
        PendingSettlerQueue queue;
        PellamPendingSettler first(store, [] { return standInAPI(); },
                                   [] { return PellamKeyRead(std::string(cloudtest::kStandInKey)); }, queue.poster());
        first.start();
        queue.runWhen(1);
    }
    EXPECT_DOUBLE_EQ(today(), 10 + 5 + 2) << "6 moved to the charge of 5; the hold without a job stays counted";
    ASSERT_TRUE(store.ledger().pending.count("pending-1")) << "kept, settled, for a repeat of the key";
    EXPECT_TRUE(store.ledger().pending.at("pending-1").settled);
    EXPECT_TRUE(store.ledger().pending.count("pending-no-job")) << "kept for a repeat of its key";

    // The same hold seen again (a copy restored, a second launch): nothing moves twice.
    PellamPendingHolds::keep(store, "pending-1", {6, now}, "run-before-quit");
    PellamPendingHolds::noteJob(store, "pending-1", "run-before-quit", jobID);
    {
        PendingSettlerQueue queue;
        PellamPendingSettler again(store, [] { return standInAPI(); },
                                   [] { return PellamKeyRead(std::string(cloudtest::kStandInKey)); }, queue.poster());
        again.start();
        queue.runWhen(1);
    }
    EXPECT_DOUBLE_EQ(today(), 17);
}

TEST_F(PellamPendingSettlerStandIn, AHoldTakenOverByARepeatIsLeftToItsRun) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string jobID = finishedJobOf("pending-2");
    const auto now = PellamSpendStore::Clock::now();
    store.record(6, now);
    PellamPendingHolds::keep(store, "pending-2", {6, now}, "run-before-quit");
    PellamPendingHolds::noteJob(store, "pending-2", "run-before-quit", jobID);
    PendingSettlerQueue queue;
    PellamPendingSettler settling(store, [] { return standInAPI(); },
                                  [] { return PellamKeyRead(std::string(cloudtest::kStandInKey)); }, queue.poster());
    settling.start();
    // The repeat of the key arrives before the read's answer: it takes the reservation over.
    const auto adopted = PellamPendingHolds::adopt(store, "pending-2", "run-after-relaunch");
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->credits, 6);
    queue.runWhen(1);
    EXPECT_DOUBLE_EQ(today(), 6) << "not settled behind the new run's back";
    EXPECT_TRUE(store.ledger().pending.count("pending-2"));
}

}  // namespace
}  // namespace tavlen
