// The official quote: the service's price and recipe of exactly the rechecked request, proven
// again after the wait, kept under a "quote-" token for the submission. Nothing is uploaded,
// reserved or charged here.
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRecheck.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/coding/IsoDate.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;

namespace {

constexpr const char* kQuoteFailedPrefix = "Official quote failed: ";
constexpr const char* kQuoteFailedSuffix =
    " No generation, upload or credit reservation was started by this quote; no ordinary-generation fallback was "
    "used.";
constexpr const char* kQuoteFilesChanged =
    "Reference files changed while quoting. Prepare and quote the actual files again; nothing was reserved.";
constexpr const char* kQuoteNotOfficial =
    "Pellam did not return an official quote. No generation or credit reservation was started; this does not prove "
    "production recipes are enabled.";
constexpr const char* kQuoteNextStep =
    "Review the declared current shot, both adjacent states/renders/cuts and sound bed. Submit the unchanged request "
    "with quote_only=false, quote_token and these exact seam_review fingerprints. Preflight is not proof of generated "
    "picture or sound continuity. Do not mechanically reuse an old review after any change.";

// Whether the quote failed as a request (no answer, an error answer, an unreadable one) rather
// than being refused by a check of the cloud client, such as the fingerprints of the film's seams.
bool quoteRequestFailed(const PellamAccount::Failure& failure) {
    if (!failure.cause) return true;
    try {
        std::rethrow_exception(failure.cause);
    } catch (const PellamFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What the waits of one quote need, kept by value: the caller's frame is gone by then.
struct QuoteCall {
    Plan plan;
    PellamJobRequest request;
    JSONValue identity;
    JSONValue authority;
    AICallContext context;
};

// The answer of a quote stored under `token`; the recipe pin stays in the store.
JSONValue quoteAnswer(const std::string& token, const Plan& plan, const PellamQuote& quoted) {
    JSONValue::Array reasons;
    for (const std::string& reason : plan.deviations) reasons.emplace_back(reason);
    return JSONValue::object({
        {"status", "quoted"},
        {"quote_token", token},
        {"seam_review", quoted.officialRecipe->seamReview.jsonValue()},
        {"official_recipe", JSONValue::object({{"expires_at", coding::formatIsoDate(quoted.officialRecipe->expiresAt)},
                                               {"preflight_only", true}})},
        {"model_id", plan.model.id},
        {"params", JSONValue(plan.generation.params)},
        {"credits", quoted.credits},
        {"charged", false},
        {"uploaded", false},
        {"approval_reasons", JSONValue(std::move(reasons))},
        {"next_step", kQuoteNextStep},
    });
}

// Main thread, after the service answered and the scope held: the second proof, the files, the
// recipe, then the store. The first refusal throws and nothing is stored.
AIToolResult storeQuote(PellamOfficialServices& services, const QuoteCall& call, VideoEditProject* project,
                        PellamQuote quoted) {
    const Plan& plan = call.plan;
    // A project closed during the wait has no document any more.
    if (!project) throw productionChanged();
    const AIFilmProductionCapture::ReadAccess access{*services.workspace, *services.access, call.context};
    proveProductionAgain(plan, call.request, *project, access, call.authority);
    if (sourcesJSON(plan.references.files) != plan.sources) throw AIToolError(kQuoteFilesChanged);
    if (!call.request.film || !quoted.officialRecipe) throw AIToolError(kQuoteNotOfficial);
    // A price past what a number holds can be neither answered nor submitted.
    if (!std::isfinite(quoted.credits)) throw AIToolError(AIGenerateMediaTool::invalidPriceText);
    // Already expired, or fingerprints that do not cover exactly the film's seams.
    quoted.officialRecipe->verify(*call.request.film, quoted.officialRecipe->seamReview, services.present());
    PellamOfficialPrepared::Quote entry;
    entry.scope = plan.scope;
    entry.identity = call.identity;
    entry.request = call.request;
    entry.quote = quoted;
    const std::string token = services.prepared->insertQuote(std::move(entry));
    return AIToolResult::ok(quoteAnswer(token, plan, quoted));
}

}  // namespace

void quote(PellamOfficialServices& services, const Plan& plan, const PellamJobRequest& request,
           const JSONValue& identity, const JSONValue& authority, QPointer<VideoEditProject> project,
           const AICallContext& context, Answer done) {
    // Whatever step ends the quote, the caller hears of it once.
    auto reply = std::make_shared<Answer>(std::move(done));
    auto answer = [reply](Outcome outcome) {
        if (!*reply) return;
        auto once = std::exchange(*reply, nullptr);
        once(std::move(outcome));
    };
    if (!services.account) {
        answer(std::make_exception_ptr(AIToolError(AIGenerateMediaTool::noKeyText)));
        return;
    }
    if (!services.prepared || !services.workspace || !services.access) {
        answer(std::make_exception_ptr(std::logic_error("official quote: the services are not wired")));
        return;
    }
    try {
        // The check the quote call runs before sending: its refusal is the AI's to read as it
        // is, never worded as a request that failed.
        request.validateOfficialFields(false);
    } catch (...) {
        answer(std::current_exception());
        return;
    }
    auto call = std::make_shared<const QuoteCall>(QuoteCall{plan, request, identity, authority, context});
    PellamOfficialServices* official = &services;
    services.account->quote(
        request, plan.key, [official, call, project, answer](std::variant<PellamQuote, PellamAccount::Failure> given) {
            if (const auto* failure = std::get_if<PellamAccount::Failure>(&given)) {
                // A check's refusal reaches the AI in its own words (a film error with its field).
                answer(quoteRequestFailed(*failure) ? std::make_exception_ptr(AIToolError(
                                                          kQuoteFailedPrefix + failure->message + kQuoteFailedSuffix))
                                                    : failure->cause);
                return;
            }
            auto quoted = std::make_shared<PellamQuote>(std::get<PellamQuote>(std::move(given)));
            auto proven = [official, call, project, quoted, answer](std::exception_ptr refused) {
                if (refused) {
                    answer(refused);
                    return;
                }
                Outcome outcome;
                try {
                    outcome = storeQuote(*official, *call, project.data(), *quoted);
                } catch (...) {
                    outcome = std::current_exception();
                }
                answer(std::move(outcome));
            };
            try {
                confirmScope(*official, call->plan.scope, project, call->plan.key, std::move(proven));
            } catch (...) {
                answer(std::current_exception());
            }
        });
}

}  // namespace tavlen::PellamOfficialGenerateTool
