#include "Tavlen/cloud/jobs/PellamPendingSettler.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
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
    bool answered = false;                 // onRunning was told since the last unanswered read
    std::optional<PellamFailure> unheard;  // why the reads go unanswered, as onUnreachable was told
    double interval = 15;                  // the service's pace, once it has said
};

// A read that says nothing of the job: the service was not reached, was at fault, or its answer
// did not read on its way. The job is read again; any other answer of the service ends it.
bool unanswered(const PellamFailure& failure) {
    switch (failure.kind()) {
        case PellamFailure::Kind::network:
            return true;
        case PellamFailure::Kind::badAnswer:
            return failure.status() == 0 || (failure.status() >= 200 && failure.status() <= 299) ||
                   failure.status() >= 500;
        case PellamFailure::Kind::server:
            return failure.status() >= 500;
    }
    return false;
}

const char* const kUnreadable = "Orvik could not read this job at Pellam; the next launch tries again.";

}  // namespace

// What the posted answers reach: the store while the settler lives (main thread only).
struct PellamPendingSettler::Shared {
    PellamSpendStore* store = nullptr;
    std::function<void(const std::string&, const Hold&)> onFinished;
    std::function<void(const std::string&, const PellamFailure&)> onUnreachable;
    std::function<void(const std::string&, const PellamJobStatus&)> onRunning;
    std::function<void(const std::string&, Ending, const std::string&, const std::optional<PellamJobError>&)> onEnded;

    // The hold under `read.key` while the holder that left it still holds it: a repeat of the
    // key that took it over follows and settles it itself.
    Hold* stillLeft(DailySpendLedger& ledger, const PendingRead& read) const {
        const auto it = ledger.pending.find(read.key);
        return it == ledger.pending.end() || it->second.holder != read.holder ? nullptr : &it->second;
    }
    bool stillLeft(const PendingRead& read) const {
        if (!store) return false;
        DailySpendLedger ledger = store->ledger();
        return stillLeft(ledger, read) != nullptr;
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
    shared_->onUnreachable = onUnreachable;
    shared_->onRunning = onRunning;
    shared_->onEnded = onEnded;
    DailySpendLedger ledger = shared_->store->ledger();
    // No run of this launch holds anything yet: a hold whose request never left was cut off
    // before it (a crash during a reference upload, a batch waiting its turn), and costs nothing.
    if (ledger.releaseUnsent(DayCalendar::current()) > 0) shared_->store->saveLedger(ledger);
    std::vector<PendingRead> reads;
    for (const auto& [key, hold] : ledger.pending) {
        if (!hold.jobID.empty() && !hold.settled) {
            reads.push_back({key, hold.jobID, hold.holder});
            // In sight from the start, before the service has said anything of it.
            if (onFollowing) onFollowing(key, hold);
        }
        // No run of this launch downloads yet: what a killed download into the hold's place
        // left there is nobody's.
        if (!hold.file.empty()) removeLeftPellamPartFiles(hold.file);
        if (hold.settled && !hold.failed && !hold.jobID.empty() && hold.saved.empty() && onFinished)
            onFinished(key, hold);
    }
    if (reads.empty()) return;
    worker_ = std::jthread([reads = std::move(reads), api = apiMaker_, readKey = readKey_, post = post_, pause = sleep,
                            longest = maxWait, weak = std::weak_ptr<Shared>(shared_)](std::stop_token stop) {
        const auto ended = [&post, &weak](const PendingRead& read, Ending ending, std::string message,
                                          std::optional<PellamJobError> error) {
            post([weak, read, ending, message = std::move(message), error = std::move(error)] {
                const auto shared = weak.lock();
                if (shared && shared->store && shared->onEnded) shared->onEnded(read.key, ending, message, error);
            });
        };
        const PellamKeyRead keyRead = readKey();
        const auto* key = std::get_if<std::string>(&keyRead);
        if (!key) {
            const std::string why = std::get<PellamKeyUnavailable>(keyRead).toolMessage();
            for (const PendingRead& read : reads) ended(read, Ending::lost, why, std::nullopt);
            return;
        }
        const PellamAPI client = api();
        using Steady = std::chrono::steady_clock;
        const Steady::time_point deadline =
            Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(longest));
        std::vector<FollowedJob> open;
        for (const PendingRead& pending : reads) {
            FollowedJob job;
            job.read = pending;
            open.push_back(std::move(job));
        }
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
                    if (!unanswered(failure)) {
                        // The service answers that the job cannot be read here (gone, not the
                        // account's): the hold stays for the next launch.
                        const PellamJobError error = PellamJobError::request(failure);
                        ended(job.read, Ending::lost, error.message(), error);
                        it = open.erase(it);
                        continue;
                    }
                    // The job is read again at the same pace for as long as it is followed.
                    job.answered = false;
                    if (job.unheard != failure) {
                        job.unheard = failure;
                        post([weak, read = job.read, failure] {
                            const auto shared = weak.lock();
                            if (shared && shared->onUnreachable && shared->stillLeft(read))
                                shared->onUnreachable(read.key, failure);
                        });
                    }
                    ++it;
                    continue;
                } catch (...) {
                    ended(job.read, Ending::lost, kUnreadable, std::nullopt);
                    it = open.erase(it);
                    continue;
                }
                job.unheard.reset();
                using State = PellamJobStatus::State;
                if (status->state == State::queued || status->state == State::running) {
                    if (!job.answered) {
                        job.answered = true;
                        post([weak, read = job.read, running = *status] {
                            const auto shared = weak.lock();
                            if (shared && shared->onRunning && shared->stillLeft(read))
                                shared->onRunning(read.key, running);
                        });
                    }
                    job.interval = PellamJobRun::pollInterval(*status);
                    ++it;
                    continue;
                }
                // How the job ended, as the runner's wait would have ended with it.
                const std::optional<PellamJobError> error =
                    status->state == State::done ? std::nullopt : PellamJobRun::endingOf(*status);
                const Ending ending = status->state == State::done        ? Ending::done
                                      : !status->state                    ? Ending::lost
                                      : status->state == State::cancelled ? Ending::cancelled
                                                                          : Ending::failed;
                const std::optional<double> charged =
                    status->billing ? PellamBilling::confirmedCharge(*status->billing) : std::nullopt;
                post([weak, read = job.read, charged, ending, error] {
                    const auto shared = weak.lock();
                    PellamSpendStore* store = shared ? shared->store : nullptr;
                    if (!store) return;
                    DailySpendLedger ledger = store->ledger();
                    // A repeat of the key took it over meanwhile: its run settles it.
                    Hold* hold = shared->stillLeft(ledger, read);
                    if (hold && charged) ledger.settlePending(read.key, *charged, DayCalendar::current());
                    // Nothing of a job the service ended without a result is offered later.
                    if (hold && (ending == Ending::failed || ending == Ending::cancelled)) hold->failed = true;
                    if (hold) store->saveLedger(ledger);
                    // Done with its charge not confirmed yet: its result is offered all the same,
                    // with the credits still held.
                    if (hold && ending == Ending::done && shared->onFinished)
                        shared->onFinished(read.key, ledger.pending.at(read.key));
                    if (shared->onEnded) shared->onEnded(read.key, ending, error ? error->message() : std::string(), error);
                });
                it = open.erase(it);
            }
            if (open.empty() || stop.stop_requested()) return;
            if (Steady::now() >= deadline) {
                for (const FollowedJob& job : open) {
                    const PellamJobError error = PellamJobError::timedOut();
                    ended(job.read, Ending::lost, error.message(), error);
                }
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
