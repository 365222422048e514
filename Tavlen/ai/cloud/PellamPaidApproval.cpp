/*
 * Decides whether a paid start goes on or is answered with a question. The override flag is tested
 * first, then the reason and access mode, then an earlier project approval, and the confirmation
 * token last. Project scope stores the approved price, which reason() later compares with a new
 * quote.
 */
#include "Tavlen/ai/cloud/PellamPaidApproval.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "core/coding/CreditText.h"

#include <utility>

namespace tavlen {

using mcpkit::JSONValue;

std::string PellamPaidApproval::reason(const AIAccessStore& access) const {
    if (!reasons.empty()) return reasons;
    // With 10 credits approved, a quote of 12.5 gives this reason and a quote of 10 gives none;
    // without an approved value there is none either.
    if (const std::optional<double> approved = access.approvedValue(projectKey, approvalKey); approved && credits > *approved)
        return "The quote exceeds this project's approved per-task price of " + formatCredits(*approved) + " credits.";
    return {};
}

std::string PellamPaidApproval::question(const AIAccessStore& access) const {
    const std::string why = reason(access);
    std::string text = "Pellam · " + summary + " — " + formatCredits(credits) + " credits.";
    if (!why.empty()) text += " " + why;
    text += std::string(" Approve ") +
            (scope == "project" ? "this model/specification for this project up to this price per task" : "this task") +
            "?";
    return text;
}

std::optional<AIToolResult> PellamPaidApproval::decide(AIAccessStore& access, AIConfirmations& confirmations) const {
    // The user asked for this exact request: it goes on in either mode, and the project scope
    // keeps the approval for the same request at this price.
    if (overrides) {
        if (scope == "project") access.approve(projectKey, approvalKey, credits);
        return std::nullopt;
    }
    // Returning here leaves the token unread, so a malformed one cannot stop a start that needs no
    // answer.
    if (reason(access).empty() || access.mode() == AIAccessMode::full) return std::nullopt;
    if (access.isApproved(projectKey, approvalKey, credits)) return std::nullopt;
    const std::optional<std::string> given = readToken ? readToken() : token;
    const AIConfirmations::Outcome outcome = confirmations.verify(given, action);
    if (outcome == AIConfirmations::Outcome::accepted) {
        if (scope == "project") access.approve(projectKey, approvalKey, credits);
        return std::nullopt;
    }
    // A missing token is a first question, not a refused answer, so no refusal is passed on with
    // it.
    std::optional<AIConfirmations::Outcome> refused;
    if (outcome != AIConfirmations::Outcome::missing) refused = outcome;
    AIToolResult asked = confirmations.token(action, question(access), refused);
    // The members are copied, extended and put back as a new payload; a payload that is not an
    // object is returned as it came.
    if (const JSONValue::Object* object = asked.payload.objectValue()) {
        JSONValue::Object members = *object;
        members["approval_scope"] = scope;
        members["next_step"] = askNextStep;
        asked.payload = JSONValue(std::move(members));
    }
    return asked;
}

}  // namespace tavlen
