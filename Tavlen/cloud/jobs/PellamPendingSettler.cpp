#include "Tavlen/cloud/jobs/PellamPendingSettler.h"

#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

namespace {

struct PendingRead {
    std::string key, jobID, holder;
};

}  // namespace

// What the posted answers reach: the store while the settler lives (main thread only).
struct PellamPendingSettler::Shared {
    PellamSpendStore* store = nullptr;
    std::function<void(const std::string&, const DailySpendLedger::PendingHold&)> onFinished;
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
    std::vector<PendingRead> reads;
    const DailySpendLedger ledger = shared_->store->ledger();
    for (const auto& [key, hold] : ledger.pending) {
        if (!hold.jobID.empty() && !hold.settled) reads.push_back({key, hold.jobID, hold.holder});
        // No run of this launch downloads yet: what a killed download into the hold's place
        // left there is nobody's.
        if (!hold.file.empty()) removeLeftPellamPartFiles(hold.file);
        if (hold.settled && !hold.jobID.empty() && hold.saved.empty() && onFinished) onFinished(key, hold);
    }
    if (reads.empty()) return;
    worker_ = std::jthread([reads = std::move(reads), api = apiMaker_, readKey = readKey_, post = post_,
                            weak = std::weak_ptr<Shared>(shared_)](std::stop_token stop) {
        const PellamKeyRead read = readKey();
        const auto* key = std::get_if<std::string>(&read);
        if (!key) return;
        const PellamAPI client = api();
        for (const PendingRead& pending : reads) {
            if (stop.stop_requested()) return;
            std::optional<PellamJobStatus> status;
            try {
                status = client.jobStatus(pending.jobID, *key, stop);
            } catch (...) {
                continue;  // the next launch tries again
            }
            using State = PellamJobStatus::State;
            if (status->state != State::done && status->state != State::failed && status->state != State::cancelled)
                continue;
            const bool finished = status->state == State::done;
            const std::optional<double> charged =
                status->billing ? PellamBilling::confirmedCharge(*status->billing) : std::nullopt;
            if (!charged) continue;
            post([weak, pending, charged = *charged, finished] {
                const auto shared = weak.lock();
                PellamSpendStore* store = shared ? shared->store : nullptr;
                if (!store) return;
                DailySpendLedger ledger = store->ledger();
                const auto it = ledger.pending.find(pending.key);
                // A repeat of the key took it over meanwhile: its run settles it.
                if (it == ledger.pending.end() || it->second.holder != pending.holder) return;
                ledger.settlePending(pending.key, charged, DayCalendar::current());
                store->saveLedger(ledger);
                if (finished && shared->onFinished) shared->onFinished(pending.key, ledger.pending.at(pending.key));
            });
        }
    });
}

}  // namespace tavlen
