// What a quit or a crash left pending is settled at the next launch from the service's billing:
// a finished, charged job moves its reservation to the charge once; a running job is told and
// read again until it ends; a hold never sent is given back; a hold without a job id that may
// have been sent and a hold a repeat of the key took over stay as they are.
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

// Work that never reached the service (a crash during a reference upload, batches waiting their
// turn) costs nothing: given back at once, before any read. One that may have been posted stays.
TEST_F(PellamPendingSettlerStandIn, AHoldNeverSentIsGivenBackAtStart) {
    if (IsSkipped() || HasFatalFailure()) return;
    const auto now = PellamSpendStore::Clock::now();
    store.record(2 + 1 + 1 + 2, now);
    PellamPendingHolds::keepUntilSent(store, "uploading", {2, now}, "run-killed");
    PellamPendingHolds::keepUntilSent(store, "voiceover:batch-2", {1, now}, "voice-run");
    PellamPendingHolds::keepUntilSent(store, "voiceover:batch-3", {1, now}, "voice-run");
    PellamPendingHolds::keepUntilSent(store, "posting", {2, now}, "run-posting");
    PellamPendingHolds::noteSent(store, "posting", "run-posting");
    PendingSettlerQueue queue;
    PellamPendingSettler settling(store, [] { return standInAPI(); },
                                  [] { return PellamKeyRead(std::string(cloudtest::kStandInKey)); }, queue.poster());
    settling.start();
    EXPECT_DOUBLE_EQ(today(), 2) << "only the hold whose POST may have left is counted";
    EXPECT_EQ(store.ledger().pending.size(), 1u);
    EXPECT_TRUE(store.ledger().pending.count("posting"));
    EXPECT_TRUE(s().received().empty()) << "nothing asked of the service";
}

// A job the service is still making at launch is told once, read again at the service's pace
// (through the settler's pause) and, when it ends, settled from its billing and offered.
TEST_F(PellamPendingSettlerStandIn, AJobStillRunningIsFollowedUntilItEnds) {
    if (IsSkipped() || HasFatalFailure()) return;
    s().control(JSONValue::object({{"job_script", JSONValue(JSONValue::Array{JSONValue::object({{"status", "running"}})})}}));
    PellamJobRequest request;
    request.kind = "image";
    request.model = "seedream5-flash";
    request.prompt = "A kite over dunes";
    request.idempotencyKey = "left-running";
    request.maxCredits = 50;
    const std::string jobID = standInAPI().submit(request, cloudtest::kStandInKey).jobID;
    const auto now = PellamSpendStore::Clock::now();
    store.record(6, now);
    PellamPendingHolds::keep(store, "left-running", {6, now}, "run-before-kill");
    PellamPendingHolds::noteJob(store, "left-running", "run-before-kill", jobID);

    std::vector<std::string> told;
    std::mutex pausesLock;
    std::vector<double> pauses;
    PendingSettlerQueue queue;
    PellamPendingSettler settling(store, [] { return standInAPI(); },
                                  [] { return PellamKeyRead(std::string(cloudtest::kStandInKey)); }, queue.poster());
    settling.onRunning = [&told](const std::string& key, const DailySpendLedger::PendingHold& hold) {
        told.push_back("running " + key + " " + hold.jobID);
    };
    settling.onFinished = [&told](const std::string& key, const DailySpendLedger::PendingHold& hold) {
        told.push_back("finished " + key + (hold.settled ? " settled" : ""));
    };
    settling.onEnded = [&told](const std::string& key, PellamPendingSettler::Ending ending, const std::string&) {
        told.push_back("ended " + key + (ending == PellamPendingSettler::Ending::done ? " done" : " other"));
    };
    // The service finishes the job during the third pause.
    settling.sleep = [&](double seconds, std::stop_token) {
        std::lock_guard guard(pausesLock);
        pauses.push_back(seconds);
        if (pauses.size() == 3)
            s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", jobID}, {"status", "done"}})}}));
    };
    settling.start();
    queue.runWhen(2);
    {
        std::lock_guard guard(pausesLock);
        EXPECT_EQ(pauses.size(), 3u);
        for (const double pause : pauses) EXPECT_GE(pause, 1.9) << "never faster than a poll every 2 s";
    }
    EXPECT_EQ(told, (std::vector<std::string>{"running left-running " + jobID, "finished left-running settled",
                                              "ended left-running done"}));
    EXPECT_DOUBLE_EQ(today(), 5) << "the reservation of 6 moved to the billed charge, the stand-in's price";
    ASSERT_TRUE(store.ledger().pending.count("left-running"));
    EXPECT_TRUE(store.ledger().pending.at("left-running").settled);
}

}  // namespace
}  // namespace tavlen
