/*
 * Gives the paid submission an entry point with a replaceable scope confirmation, and the wording
 * of its answers. The quote is checked first, then come the waits for the engine and the
 * confirmation, and the quote is checked again before credits are reserved.
 */
#pragma once
// The paid submission of an official film shot with the scope confirmation it runs after its
// waits handed in (submit passes confirmScope), and the texts of its refusals and answer.
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRecheck.h"

namespace tavlen::PellamOfficialGenerateTool {

// May return before the outcome is known. `services` is kept by reference and must outlive the
// call, while the plan, request and arguments are copied. A second callback from `confirmScope` is
// ignored.
void submit(PellamOfficialServices& services, const Plan& plan, const PellamJobRequest& request,
            const mcpkit::JSONValue& identity, const mcpkit::JSONValue& authority, const AIToolArguments& arguments,
            const std::string& idempotencyKey, QPointer<VideoEditProject> project, const AICallContext& context,
            ConfirmScope confirmScope, Answer done);

inline constexpr const char* submitWithoutQuoteText =
    "First obtain an official quote with quote_only=true, review each adjacent seam and then pass quote_token and "
    "seam_review. Nothing was reserved or submitted.";
// Also the answer when the stored quote carries no film or no recipe.
inline constexpr const char* unknownQuoteText =
    "quote_token is missing or from an earlier App run. Request an official quote and review its adjacent seams "
    "first.";
inline constexpr const char* changedAfterQuotingText =
    "The official request, references, destination, account or project changed after quoting. Obtain a fresh quote "
    "and review both affected seams; nothing was reserved or submitted.";
inline constexpr const char* referencesChangedBeforeSubmissionText =
    "Original reference files changed before submission. Obtain fresh preparation and quote; no credits were "
    "reserved.";
inline constexpr const char* submittedNextStep =
    "Wait with get_job. Inspect the generated start, turns and both actual cut seams before accepting; retain the "
    "original operation key after any failure. Quote review is not output acceptance.";

}  // namespace tavlen::PellamOfficialGenerateTool
