#pragma once
// The reservations of paid jobs that may outlive their run: kept in the ledger under the job's
// idempotency key (DailySpendLedger::pending) from the reservation until the run ends, so that a
// quit or a crash leaves the credits counted and findable. A later launch settles them from the
// service's billing (PellamPendingSettler); a repeat of the key adopts the reservation instead of
// counting a second one. Main thread, as the spend store.
#include "Tavlen/cloud/budget/PellamReservation.h"

#include <optional>
#include <string>

namespace tavlen {

class PellamSpendStore;

namespace PellamPendingHolds {

// Stores the reservation under `key` for `holder` (a run's token). An entry already there (a
// hold a repeat of the key adopted) keeps its job, its settlement and its files.
// `kind` and `title` name what the job makes, for the task list after a relaunch.
void keep(PellamSpendStore& store, const std::string& key, const PellamReservation& reservation,
          const std::string& holder, const std::string& kind = {}, const std::string& title = {});
// The same for a run that marks the moment it posts (noteSent): a new hold is kept as not sent
// yet, so that a crash before that moment leaves it for the next launch to give back.
void keepUntilSent(PellamSpendStore& store, const std::string& key, const PellamReservation& reservation,
                   const std::string& holder, const std::string& kind = {}, const std::string& title = {});
// The POST of the hold's job is about to leave (saved before it does), while `holder` holds it.
void noteSent(PellamSpendStore& store, const std::string& key, const std::string& holder);
// Whether the hold under `key` may have reached the service (sent, or its job named).
bool mayHaveReachedService(const PellamSpendStore& store, const std::string& key);
// A hold `holder` never sent is given back by its run: it is no longer pending.
void forgetUnsent(PellamSpendStore& store, const std::string& key, const std::string& holder);
// Records the service's job id of the hold, while `holder` holds it.
void noteJob(PellamSpendStore& store, const std::string& key, const std::string& holder, const std::string& jobID);
// The run's billing confirmed `charged`, which the ledger's days now count: the hold stays, as
// settled at that charge, so that a repeat of the key after a relaunch counts nothing more.
void noteSettled(PellamSpendStore& store, const std::string& key, const std::string& holder, double charged);
// The service ended the hold's job without a result (failed or cancelled), while `holder` holds
// it: nothing of it is offered at a launch.
void noteFailed(PellamSpendStore& store, const std::string& key, const std::string& holder);
// Where the result goes (`file`) and, once saved, the file answered (`saved`); an empty text
// leaves that one as it is.
void noteFiles(PellamSpendStore& store, const std::string& key, const std::string& holder, const std::string& file,
               const std::string& saved);
// The run ended with its credits given back: the hold is no longer pending. Only `holder`'s.
void forget(PellamSpendStore& store, const std::string& key, const std::string& holder);
// A repeat of the key takes over a pending hold: its reservation (already counted) and the
// entry handed to `holder`; none without one.
std::optional<PellamReservation> adopt(PellamSpendStore& store, const std::string& key, const std::string& holder);
// The service has named the job of the hold under `key` (settled or not): its repeat reaches
// that job, already reserved and approved.
bool namesJob(const PellamSpendStore& store, const std::string& key);

}  // namespace PellamPendingHolds
}  // namespace tavlen
