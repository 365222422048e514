#pragma once
// The user's approval of one paid cloud start, shared by every paid generation: a start with no
// reason to ask goes on; one the AI says the user asked for ("user_requested_overrides") goes on
// and, with the project scope, records the approval; in ask mode any other start with a reason
// needs the user's answer (a confirmation token for exactly this request and scope, or a project
// approval given before). Full access goes on. The daily budget is the caller's, before this.
// Main thread only.
#include "Tavlen/ai/router/AIToolResult.h"

#include <functional>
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
    // Reads "confirm_token" where only the question needs it (its reader may refuse a malformed
    // one); without it, `token` is used.
    std::function<std::optional<std::string>()> readToken;

    // Nothing when the start may go on (an accepted token or the override flag with scope
    // "project" records the project approval first); else the question with its confirmation
    // token, "approval_scope" and askNextStep.
    std::optional<AIToolResult> decide(AIAccessStore& access, AIConfirmations& confirmations) const;

    // "Pellam · <summary> — <credits> credits. <reasons> Approve …?"; without reasons of the
    // caller, the price reason when the project's approved price for the request is lower.
    std::string question(const AIAccessStore& access) const;
    // The caller's reasons, else the price reason; empty when there is nothing to ask about.
    std::string reason(const AIAccessStore& access) const;

    static constexpr const char* askNextStep =
        "Ask in the conversation language before proceeding; offer once or project approval. Keep the scope unchanged "
        "when redeeming its token. Never treat the assistant's own plan as user approval.";
    static constexpr const char* billingNote =
        "Provider-successful generation is not refundable for download, save or import failures. Recovery reuses the "
        "original result. Unknown outcomes keep credits reserved for review; refund only after confirmed provider "
        "failure/cancellation without known provider costs.";
};

}  // namespace tavlen
