#include "Tavlen/ai/cloud/film/PellamOfficialSettlement.h"

#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/budget/DayCalendar.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"

#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

namespace {

constexpr const char* kSettlementNeverSent = "local_not_sent";

// The inverse of PellamOfficialReceipt::settle on the same day.
void settlementUndo(DailySpendLedger& ledger, const PellamOfficialReceipt::Settlement& settlement,
                    const DayCalendar& calendar) {
    ledger.subtract(settlement.charged, settlement.reservation.day, calendar);
    ledger.add(settlement.reservation.credits, settlement.reservation.day, calendar);
}

}  // namespace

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
    const DayCalendar& calendar = DayCalendar::current();
    DailySpendLedger ledger = spend->ledger();
    PellamOfficialReceipt::settle(ledger, *due, calendar);
    spend->saveLedger(ledger);
    PellamOfficialReceiptHolder::save(holder, [holder, spend, settlement = *due,
                                               done = std::move(done)](std::exception_ptr error) {
        if (!error) return done(true, nullptr);
        // The file does not say it was settled: neither may the ledger or the holder, or the
        // next one to see the evidence would move the day a second time.
        DailySpendLedger back = spend->ledger();
        settlementUndo(back, settlement, DayCalendar::current());
        spend->saveLedger(back);
        holder->value.localSettlementObserved = false;
        done(false, error);
    });
}

}  // namespace tavlen::PellamOfficialGenerateTool
