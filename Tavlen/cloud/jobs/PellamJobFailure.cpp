/*
 * Turns the loose JSON object that comes with a failure into a record of optional fields, and
 * writes that record back out for tool answers. The small readers give nothing both for a missing
 * member and for one of the wrong kind, so a malformed answer still yields a usable record. Two
 * further checks tell which refusals come before any charge.
 */
#include "Tavlen/cloud/jobs/PellamJobFailure.h"

#include "Tavlen/cloud/account/PellamLinks.h"

#include <cmath>
#include <utility>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// The pointer leads into the caller's object and is valid only as long as that object is.
const JSONValue* member(const JSONValue::Object& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

std::optional<std::string> stringMember(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<bool> boolMember(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value ? value->boolValue() : std::nullopt;
}

std::optional<double> numberMember(const JSONValue::Object& object, std::string_view key) {
    const JSONValue* value = member(object, key);
    return value ? value->doubleValue() : std::nullopt;
}

}  // namespace

PellamJobFailure::PellamJobFailure(std::string message, const JSONValue::Object& object,
                                   std::optional<std::string> jobID)
    : message(std::move(message)),
      code(stringMember(object, "code")),
      providerCode(stringMember(object, "provider_code")),
      reason(stringMember(object, "reason")),
      refunded(boolMember(object, "refunded")),
      charged(boolMember(object, "charged")),
      jobID(std::move(jobID)),
      balance(numberMember(object, "balance")),
      needed(numberMember(object, "needed")),
      rechargeURL(tavlen::rechargeURL(stringMember(object, "recharge_url"))) {
    // The parameter has the member's name and has already been moved from, so this-> is needed to
    // reach the field.
    if (std::optional<std::string> named = stringMember(object, "job_id")) this->jobID = std::move(named);
    // A billing member that is not an object leaves the field empty, which PellamJobError words as
    // not confirmed; an empty object is still kept.
    if (const JSONValue* sent = member(object, "billing"); sent && sent->isObject()) billing = PellamBilling{*sent};
}

JSONValue PellamJobFailure::jsonValue() const {
    JSONValue::Object out{{"message", message}};
    if (code) out["code"] = *code;
    if (providerCode) out["provider_code"] = *providerCode;
    if (reason) out["reason"] = *reason;
    // These tests ask whether a value is present, not whether it is true: refunded false is
    // written as false, and an unreported one is left out.
    if (refunded) out["refunded"] = *refunded;
    if (charged) out["charged"] = *charged;
    if (jobID) out["pellam_job_id"] = *jobID;
    if (billing) out["billing"] = billing->json;
    if (balance) out["balance"] = *balance;
    if (needed) out["needed"] = *needed;
    if (rechargeURL) out["recharge_url"] = *rechargeURL;
    return JSONValue(std::move(out));
}

bool PellamJobFailure::isRealPersonReference() const {
    // Either field is enough, each with its own spelling; an absent one compares unequal.
    return providerCode == "REAL_PERSON_REFERENCE" || reason == "real_person_reference";
}

bool PellamJobFailure::isRunningJobsLimit(int status, std::string_view code, const JSONValue::Object& fields) {
    if (status != 429 || code != "too_many_jobs") return false;
    // One unexpected field spoils the match, since it may tell of something other than the limit.
    // {"limit": 3, "running": 3} passes, and so does an empty object; a limit of 2.5 or an added
    // "job_id" does not.
    for (const auto& [name, value] : fields) {
        if (name != "limit" && name != "running") return false;
        const std::optional<double> number = value.doubleValue();
        if (!number || !std::isfinite(*number) || *number < 0 || std::floor(*number) != *number) return false;
    }
    return true;
}

// Adding a code here lets PellamJobError treat that refusal as free of charge when the owner knows
// no job id. "too_many_jobs" is listed, but there it must pass isRunningJobsLimit() too.
const std::set<std::string, std::less<>>& PellamJobFailure::preChargeCodes() {
    static const std::set<std::string, std::less<>> codes{
        "invalid_key",    "upgrade_required", "invalid_request",   "insufficient_credits",
        "price_changed",  "too_many_jobs",    "recipe_unavailable"};
    return codes;
}

}  // namespace tavlen
