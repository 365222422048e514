#pragma once
// The one reconciliation of an official receipt's reservation with the local daily budget: once
// the billing confirms a charge, or the receipt proves the request never left the machine
// ("local_not_sent", nothing charged), the reserved day is moved to what was really charged and
// the receipt records that it was (localSettlementObserved). Only the run and its submission
// settle: a repeat of the key and a recovery cannot prove that no earlier process settled the
// day, so they leave the reservation as it stands. Main thread.
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class PellamOfficialRecovery;
class PellamSpendStore;

namespace PellamOfficialGenerateTool {

// What the receipt is due now: its reservation with the charge its billing confirms, or with
// nothing charged for "local_not_sent"; none when it is recorded already, nothing confirms the
// charge yet, or the reserved day cannot be placed.
std::optional<PellamOfficialReceipt::Settlement> dueSettlement(const PellamOfficialReceipt& receipt);

// The key a receipt's settlement is marked under in the ledger (DailySpendLedger::settled).
std::string settlementKey(const PellamOfficialReceipt& receipt);

// When a settlement is due: moves the ledger of `spend` unless it is marked settled under the
// receipt's key already (then marks it), records the settlement in the holder's receipt and
// saves the holder. When that save fails the record is undone, so the settlement stays due,
// and the ledger's mark keeps any day from being moved twice. `done(settled, error)` is
// called once, on the main thread: settled false without an error when nothing was due (or there
// is no spend store).
void settleReservation(const std::shared_ptr<PellamOfficialRecovery>& holder, PellamSpendStore* spend,
                       std::function<void(bool settled, std::exception_ptr error)> done);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
