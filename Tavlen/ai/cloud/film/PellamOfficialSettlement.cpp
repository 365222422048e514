#include "Tavlen/ai/cloud/film/PellamOfficialSettlement.h"

#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"

#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

namespace {

constexpr const char* kSettlementNeverSent = "local_not_sent";

}  // namespace

std::string settlementKey(const PellamOfficialReceipt& receipt) {
    return "official " + receipt.accountID + " " + receipt.idempotencyKey;
}

std::optional<PellamOfficialReceipt::Settlement> dueSettlement(const PellamOfficialReceipt& receipt) {
    if (receipt.localSettlementObserved) return std::nullopt;
    // A request that never left the machine charged nothing; the receipt's rules keep every job
    // field away from such a receipt, so no billing can say otherwise.
    if (receipt.submissionRejection == kSettlementNeverSent) {
        const auto counted = receipt.reservation();
        if (!counted) return std::nullopt;
        return PellamOfficialReceipt::Settlement{*counted, 0};
    }
    return receipt.pendingSettlement();
}

void settleReservation(const std::shared_ptr<PellamOfficialRecovery>& holder, PellamSpendStore* spend,
                       std::function<void(bool, std::exception_ptr)> done) {
    const std::optional<PellamOfficialReceipt::Settlement> due = holder ? dueSettlement(holder->value) : std::nullopt;
    if (!due || !spend) return done(false, nullptr);
    try {
        holder->value.recordSettlement();
    } catch (...) {
        return done(false, std::current_exception());
    }
    // The ledger moves once per receipt, and says so in the same write: whether the receipt's
    // save below or the ledger's lands first, a crash between them never moves the day again.
    const std::string key = settlementKey(holder->value);
    DailySpendLedger ledger = spend->ledger();
    if (!ledger.hasSettled(key)) {
        const DayCalendar& calendar = DayCalendar::current();
        PellamOfficialReceipt::settle(ledger, *due, calendar);
        ledger.markSettled(key, due->reservation.day, calendar);
        spend->saveLedger(ledger);
    }
    PellamOfficialReceiptHolder::save(holder, [holder, done = std::move(done)](std::exception_ptr error) {
        if (!error) return done(true, nullptr);
        // The file does not say it was settled, so the holder may not either; the ledger keeps
        // the move, marked, and the next one to see the evidence only records it.
        holder->value.localSettlementObserved = false;
        done(false, error);
    });
}

}  // namespace tavlen::PellamOfficialGenerateTool
