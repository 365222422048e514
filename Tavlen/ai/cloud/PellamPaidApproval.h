#pragma once
// The user's approval of one paid cloud start, shared by every paid generation: in ask mode only
// the user's answer (a confirmation token for exactly this request and scope, or a project
// approval the user gave that way before) lets it go on; the AI's own override flag never does.
// Full access goes on within the daily budget. Main thread only.
#include "Tavlen/ai/router/AIToolResult.h"

#include <optional>
#include <string>

namespace tavlen {

class AIAccessStore;
class AIConfirmations;

struct PellamPaidApproval {
    std::string projectKey;   // the account and project the approval is kept under
    std::string approvalKey;  // the request an approval covers
    double credits = 0;       // the price asked for
    std::string action;       // what the confirmation token is bound to
    std::string scope;        // "once" or "project"
    std::string summary;      // the generation's one line
    std::string reasons;      // joined with single spaces; empty when there are none
    std::optional<std::string> token;
    bool overrides = false;   // the AI said the user asked for this exact request

    // Nothing when the start may go on (an accepted token with scope "project" records the
    // project approval first); else the question with its confirmation token, "approval_scope"
    // and askNextStep, and overridesNote when the AI set the override flag.
    std::optional<AIToolResult> decide(AIAccessStore& access, AIConfirmations& confirmations) const;

    // "Pellam · <summary> — <credits> credits. <reasons> Approve …?"; without reasons of the
    // caller, the price reason when the project's approved price for the request is lower.
    std::string question(const AIAccessStore& access) const;

    static constexpr const char* askNextStep =
        "Ask in the conversation language before proceeding; offer once or project approval. Keep the scope unchanged "
        "when redeeming its token. Never treat the assistant's own plan as user approval.";
    static constexpr const char* overridesNote =
        "user_requested_overrides does not replace the user's approval: ask the user, then call again with "
        "confirm_token.";
    static constexpr const char* billingNote =
        "Provider-successful generation is not refundable for download, save or import failures. Recovery reuses the "
        "original result. Unknown outcomes keep credits reserved for review; refund only after confirmed provider "
        "failure/cancellation without known provider costs.";
};

}  // namespace tavlen
