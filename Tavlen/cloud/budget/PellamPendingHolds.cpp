/*
 * Keeps the ledger's pending entries up to date, one job key at a time, as a run reserves, sends,
 * settles or gives up its job. Each change is made on a copy of the store's ledger and handed to
 * saveLedger, which stores it and signals only when it differs. Once a hold exists, the note and
 * forget functions act only for the holder it names, so a run whose hold was adopted by another
 * token changes nothing. The credits counted in `days` are not touched here: the caller counts
 * them and takes them off.
 */
#include "Tavlen/cloud/budget/PellamPendingHolds.h"

#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"

#include <functional>
#include <utility>

namespace tavlen::PellamPendingHolds {

namespace {

void keepHold(PellamSpendStore& store, const std::string& key, const PellamReservation& reservation,
              const std::string& holder, const std::string& kind, const std::string& title, bool sent) {
    // Without a key no repeat could find the hold, so nothing is stored.
    if (key.empty()) return;
    DailySpendLedger ledger = store.ledger();
    // Asked before the lookup below, because operator[] inserts a missing entry and every key
    // would then look known.
    const bool known = ledger.pending.contains(key);
    DailySpendLedger::PendingHold& hold = ledger.pending[key];
    // A hold already there keeps its mark: a repeat of its key may have sent it before.
    if (!known) hold.sent = sent;
    hold.credits = reservation.credits;
    hold.day = reservation.day;
    hold.holder = holder;
    if (!kind.empty()) hold.kind = kind;
    if (!title.empty()) hold.title = title;
    store.saveLedger(ledger);
}

// Changes the hold under `key` while `holder` holds it; saved when `change` says it changed it.
void changeHeld(PellamSpendStore& store, const std::string& key, const std::string& holder,
                const std::function<bool(DailySpendLedger::PendingHold&)>& change) {
    // `change` edits this copy, so when it returns false its edits are dropped with the copy. The
    // checks run left to right: `change` is reached only for an existing hold of this holder.
    DailySpendLedger ledger = store.ledger();
    const auto it = ledger.pending.find(key);
    if (it == ledger.pending.end() || it->second.holder != holder || !change(it->second)) return;
    store.saveLedger(ledger);
}

}  // namespace

void keep(PellamSpendStore& store, const std::string& key, const PellamReservation& reservation,
          const std::string& holder, const std::string& kind, const std::string& title) {
    keepHold(store, key, reservation, holder, kind, title, true);
}

void keepUntilSent(PellamSpendStore& store, const std::string& key, const PellamReservation& reservation,
                   const std::string& holder, const std::string& kind, const std::string& title) {
    keepHold(store, key, reservation, holder, kind, title, false);
}

void noteSent(PellamSpendStore& store, const std::string& key, const std::string& holder) {
    changeHeld(store, key, holder, [](DailySpendLedger::PendingHold& hold) {
        // exchange returns the old mark: the first call gets false and saves, a second gets true
        // and skips the save.
        return !std::exchange(hold.sent, true);
    });
}

bool mayHaveReachedService(const PellamSpendStore& store, const std::string& key) {
    // ledger() returns a reference to the store's own ledger, so this iterator and the end() below
    // belong to the same map.
    const auto it = store.ledger().pending.find(key);
    return it != store.ledger().pending.end() && (it->second.sent || !it->second.jobID.empty());
}

void forgetUnsent(PellamSpendStore& store, const std::string& key, const std::string& holder) {
    const auto it = store.ledger().pending.find(key);
    // A job id shows that the service has the job even if the sent mark was never set, so such a
    // hold stays pending.
    if (it == store.ledger().pending.end() || it->second.sent || !it->second.jobID.empty()) return;
    forget(store, key, holder);
}

// Does not go through changeHeld because the settled mark lies outside the hold: both are written
// to one copy and stored by one save, so neither is kept without the other. A key "k1" is marked
// as "run k1".
void noteSettled(PellamSpendStore& store, const std::string& key, const std::string& holder, double charged) {
    DailySpendLedger ledger = store.ledger();
    const auto it = ledger.pending.find(key);
    if (it == ledger.pending.end() || it->second.holder != holder) return;
    it->second.credits = charged;
    it->second.settled = true;
    // A launch that reads this job again moves nothing: the run moved the days itself.
    ledger.markSettled("run " + key, it->second.day, DayCalendar::current());
    store.saveLedger(ledger);
}

void noteFailed(PellamSpendStore& store, const std::string& key, const std::string& holder) {
    changeHeld(store, key, holder, [](DailySpendLedger::PendingHold& hold) {
        return !std::exchange(hold.failed, true);
    });
}

void noteFiles(PellamSpendStore& store, const std::string& key, const std::string& holder, const std::string& file,
               const std::string& saved) {
    changeHeld(store, key, holder, [&](DailySpendLedger::PendingHold& hold) {
        if (!file.empty()) hold.file = file;
        if (!saved.empty()) hold.saved = saved;
        // Always reports a change; when both texts are empty or the same as before, saveLedger
        // finds an equal ledger and writes nothing.
        return true;
    });
}

bool namesJob(const PellamSpendStore& store, const std::string& key) {
    const auto it = store.ledger().pending.find(key);
    return it != store.ledger().pending.end() && !it->second.jobID.empty();
}

void noteJob(PellamSpendStore& store, const std::string& key, const std::string& holder, const std::string& jobID) {
    changeHeld(store, key, holder, [&jobID](DailySpendLedger::PendingHold& hold) {
        // Compares the previous id with the new one: going from empty to "j7" saves, noting "j7"
        // again does not.
        return std::exchange(hold.jobID, jobID) != jobID;
    });
}

void forget(PellamSpendStore& store, const std::string& key, const std::string& holder) {
    DailySpendLedger ledger = store.ledger();
    const auto it = ledger.pending.find(key);
    if (it == ledger.pending.end() || it->second.holder != holder) return;
    ledger.pending.erase(it);
    store.saveLedger(ledger);
}

// The one place besides keepHold that sets the holder without checking the old one, which is how
// ownership passes to a repeat.
std::optional<PellamReservation> adopt(PellamSpendStore& store, const std::string& key, const std::string& holder) {
    DailySpendLedger ledger = store.ledger();
    const auto it = ledger.pending.find(key);
    if (it == ledger.pending.end()) return std::nullopt;
    it->second.holder = holder;
    // For a settled hold the credits are the charge, not the first reservation: 40 reserved and
    // settled at 35 is adopted as 35.
    const PellamReservation reservation{it->second.credits, it->second.day};
    store.saveLedger(ledger);
    return reservation;
}

}  // namespace tavlen::PellamPendingHolds
