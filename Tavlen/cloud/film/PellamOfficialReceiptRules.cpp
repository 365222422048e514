// The validity rules every stored receipt passes and the succession rule every replacement
// passes, each in its fixed order: the first that fails decides the error.
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamURLParts.h"

#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "mcp-kit/MCPBridge.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf16.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

using RuleCase = PellamOfficialReceiptError::Case;

// The rejection codes with which the service proves it admitted and charged nothing.
constexpr std::array<std::string_view, 7> unchargedRejectionCodes{
    "invalid_key",   "upgrade_required", "invalid_request",   "insufficient_credits",
    "price_changed", "too_many_jobs",    "recipe_unavailable",
};

constexpr std::array<std::string_view, 5> receiptServerStates{"queued", "running", "done", "failed", "cancelled"};
constexpr std::array<std::string_view, 3> receiptKinds{"image", "image_to_video", "text_to_video"};
constexpr std::array<std::string_view, 6> receiptBillingStatuses{
    "reserved", "charged", "refunded", "not_charged", "pending_review", "refund_pending",
};

// Exact, case-sensitive match; a caller that wants another comparison has to fold the word first,
// as isForbiddenKey does.
template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

[[noreturn]] void failRule(RuleCase which) { throw PellamOfficialReceiptError(which); }
void requireRule(bool holds) {
    if (!holds) failRule(RuleCase::corrupt);
}

// Lower-casing first means "Token" and "API_KEY" are refused like their lower-case forms. Only
// whole keys match, so "token_count" passes.
bool isForbiddenKey(std::string_view key) {
    return isOneOf(platform::text::lowercased(key), PellamOfficialReceipt::forbiddenKeys);
}

// Walks the value recursively, so a forbidden key is found inside nested arrays and objects too.
// Only keys are compared with the list; a string value passes whatever it says.
bool isSafeJSON(const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::null:
    case JSONValue::Kind::boolean:
    case JSONValue::Kind::string: return true;
    // JSON has no notation for NaN or infinity, so such a number could not be stored and read
    // back.
    case JSONValue::Kind::number: return std::isfinite(*value.doubleValue());
    case JSONValue::Kind::array:
        for (const JSONValue& element : *value.arrayValue())
            if (!isSafeJSON(element)) return false;
        return true;
    case JSONValue::Kind::object:
        for (const auto& [key, member] : *value.objectValue())
            if (isForbiddenKey(key) || !isSafeJSON(member)) return false;
        return true;
    }
    return false;
}

// Upper-case A to F fails, which leaves one spelling for each digest; receipts compare digests as
// plain text.
bool isDigest(std::string_view text) {
    const auto isDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return text.size() == 64 && std::all_of(text.begin(), text.end(), isDigit);
}

// Every key among `keys` and no value an array or an object.
template <std::size_t N>
bool isFlatObjectOf(const JSONValue& value, const std::array<std::string_view, N>& keys) {
    const JSONValue::Object* object = value.objectValue();
    if (!object) return false;
    // An empty object passes here; the callers demand the members that must exist.
    for (const auto& [key, member] : *object)
        if (!isOneOf(key, keys) || member.isArray() || member.isObject()) return false;
    return true;
}

// A missing or null amount passes because it says nothing about the credits; a present one must be
// a finite number of at least 0, so the string "5" fails.
bool isCreditAmount(const JSONValue* value) {
    if (!value || value->isNull()) return true;
    return value->isNumber() && std::isfinite(*value->doubleValue()) && *value->doubleValue() >= 0;
}

bool isValidBilling(const JSONValue& billing) {
    if (!isFlatObjectOf(billing, PellamOfficialReceipt::billingKeys)) return false;
    // The status is the one member billing must have; the three amounts may be absent.
    const std::string* status = billing.stringMember("status");
    if (!status || !isOneOf(*status, receiptBillingStatuses)) return false;
    for (std::string_view key : {"credits_reserved", "credits_charged", "credits_refunded"})
        if (!isCreditAmount(billing[key])) return false;
    return true;
}

// An http or https URL with a host and without user name or password.
bool isResultLink(std::string_view link) {
    const auto parts = url::parseURL(link);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && parts->hasAuthority &&
           !parts->hasUser && !parts->host.empty();
}

bool isValidResult(const JSONValue& result) {
    if (!isFlatObjectOf(result, PellamOfficialReceipt::resultKeys)) return false;
    const std::string* url = result.stringMember("url");
    return url && isResultLink(*url);
}

// The length is counted in UTF-16 units, so a character outside the basic plane counts as two. A
// slash or ".." anywhere fails, so "a..b" is refused as well as "../x".
bool isValidJobID(std::string_view id) {
    return !id.empty() && platform::text::utf16Length(id) <= 128 && id.find('/') == std::string_view::npos &&
           id.find("..") == std::string_view::npos;
}

// The stem has to be a single path component: both kinds of slash and the two directory names are
// refused, while dots inside it, as in "shot.v2", are allowed.
bool isValidStem(std::string_view stem) {
    return !stem.empty() && stem != "." && stem != ".." && stem.find_first_of("/\\") == std::string_view::npos;
}

// A present identity needs its file URL and has to describe that file.
bool identityFitsFile(const std::optional<JSONValue>& identity, const std::optional<std::string>& file) {
    if (!identity) return true;
    std::string path;
    return file && PellamOfficialReceipt::isPlainFileURL(*file, &path) &&
           PellamOfficialReceipt::identityDescribes(*identity, path);
}

bool isFinalState(const std::optional<std::string>& state) {
    return state && (*state == "done" || *state == "failed" || *state == "cancelled");
}

// Empty when there is no billing object or when PellamBilling confirms no charge from it. That
// differs from a confirmed charge of 0, and the succession rule treats the two differently.
std::optional<double> confirmedReceiptCharge(const std::optional<JSONValue>& billing) {
    if (!billing || !billing->isObject()) return std::nullopt;
    return PellamBilling::confirmedCharge(PellamBilling{*billing});
}

}  // namespace

// Checks run from the identity fields to the evidence and then to how the pieces of evidence
// depend on each other. Every failure gives the same corrupt error, so the order does not change
// what the caller sees.
void PellamOfficialReceipt::validate() const {
    requireRule(version == 1 && submitted);
    requireRule(!accountID.empty() && platform::text::utf16Length(accountID) <= 160);
    // Trimming serves only to refuse a key made of white space; the length limit applies to the
    // key as stored, spaces included.
    requireRule(!platform::text::trimWhiteSpace(idempotencyKey).empty() &&
                platform::text::utf16Length(idempotencyKey) <= 128);
    requireRule(isDigest(argumentsDigest) && isDigest(renderDigest));
    // The path must already equal its standardised form, since succession and repeated-key answers
    // compare it as text and two spellings of one folder would count as different projects.
    requireRule(!projectPath.empty() && projectPath.front() == '/' &&
                mcpkit::MCPBridge::standardizedPath(projectPath) == projectPath);
    requireRule(isOneOf(kind, receiptKinds));
    requireRule(!modelID.empty() && !modelTitle.empty());
    requireRule(isPlainFileURL(folder));
    requireRule(isValidStem(stem));
    // The day may be negative, which is a moment before the reference date; the credits may be 0
    // but not less.
    requireRule(std::isfinite(reservedCredits) && reservedCredits >= 0 && std::isfinite(reservedDay));
    requireRule(!jobID || isValidJobID(*jobID));
    requireRule(!serverState || isOneOf(*serverState, receiptServerStates));
    requireRule((!savedFile || isPlainFileURL(*savedFile)) && (!savedOriginal || isPlainFileURL(*savedOriginal)));
    // The loop checks the top-level keys of the parameters, and isSafeJSON then covers whatever is
    // nested below them.
    for (const auto& [key, value] : params) requireRule(!isForbiddenKey(key) && isSafeJSON(value));
    requireRule((!billing || isSafeJSON(*billing)) && (!remoteResult || isSafeJSON(*remoteResult)));
    // State, billing and result are all facts about a job, so none may be recorded until the job's
    // id is known.
    requireRule(jobID || (!serverState && !billing && !remoteResult));
    // A rejected submission never became a job: a rejection code and any job evidence exclude each
    // other. "local_not_sent" is accepted beside the service's own codes.
    if (submissionRejection) {
        requireRule(*submissionRejection == "local_not_sent" || isOneOf(*submissionRejection, unchargedRejectionCodes));
        requireRule(!jobID && !serverState && !billing && !remoteResult);
    }
    // Together with the job id rule above, this means a saved file implies both a remote result
    // and a job id.
    requireRule((!savedFile && !savedOriginal) || remoteResult);
    requireRule(identityFitsFile(savedFileIdentity, savedFile) &&
                identityFitsFile(savedOriginalIdentity, savedOriginal));
    requireRule(!billing || isValidBilling(*billing));
    requireRule(!remoteResult || isValidResult(*remoteResult));
}

// Validates the proposed receipt first, so a malformed successor is corrupt even when it also
// changes the identity. The stored receipt is taken as it is; its rules are not checked here.
void PellamOfficialReceipt::checkSucceeds(const PellamOfficialReceipt& stored) const {
    validate();

    const bool sameOperation = version == stored.version && accountID == stored.accountID &&
                               projectPath == stored.projectPath && idempotencyKey == stored.idempotencyKey &&
                               argumentsDigest == stored.argumentsDigest && renderDigest == stored.renderDigest &&
                               kind == stored.kind && modelID == stored.modelID && modelTitle == stored.modelTitle &&
                               params == stored.params && folder == stored.folder && stem == stored.stem &&
                               reservedCredits == stored.reservedCredits && reservedDay == stored.reservedDay &&
                               submitted == stored.submitted;
    if (!sameOperation) failRule(RuleCase::identityMismatch);
    // The job id may be gained once and then stays fixed. Dropping or changing it counts as
    // another operation, not as lost evidence.
    if (stored.jobID && jobID != stored.jobID) failRule(RuleCase::identityMismatch);

    // Each use below reads "if the stored receipt had it, the new one still does"; a field the
    // stored receipt lacked may be filled in freely.
    const auto keeps = [](bool holds) {
        if (!holds) failRule(RuleCase::evidenceRegression);
    };
    keeps(!stored.localSettlementObserved || localSettlementObserved);
    keeps(!stored.submissionRejection || submissionRejection == stored.submissionRejection);
    keeps(!stored.savedFile || savedFile == stored.savedFile);
    keeps(!stored.savedOriginal || savedOriginal == stored.savedOriginal);
    keeps(!stored.savedFileIdentity || savedFileIdentity == stored.savedFileIdentity);
    keeps(!stored.savedOriginalIdentity || savedOriginalIdentity == stored.savedOriginalIdentity);
    // Billing may change its content but not disappear; the charge and refund rules below limit
    // how it may change.
    keeps(!stored.billing || billing);
    // A finished job may not go back to queued or running, nor lose its state. One final state may
    // still replace another, such as failed by done.
    keeps(!isFinalState(stored.serverState) || isFinalState(serverState));

    // Once a charge is confirmed, the successor must confirm one too. A confirmed 0 is final: 0
    // followed by 5 is refused. A charge above 0 may still be corrected, so 5 followed by 3 or by
    // 0 passes.
    if (const auto storedCharge = confirmedReceiptCharge(stored.billing)) {
        const auto charge = confirmedReceiptCharge(billing);
        keeps(charge.has_value());
        keeps(*storedCharge != 0 || *charge == 0);
    }

    // The refunded amount can only grow: after 2, a value of 2 or 3 passes, while 1, null or a
    // missing member fails. A stored refund that is absent or null sets no lower limit.
    const JSONValue* storedRefund = stored.billing ? (*stored.billing)["credits_refunded"] : nullptr;
    if (storedRefund && storedRefund->isNumber()) {
        const JSONValue* refund = billing ? (*billing)["credits_refunded"] : nullptr;
        keeps(refund && refund->isNumber() && *refund->doubleValue() >= *storedRefund->doubleValue());
    }

    // Every stored result member must remain with an equal value, the URL included, and new
    // members may be added. The two caption members may change value, but even they may not
    // vanish.
    if (const JSONValue::Object* storedResult = stored.remoteResult ? stored.remoteResult->objectValue() : nullptr) {
        for (const auto& [key, value] : *storedResult) {
            const JSONValue* now = remoteResult ? (*remoteResult)[key] : nullptr;
            keeps(now != nullptr);
            keeps(key == "caption_status" || key == "caption_retry_after_seconds" || *now == value);
        }
    }
}

}  // namespace tavlen
