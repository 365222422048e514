#include "Tavlen/cloud/budget/PellamPendingHolds.h"

#include "Tavlen/cloud/budget/PellamSpendStore.h"

namespace tavlen::PellamPendingHolds {

void keep(PellamSpendStore& store, const std::string& key, const PellamReservation& reservation,
          const std::string& holder) {
    if (key.empty()) return;
    DailySpendLedger ledger = store.ledger();
    ledger.pending[key] = DailySpendLedger::PendingHold{reservation.credits, reservation.day, {}, holder};
    store.saveLedger(ledger);
}

void noteJob(PellamSpendStore& store, const std::string& key, const std::string& holder, const std::string& jobID) {
    DailySpendLedger ledger = store.ledger();
    const auto it = ledger.pending.find(key);
    if (it == ledger.pending.end() || it->second.holder != holder || it->second.jobID == jobID) return;
    it->second.jobID = jobID;
    store.saveLedger(ledger);
}

void forget(PellamSpendStore& store, const std::string& key, const std::string& holder) {
    DailySpendLedger ledger = store.ledger();
    const auto it = ledger.pending.find(key);
    if (it == ledger.pending.end() || it->second.holder != holder) return;
    ledger.pending.erase(it);
    store.saveLedger(ledger);
}

std::optional<PellamReservation> adopt(PellamSpendStore& store, const std::string& key, const std::string& holder) {
    DailySpendLedger ledger = store.ledger();
    const auto it = ledger.pending.find(key);
    if (it == ledger.pending.end()) return std::nullopt;
    it->second.holder = holder;
    const PellamReservation reservation{it->second.credits, it->second.day};
    store.saveLedger(ledger);
    return reservation;
}

}  // namespace tavlen::PellamPendingHolds
