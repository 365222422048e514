// How a receipt changes after it is created: a polled job status folded in, the saved output
// files recorded with their identities, the one settlement of its reservation, and whether a
// file on disk is still the one recorded. Every change works on a copy that must succeed the
// receipt as it was, so a refused change leaves the receipt exactly as before.
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"

#include "Tavlen/cloud/budget/DailySpendLedger.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamFileIdentity.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPBridge.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

using UpdateCase = PellamOfficialReceiptError::Case;

template <std::size_t N>
bool isUpdateKey(std::string_view key, const std::array<std::string_view, N>& keys) {
    for (std::string_view known : keys)
        if (known == key) return true;
    return false;
}

}  // namespace

void PellamOfficialReceipt::apply(const PellamJobStatus& status) {
    if (jobID && *jobID != status.jobID) throw PellamOfficialReceiptError(UpdateCase::identityMismatch);
    PellamOfficialReceipt copy = *this;
    copy.jobID = status.jobID;
    // A status without a readable state says nothing new about it: the recorded one stays.
    if (status.state) copy.serverState = std::string(PellamJobStatus::rawValue(*status.state));

    if (status.billing) {
        JSONValue::Object kept;
        if (const JSONValue::Object* sent = status.billing->json.objectValue())
            for (const auto& [key, value] : *sent)
                if (isUpdateKey(key, billingKeys)) kept.emplace(key, value);
        copy.billing = JSONValue(std::move(kept));
    }

    if (status.result) {
        JSONValue::Object merged;
        if (remoteResult && remoteResult->isObject()) merged = *remoteResult->objectValue();
        // A null never erases a recorded fact.
        for (const auto& [key, value] : status.result->metadata)
            if (isUpdateKey(key, resultKeys) && !value.isNull()) merged.insert_or_assign(key, value);
        merged.insert_or_assign("url", JSONValue(status.result->url));
        copy.remoteResult = JSONValue(std::move(merged));
    }

    copy.checkSucceeds(*this);
    *this = std::move(copy);
}

void PellamOfficialReceipt::recordSaved(std::string_view file, const std::optional<std::string>& original) {
    PellamOfficialReceipt copy = *this;
    const auto fileURL = standardizedFileURL(file);
    if (!fileURL) throw PellamOfficialReceiptError(UpdateCase::corrupt);
    copy.savedFile = *fileURL;
    copy.savedFileIdentity = currentIdentity(file);
    if (original) {
        const auto originalURL = standardizedFileURL(*original);
        if (!originalURL) throw PellamOfficialReceiptError(UpdateCase::corrupt);
        copy.savedOriginal = *originalURL;
        copy.savedOriginalIdentity = currentIdentity(*original);
    }
    copy.checkSucceeds(*this);
    *this = std::move(copy);
}

JSONValue PellamOfficialReceipt::currentIdentity(std::string_view file) {
    const auto decoded = FileURL::toPath(file);
    if (!decoded || !decoded->is_absolute()) throw PellamOfficialReceiptError(UpdateCase::corrupt);
    const std::string path = decoded->string();
    // The item itself: a link to a file is not the file that was saved.
    struct stat attributes {};
    if (::lstat(path.c_str(), &attributes) != 0)
        throw std::filesystem::filesystem_error("could not read the saved file's attributes", *decoded,
                                                std::error_code(errno, std::generic_category()));
    if (!S_ISREG(attributes.st_mode) || attributes.st_size < 1)
        throw PellamOfficialReceiptError(UpdateCase::corrupt);
    JSONValue identity = fileIdentityJSON(*decoded);
    if (!identityDescribes(identity, mcpkit::MCPBridge::standardizedPath(path)))
        throw PellamOfficialReceiptError(UpdateCase::corrupt);
    return identity;
}

bool PellamOfficialReceipt::matchesSavedIdentity(std::string_view file) const noexcept {
    const std::optional<JSONValue>* recorded = nullptr;
    if (savedFile && *savedFile == file)
        recorded = &savedFileIdentity;
    else if (savedOriginal && *savedOriginal == file)
        recorded = &savedOriginalIdentity;
    if (!recorded || !recorded->has_value()) return false;
    try {
        return currentIdentity(file) == **recorded;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- the reservation's settlement

std::optional<PellamOfficialReceipt::Settlement> PellamOfficialReceipt::pendingSettlement() const {
    if (localSettlementObserved || !billing || !billing->isObject()) return std::nullopt;
    const auto charged = PellamBilling::confirmedCharge(PellamBilling{*billing});
    const auto counted = reservation();
    if (!charged || !counted) return std::nullopt;
    return Settlement{*counted, *charged};
}

void PellamOfficialReceipt::settle(DailySpendLedger& ledger, const Settlement& settlement,
                                   const DayCalendar& calendar) {
    // Both on the reserved day: the charge belongs to the day the reservation was counted on,
    // not to the day a later run happens to see the billing.
    ledger.subtract(settlement.reservation.credits, settlement.reservation.day, calendar);
    ledger.add(settlement.charged, settlement.reservation.day, calendar);
}

void PellamOfficialReceipt::recordSettlement() {
    PellamOfficialReceipt copy = *this;
    copy.localSettlementObserved = true;
    copy.checkSucceeds(*this);
    *this = std::move(copy);
}

}  // namespace tavlen
