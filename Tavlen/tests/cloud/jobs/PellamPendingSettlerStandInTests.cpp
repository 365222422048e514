// What a quit or a crash left pending is settled at the next launch from the service's billing:
// a finished, charged job moves its reservation to the charge once; a job still running is told
// at once and read again until it ends, also through reads that go unanswered; a job the service
// failed or cancelled is settled from its billing; a hold never sent is given back; a hold
// without a job id that may have been sent and a hold a repeat of the key took over stay as they
// are.
#include "Tavlen/cloud/jobs/PellamPendingSettler.h"

#include "Tavlen/cloud/budget/PellamPendingHolds.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
    // The id of the stand-in's job for a request of `kind` to `model`, posted under `key`.
    static std::string posted(const char* kind, const char* model, const char* prompt, const std::string& key) {
        PellamJobRequest request;
        request.kind = kind;
        request.model = model;
        request.prompt = prompt;
        request.idempotencyKey = key;
        request.maxCredits = 50;
        return standInAPI().submit(request, cloudtest::kStandInKey).jobID;
    }
    std::string finishedJobOf(const std::string& idempotencyKey) {
        return finishedJob(standInAPI(), posted("text_to_video", "veo-fast", "Gulls over a harbour", idempotencyKey)).jobID;
    }
    // A job the stand-in keeps running, its 6 credits held under `key` by a run that was killed.
    std::string heldRunningJob(const std::string& key) {
        s().control(JSONValue::object({{"job_script", JSONValue(JSONValue::Array{JSONValue::object({{"status", "running"}})})}}));
        const std::string jobID = posted("image", "seedream5-flash", "A kite over dunes", key);
        const auto now = PellamSpendStore::Clock::now();
        store.record(6, now);
        PellamPendingHolds::keep(store, key, {6, now}, "run-before-kill");
        PellamPendingHolds::noteJob(store, key, "run-before-kill", jobID);
        return jobID;
    }
    // A settler of the suite's store with the stand-in's client and key, posting to `queue`.
    std::unique_ptr<PellamPendingSettler> settlerOn(PendingSettlerQueue& queue) {
        return std::make_unique<PellamPendingSettler>(
            store, [] { return standInAPI(); }, [] { return PellamKeyRead(std::string(cloudtest::kStandInKey)); },
            queue.poster());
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

// A job the service is still making at launch is told at once, then as running at its first
// answer, read again at the service's pace (through the settler's pause) and, when it ends,
// settled from its billing and offered.
TEST_F(PellamPendingSettlerStandIn, AJobStillRunningIsFollowedUntilItEnds) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string jobID = heldRunningJob("left-running");

    std::vector<std::string> told;
    std::mutex pausesLock;
    std::vector<double> pauses;
    PendingSettlerQueue queue;
    const auto settling = settlerOn(queue);
    settling->onFollowing = [&told](const std::string& key, const DailySpendLedger::PendingHold& hold) {
        told.push_back("following " + key + " " + hold.jobID);
    };
    settling->onRunning = [&told](const std::string& key, const PellamJobStatus& status) {
        told.push_back("running " + key + " " + status.jobID);
    };
    settling->onFinished = [&told](const std::string& key, const DailySpendLedger::PendingHold& hold) {
        told.push_back("finished " + key + (hold.settled ? " settled" : ""));
    };
    settling->onEnded = [&told](const std::string& key, PellamPendingSettler::Ending ending, const std::string&,
                                const std::optional<PellamJobError>&) {
        told.push_back("ended " + key + (ending == PellamPendingSettler::Ending::done ? " done" : " other"));
    };
    // The service finishes the job during the third pause.
    settling->sleep = [&](double seconds, std::stop_token) {
        std::lock_guard guard(pausesLock);
        pauses.push_back(seconds);
        if (pauses.size() == 3)
            s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", jobID}, {"status", "done"}})}}));
    };
    settling->start();
    EXPECT_EQ(told, (std::vector<std::string>{"following left-running " + jobID})) << "in sight before any read";
    queue.runWhen(2);
    {
        std::lock_guard guard(pausesLock);
        EXPECT_EQ(pauses.size(), 3u);
        for (const double pause : pauses) EXPECT_GE(pause, 1.9) << "never faster than a poll every 2 s";
    }
    EXPECT_EQ(told, (std::vector<std::string>{"following left-running " + jobID, "running left-running " + jobID,
                                              "finished left-running settled", "ended left-running done"}));
    EXPECT_DOUBLE_EQ(today(), 5) << "the reservation of 6 moved to the billed charge, the stand-in's price";
    ASSERT_TRUE(store.ledger().pending.count("left-running"));
    EXPECT_TRUE(store.ledger().pending.at("left-running").settled);
}

// Reads that go unanswered (connections cut, a server fault) are told and tried again at the
// pace known so far, well past ten in a row, until the service answers; then at its own pace.
TEST_F(PellamPendingSettlerStandIn, AJobWhoseReadsGoUnansweredStaysFollowed) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string jobID = heldRunningJob("left-unheard");
    const std::string path = "jobs/" + jobID;
    s().control(JSONValue::decode(R"({"rules": [{"path": ")" + path + R"(", "method": "GET", "drop": true, "times": 30},
        {"path": ")" + path + R"(", "method": "GET", "status": 500, "times": 1,
         "body": {"error": {"code": "internal_error", "message": "Pellam is catching up."}}}]})"));

    std::mutex lock;
    std::vector<std::string> told;
    std::vector<double> pauses;
    PendingSettlerQueue queue;
    const auto settling = settlerOn(queue);
    settling->onUnreachable = [&](const std::string& key, const PellamFailure& failure) {
        std::lock_guard guard(lock);
        told.push_back("unreachable " + key + (failure.kind() == PellamFailure::Kind::network ? " network" : " server"));
    };
    settling->onRunning = [&](const std::string& key, const PellamJobStatus&) {
        std::lock_guard guard(lock);
        told.push_back("running " + key);
    };
    settling->onEnded = [&](const std::string& key, PellamPendingSettler::Ending ending, const std::string&,
                            const std::optional<PellamJobError>&) {
        std::lock_guard guard(lock);
        told.push_back("ended " + key + (ending == PellamPendingSettler::Ending::done ? " done" : " other"));
    };
    // Once it has been answered running, the service finishes the job.
    std::size_t answeredAt = 0;
    settling->sleep = [&](double seconds, std::stop_token) {
        std::lock_guard guard(lock);
        pauses.push_back(seconds);
        if (seconds < 15 && !answeredAt) {
            answeredAt = pauses.size();
            s().control(JSONValue::object({{"job_set", JSONValue::object({{"id", jobID}, {"status", "done"}})}}));
        }
    };
    settling->start();
    queue.runWhen(4);
    std::lock_guard guard(lock);
    // A cut connection may be worded more than one way by the transfer: each new wording is told.
    told.erase(std::unique(told.begin(), told.end()), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"unreachable left-unheard network", "unreachable left-unheard server",
                                              "running left-unheard", "ended left-unheard done"}));
    ASSERT_GE(answeredAt, 12u) << "more than ten unanswered reads in a row";
    for (std::size_t i = 0; i + 1 < answeredAt; ++i)
        EXPECT_EQ(pauses[i], 15) << "no pace named yet: the pause without one, pause " << i;
    EXPECT_GE(pauses[answeredAt - 1], 1.9) << "then the service's own, never below 2 s";
    EXPECT_DOUBLE_EQ(today(), 5) << "settled from the billing of the finished job";
}

// Where the service's answer ends a followed job, it ends as the runner's wait would with that
// answer, and the day counts what its billing confirms: the charge, nothing, or the hold kept
// while nothing is confirmed. An answer that the job cannot be read, or a state not known, leaves
// it to the next launch with its credits held.
TEST_F(PellamPendingSettlerStandIn, AJobTheServiceEndsIsSettledFromItsAnswer) {
    if (IsSkipped() || HasFatalFailure()) return;
    using Ending = PellamPendingSettler::Ending;
    const std::string failure = R"("error": {"code": "generation_failed", "message": "No picture came of it."})";
    struct Row {
        const char* name;
        std::string pinned;  // over the job's answers; empty: `rule` answers its reads
        std::string rule;
        Ending ending;
        std::string message;
        double day;  // today's ledger afterwards: 6 were held
        bool settled;
    };
    const std::vector<Row> rows = {
        {"failed, confirmed free", R"("status": "failed", )" + failure +
             R"(, "billing": {"status": "not_charged", "credits_charged": 0})", "", Ending::failed,
         "Pellam job: No picture came of it. Pellam confirms no charge.", 0, true},
        {"failed, charged", R"("status": "failed", )" + failure + R"(, "billing": {"status": "charged", "credits_charged": 2})",
         "", Ending::failed,
         "Pellam job: No picture came of it. Pellam confirms a charge. Provider-successful generation is not refunded "
         "for download, save or import failures.",
         2, true},
        {"failed, billing not said", R"("status": "failed", )" + failure + R"(, "billing": null)", "", Ending::failed,
         "Pellam job: No picture came of it. Billing is not confirmed; query the original job and do not regenerate "
         "automatically.",
         6, false},
        {"cancelled, confirmed free", R"("status": "cancelled", "billing": {"status": "refunded", "credits_charged": 0})", "",
         Ending::cancelled, "Stopped before Pellam started it; no credits were spent.", 0, true},
        {"a state not known", R"("status": "exploded")", "", Ending::lost,
         "Pellam's answer was not what Orvik expected (a job status Orvik does not know).", 6, false},
        {"gone", "", R"("status": 404, "body": {"error": {"code": "not_found", "message": "No such job."}})", Ending::lost,
         "No such job.", 6, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s().control(JSONValue::object({{"reset", true}}));
        store.saveLedger({});
        const std::string key = std::string("left-") + row.name;
        const std::string jobID = heldRunningJob(key);
        if (!row.pinned.empty())
            s().control(JSONValue::decode(R"({"job_set": {"id": ")" + jobID + R"(", )" + row.pinned + "}}"));
        else
            s().control(JSONValue::decode(R"({"rules": [{"path": "jobs/)" + jobID + R"(", "method": "GET", )" + row.rule + "}]}"));
        std::vector<std::string> told;
        PendingSettlerQueue queue;
        const auto settling = settlerOn(queue);
        settling->sleep = [](double, std::stop_token) {};
        settling->onRunning = [&told](const std::string&, const PellamJobStatus&) { told.push_back("running"); };
        settling->onEnded = [&](const std::string& endedKey, Ending ending, const std::string& message,
                                const std::optional<PellamJobError>& error) {
            EXPECT_EQ(endedKey, key);
            EXPECT_EQ(ending, row.ending);
            EXPECT_EQ(message, row.message);
            EXPECT_TRUE(error && error->message() == message) << "the runner's own error";
            told.push_back("ended");
        };
        settling->start();
        queue.runWhen(1);
        EXPECT_EQ(told, std::vector<std::string>{"ended"}) << "ended at the first read";
        EXPECT_DOUBLE_EQ(today(), row.day);
        ASSERT_TRUE(store.ledger().pending.count(key)) << "kept for a repeat of the key";
        EXPECT_EQ(store.ledger().pending.at(key).settled, row.settled);
        EXPECT_EQ(store.ledger().pending.at(key).failed, row.ending != Ending::lost);

        // The next launch offers no result of a job that ended without one.
        PendingSettlerQueue later;
        const auto next = settlerOn(later);
        bool offered = false;
        next->onFinished = [&offered](const std::string&, const DailySpendLedger::PendingHold&) { offered = true; };
        next->start();
        EXPECT_FALSE(offered);
    }
}

}  // namespace
}  // namespace tavlen
