/*
 * Decides how a repeated key is answered by reading one stored receipt from top to bottom. The
 * ownership check comes first and throws, so no detail of another operation's receipt is returned.
 * After it the recorded evidence picks the answer: a rejection, then the absence of both job id
 * and saved file, and otherwise recovery. Nothing here writes or sends anything.
 */
#include "Tavlen/cloud/film/PellamOfficialReceiptAnswers.h"

#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "model/timeline/AIToolFailure.h"

namespace tavlen {


const std::string PellamOfficialReceiptAnswer::differentOperationMessage =
    "This idempotency_key already belongs to a different saved project or request. No quote, upload or paid "
    "submission was repeated.";

PellamOfficialReceiptAnswer PellamOfficialReceiptAnswer::of(const PellamOfficialReceipt& stored, std::string_view key,
                                                            std::string_view argumentsDigest,
                                                            std::string_view accountID, std::string_view projectPath) {
    // All four values are compared as exact text, so the same key with changed arguments, or from
    // another project path, is refused rather than answered.
    if (stored.accountID != accountID || stored.projectPath != projectPath || stored.idempotencyKey != key ||
        stored.argumentsDigest != argumentsDigest)
        throw AIToolFailure(differentOperationMessage);

    // Tested before the job id: a valid rejected receipt has none, so the next branch would
    // otherwise report its known outcome as unknown.
    if (stored.submissionRejection) {
        return {Kind::rejected,
                mcpkit::JSONValue::object({
                    {"status", "not_submitted"},
                    {"recovery_state", "confirmed_not_submitted"},
                    {"rejection_code", *stored.submissionRejection},
                    {"idempotency_key", key},
                    {"charged", false},
                    {"submitted_again", false},
                    {"local_budget_reconciliation", "pending"},
                    {"recovery_evidence_saved", true},
                    {"next_step",
                     "The original operation was explicitly rejected before admission. This key remains retired; no "
                     "quote, upload, reservation or POST was repeated. If a new operation is wanted, obtain a new "
                     "quote and review under the current budget and permission mode."},
                })};
    }
    // Either piece of evidence is enough to leave this branch; a job id without a saved file
    // already goes to recovery.
    if (!stored.jobID && !stored.savedFile) {
        return {Kind::unknown,
                mcpkit::JSONValue::object({
                    {"status", "unknown"},
                    {"recovery_state", "cloud_outcome_unknown"},
                    {"idempotency_key", key},
                    {"local_budget_reconciliation", "pending"},
                    {"submitted_again", false},
                    {"next_step",
                     "An official submission receipt exists but its server job id is unknown. Preserve this key and "
                     "ask Pellam to reconcile the original operation; never submit again to find it. No new quote, "
                     "upload, reservation or POST was made."},
                })};
    }
    return {Kind::recover, mcpkit::JSONValue()};
}

}  // namespace tavlen
