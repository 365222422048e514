#include "Tavlen/cloud/jobs/PellamPendingSettler.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobFailure.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

namespace {

struct PendingRead {
    std::string key, jobID, holder;
};

// A job read at launch, until it ends.
struct FollowedJob {
    PendingRead read;
    bool running = false;  // onRunning was told
    int failures = 0;      // transfer faults in a row
    double interval = 15;  // the service's pace, once it has said
};

// Ten transfer faults in a row, as a run's wait allows, and the job is left to the next launch.
constexpr int kMostFailuresInARow = 9;

}  // namespace

// What the posted answers reach: the store while the settler lives (main thread only).
struct PellamPendingSettler::Shared {
    PellamSpendStore* store = nullptr;
    std::function<void(const std::string&, const DailySpendLedger::PendingHold&)> onFinished;
    std::function<void(const std::string&, const DailySpendLedger::PendingHold&)> onRunning;
    std::function<void(const std::string&, Ending, const std::string&)> onEnded;

    // The hold under `read.key` while the holder that left it still holds it: a repeat of the
    // key that took it over follows and settles it itself.
    DailySpendLedger::PendingHold* stillLeft(DailySpendLedger& ledger, const PendingRead& read) const {
        const auto it = ledger.pending.find(read.key);
        return it == ledger.pending.end() || it->second.holder != read.holder ? nullptr : &it->second;
    }
};

PellamPendingSettler::PellamPendingSettler(PellamSpendStore& store, std::function<PellamAPI()> api,
                                           std::function<PellamKeyRead()> readKey, Poster post)
    : shared_(std::make_shared<Shared>()) {
    shared_->store = &store;
    apiMaker_ = std::move(api);
    readKey_ = std::move(readKey);
    post_ = std::move(post);
}

PellamPendingSettler::~PellamPendingSettler() {
    shared_->store = nullptr;  // answers still posted find nothing to change
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
}

void PellamPendingSettler::start() {
    if (worker_.joinable() || !shared_->store) return;
    shared_->onFinished = onFinished;
    shared_->onRunning = onRunning;
    shared_->onEnded = onEnded;
    DailySpendLedger ledger = shared_->store->ledger();
    // No run of this launch holds anything yet: a hold whose request never left was cut off
    // before it (a crash during a reference upload, a batch waiting its turn), and costs nothing.
    if (ledger.releaseUnsent(DayCalendar::current()) > 0) shared_->store->saveLedger(ledger);
    std::vector<PendingRead> reads;
    for (const auto& [key, hold] : ledger.pending) {
        if (!hold.jobID.empty() && !hold.settled) reads.push_back({key, hold.jobID, hold.holder});
        // No run of this launch downloads yet: what a killed download into the hold's place
        // left there is nobody's.
        if (!hold.file.empty()) removeLeftPellamPartFiles(hold.file);
        if (hold.settled && !hold.jobID.empty() && hold.saved.empty() && onFinished) onFinished(key, hold);
    }
    if (reads.empty()) return;
    worker_ = std::jthread([reads = std::move(reads), api = apiMaker_, readKey = readKey_, post = post_, pause = sleep,
                            longest = maxWait, weak = std::weak_ptr<Shared>(shared_)](std::stop_token stop) {
        const PellamKeyRead read = readKey();
        const auto* key = std::get_if<std::string>(&read);
        if (!key) return;
        const PellamAPI client = api();
        using Steady = std::chrono::steady_clock;
        const Steady::time_point deadline =
            Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(longest));
        const auto ended = [&post, &weak](const FollowedJob& job, Ending ending, std::string message) {
            if (!job.running) return;
            post([weak, read = job.read, ending, message = std::move(message)] {
                const auto shared = weak.lock();
                if (shared && shared->store && shared->onEnded) shared->onEnded(read.key, ending, message);
            });
        };
        std::vector<FollowedJob> open;
        for (const PendingRead& pending : reads) open.push_back({pending});
        while (!open.empty()) {
            for (auto it = open.begin(); it != open.end();) {
                if (stop.stop_requested()) return;
                FollowedJob& job = *it;
                std::optional<PellamJobStatus> status;
                try {
                    status = client.jobStatus(job.read.jobID, *key, stop);
                } catch (const PellamCancelled&) {
                    return;
                } catch (const PellamFailure& failure) {
                    // Faults on the way (a lost connection, a garbled answer) are ridden out; an
                    // answer that the job is not the account's, or gone, ends the following.
                    const bool onTheWay = failure.kind() == PellamFailure::Kind::network ||
                                          (failure.kind() == PellamFailure::Kind::badAnswer && failure.status() >= 200 &&
                                           failure.status() <= 299);
                    if (onTheWay && job.failures < kMostFailuresInARow) {
                        ++job.failures;
                        ++it;
                        continue;
                    }
                    ended(job, Ending::lost, "Orvik could not read this job at Pellam; the next launch tries again.");
                    it = open.erase(it);
                    continue;
                } catch (...) {
                    it = open.erase(it);
                    continue;
                }
                job.failures = 0;
                using State = PellamJobStatus::State;
                if (status->state == State::queued || status->state == State::running) {
                    if (!job.running) {
                        job.running = true;
                        post([weak, read = job.read] {
                            const auto shared = weak.lock();
                            if (!shared || !shared->store || !shared->onRunning) return;
                            DailySpendLedger ledger = shared->store->ledger();
                            if (const auto* hold = shared->stillLeft(ledger, read)) shared->onRunning(read.key, *hold);
                        });
                    }
                    job.interval = PellamJobRun::pollInterval(*status);
                    ++it;
                    continue;
                }
                if (!status->state) {
                    ended(job, Ending::lost, "Pellam answered a job status Orvik does not know.");
                    it = open.erase(it);
                    continue;
                }
                const Ending ending = status->state == State::done     ? Ending::done
                                      : status->state == State::failed ? Ending::failed
                                                                       : Ending::cancelled;
                const std::optional<double> charged =
                    status->billing ? PellamBilling::confirmedCharge(*status->billing) : std::nullopt;
                std::string message;
                if (ending != Ending::done) {
                    const std::optional<PellamJobFailure> failure = status->failure();
                    message = failure ? failure->message : status->error.value_or("Pellam could not make it.");
                }
                post([weak, read = job.read, charged, ending, told = job.running, message] {
                    const auto shared = weak.lock();
                    PellamSpendStore* store = shared ? shared->store : nullptr;
                    if (!store) return;
                    DailySpendLedger ledger = store->ledger();
                    // A repeat of the key took it over meanwhile: its run settles it.
                    const DailySpendLedger::PendingHold* hold = shared->stillLeft(ledger, read);
                    if (hold && charged) {
                        ledger.settlePending(read.key, *charged, DayCalendar::current());
                        store->saveLedger(ledger);
                    }
                    // Done with its charge not confirmed yet: its result is offered all the same,
                    // with the credits still held.
                    if (hold && ending == Ending::done && shared->onFinished)
                        shared->onFinished(read.key, ledger.pending.at(read.key));
                    if (told && shared->onEnded) shared->onEnded(read.key, ending, message);
                });
                it = open.erase(it);
            }
            if (open.empty() || stop.stop_requested()) return;
            if (Steady::now() >= deadline) {
                for (const FollowedJob& job : open)
                    ended(job, Ending::lost, "Orvik stopped following this job; the next launch reads it again.");
                return;
            }
            // One round of reads at the pace of the job that asked for the shortest pause.
            const double seconds =
                std::min_element(open.begin(), open.end(), [](const FollowedJob& a, const FollowedJob& b) {
                    return a.interval < b.interval;
                })->interval;
            try {
                pause(seconds, stop);
            } catch (...) {
                return;
            }
        }
    });
}

}  // namespace tavlen
