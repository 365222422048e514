// The paid submission of a quoted official film shot: the quote checks, the waits for the engine
// and the scope, the decisive checks after them, the price, the budget and the user's approval,
// the reservation, the quote bound to the key, the receipt on disk, then the generation run.
// Nothing before the reservation leaves anything behind; every failure after it gives the
// reservation back.
#include "Tavlen/ai/cloud/film/PellamOfficialSubmission.h"

#include "Tavlen/ai/cloud/film/PellamOfficialSettlement.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/PellamPaidApproval.h"
#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/budget/PellamHeldCredits.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "Tavlen/cloud/film/PellamSeamReview.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;
namespace Capture = AIFilmProductionCapture;

namespace {

// Quote and confirmation tokens are short; a longer text is no token.
constexpr std::size_t kSubmissionMostTokenBytes = 256;

// What the quote checks hand on: the stored request with the recipe pin, the acknowledged seam
// review and the quoted price as its ceiling, and the quote it came with.
struct SubmissionQuoted {
    PellamJobRequest request;
    PellamQuote quote;
    PellamOfficialRecipeQuote recipe;
};

// The stored quote under `token` for this plan and request identity, verified against the
// acknowledgement at `now`.
SubmissionQuoted submissionQuoteCheck(const PellamOfficialPrepared& prepared, const std::string& token,
                                      const Plan& plan, const JSONValue& identity,
                                      const PellamSeamReview& acknowledged, PellamOfficialPrepared::Clock::time_point now) {
    const PellamOfficialPrepared::Quote* entry = prepared.quote(token);
    if (!entry || !entry->request.film || !entry->quote.officialRecipe) throw AIToolError(unknownQuoteText);
    if (!entry->matches(plan.scope, identity)) throw AIToolError(changedAfterQuotingText);
    const PellamOfficialRecipeQuote& recipe = *entry->quote.officialRecipe;
    recipe.verify(*entry->request.film, acknowledged, now);
    SubmissionQuoted quoted{entry->request, entry->quote, recipe};
    quoted.request.recipePin = recipe.recipePin;
    quoted.request.seamReview = acknowledged;
    quoted.request.maxCredits = entry->quote.credits;
    quoted.request.validateOfficialFields(true);
    return quoted;
}

std::string submissionJoined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

// One submission between its waits. Answers once; while it holds credits, an ending that is not
// the started run gives them back.
struct SubmissionCall : std::enable_shared_from_this<SubmissionCall> {
    SubmissionCall(PellamOfficialServices& services, const Plan& plan, const PellamJobRequest& request,
                   const JSONValue& identity, const JSONValue& authority, const AIToolArguments& arguments,
                   const std::string& key, QPointer<VideoEditProject> project, const AICallContext& context,
                   ConfirmScope confirm, Answer done)
        : services(services), plan(plan), request(request), identity(identity), authority(authority),
          arguments(arguments), key(key), project(std::move(project)), context(context), confirm(std::move(confirm)),
          done(std::move(done)) {}

    PellamOfficialServices& services;
    const Plan plan;
    const PellamJobRequest request;
    const JSONValue identity;
    const JSONValue authority;
    const AIToolArguments arguments;
    const std::string key;
    QPointer<VideoEditProject> project;
    const AICallContext context;
    ConfirmScope confirm;
    Answer done;

    std::string token;
    PellamSeamReview acknowledged;
    std::filesystem::path ffmpeg;
    bool confirmed = false;
    std::optional<PellamReservation> reserved;
    SubmissionQuoted submitted;  // the second pass's request, with the call's key

    void answer(Outcome outcome) {
        if (!done) return;
        std::exchange(done, nullptr)(std::move(outcome));
    }
    void refuse(std::exception_ptr error) {
        giveBack();
        answer(std::move(error));
    }
    void giveBack() {
        if (!reserved || !services.spend) return;
        PellamHeldCredits(std::exchange(reserved, std::nullopt), *services.spend).release();
    }
    // Runs a step; whatever it throws ends the call.
    template <typename Step>
    void guarded(Step&& step) {
        try {
            step();
        } catch (const PellamOfficialPreparedError& error) {
            // The store words its refusals for the AI.
            refuse(std::make_exception_ptr(AIToolError(error.what())));
        } catch (...) {
            refuse(std::current_exception());
        }
    }

    void begin();
    void afterEngine();
    void decide();
    void afterReceipt(std::shared_ptr<PellamOfficialRecovery> holder, std::exception_ptr error);
    void start(const std::shared_ptr<PellamOfficialRecovery>& holder, SubmissionQuoted quoted);
    // The receipt exists but nothing will be posted: that is recorded, the credits go back.
    void abandon(const std::shared_ptr<PellamOfficialRecovery>& holder, std::exception_ptr error);
};

void SubmissionCall::begin() {
    guarded([&] {
        const std::optional<std::string> quoteToken = arguments.string("quote_token", kSubmissionMostTokenBytes);
        const JSONValue::Object* members = arguments.raw.objectValue();
        const bool hasReview = members && members->find("seam_review") != members->end();
        if (!quoteToken || !hasReview) throw AIToolError(submitWithoutQuoteText);
        token = *quoteToken;
        acknowledged = PellamSeamReview::decode(&members->find("seam_review")->second);
        submissionQuoteCheck(*services.prepared, token, plan, identity, acknowledged, services.present());

        auto self = shared_from_this();
        requireVideoEngine(
            services.waits,
            [self](const std::filesystem::path& executable) {
                self->ffmpeg = executable;
                self->afterEngine();
            },
            [self](const AIToolError& refusal) { self->refuse(std::make_exception_ptr(refusal)); }, services.toolchain);
    });
}

void SubmissionCall::afterEngine() {
    guarded([&] {
        auto self = shared_from_this();
        confirm([self](std::exception_ptr refused) {
            // A confirmation heard twice starts nothing twice.
            if (std::exchange(self->confirmed, true)) return;
            if (refused) return self->refuse(refused);
            self->decide();
        });
    });
}

void SubmissionCall::decide() {
    guarded([&] {
        // A project closed during the waits has no document to prove against.
        if (!project) throw productionChanged();
        const Capture::ReadAccess access{*services.workspace, *services.access, context};
        proveProductionAgain(plan, request, *project, access, authority);
        if (sourcesJSON(plan.references.files) != plan.sources)
            throw AIToolError(referencesChangedBeforeSubmissionText);
        // Only this second pass counts: the store may have changed during the waits.
        SubmissionQuoted quoted =
            submissionQuoteCheck(*services.prepared, token, plan, identity, acknowledged, services.present());
        quoted.request.idempotencyKey = key;

        const double price = quoted.quote.credits;
        const JSONValue evidence = JSONValue::object({
            {"authority", authority},
            {"sources", plan.sources},
            {"destination", plan.folder.string() + "/" + plan.stem},
            {"project", plan.scope.projectPath},
        });
        const std::string digest = quoted.request.argumentsDigest(evidence, price);
        const std::string approvalScope = arguments.choice("approval_scope", {"once", "project"}).value_or("once");
        const bool overrides = arguments.boolean("user_requested_overrides") == true;
        if (!std::isfinite(price) || price < 0) throw AIToolError(AIGenerateMediaTool::invalidPriceText);

        PellamPaidApproval paid;
        paid.projectKey = plan.scope.accountID + ":" + plan.scope.projectPath;
        paid.approvalKey = "official:" + PellamOfficialPrepared::digest(JSONValue(digest));
        paid.credits = price;
        paid.action = digest + ":approval_scope:" + approvalScope;
        paid.scope = approvalScope;
        paid.summary = plan.generation.summary(plan.model.title);
        paid.reasons = submissionJoined(plan.deviations);
        paid.overrides = overrides;
        // The token is read only where a question is needed.
        paid.readToken = [this] { return arguments.string("confirm_token", kSubmissionMostTokenBytes); };
        const auto approval = [&]() -> std::optional<AIToolResult> {
            return paid.decide(*services.access, *services.confirmations);
        };
        const PellamJobGate::Decision decision = PellamJobGate::decide(*services.spend, price, approval);
        if (const AIToolResult* answered = decision.needsConfirmation()) return answer(*answered);
        reserved = *decision.reserved();

        services.prepared->markSubmitted(token, key);

        PellamOfficialReceipt receipt;
        receipt.accountID = plan.scope.accountID;
        receipt.projectPath = plan.scope.projectPath;
        receipt.idempotencyKey = key;
        receipt.argumentsDigest = plan.argumentsDigest;
        receipt.renderDigest = PellamOfficialPrepared::digest(quoted.request.jsonValue());
        receipt.kind = quoted.request.kind;
        receipt.modelID = quoted.request.model;
        receipt.modelTitle = plan.model.title;
        receipt.params = quoted.request.params;
        const std::string folderURL = FileURL::fromPath(plan.folder);
        receipt.folder = PellamOfficialReceipt::standardizedFileURL(folderURL).value_or(folderURL);
        receipt.stem = plan.stem;
        receipt.reservedCredits = reserved->credits;
        receipt.reservedDay = PellamOfficialReceipt::referenceSeconds(reserved->day);
        submitted = std::move(quoted);

        auto self = shared_from_this();
        PellamOfficialReceiptHolder::create(
            receipt, [self](std::shared_ptr<PellamOfficialRecovery> holder, std::exception_ptr error) {
                self->afterReceipt(std::move(holder), error);
            });
    });
}

void SubmissionCall::afterReceipt(std::shared_ptr<PellamOfficialRecovery> holder, std::exception_ptr error) {
    // The quote stays bound to this key: a retry with it may pass the binding again.
    if (error || !holder) return refuse(error ? error : std::make_exception_ptr(AIToolError("no receipt was made")));
    if (!services.projects || !services.projects->isOpen(project.data()))
        return abandon(holder, std::make_exception_ptr(AIToolError(PellamOfficialOperation::closedBeforeText)));
    try {
        start(holder, submitted);
    } catch (...) {
        abandon(holder, std::current_exception());
    }
}

void SubmissionCall::abandon(const std::shared_ptr<PellamOfficialRecovery>& holder, std::exception_ptr error) {
    auto self = shared_from_this();
    PellamOfficialReceiptHolder::recordRejection(
        "local_not_sent", holder, [self, holder, error](std::exception_ptr unsaved) {
            // A receipt that does not say nothing was sent would answer a repeat "unknown" and
            // never give the credits back: they go back now.
            if (unsaved) return self->refuse(error);
            // Otherwise through the receipt's one settlement, which records that it happened, so
            // a repeat of the key does not give the same credits back a second time.
            settleReservation(holder, self->services.spend, [self, error](bool settled, std::exception_ptr failed) {
                // A settlement whose record could not be saved stays due for the repeat to make;
                // giving the credits back here as well would count them twice.
                if (settled || failed) self->reserved.reset();
                self->refuse(error);
            });
        });
}

void SubmissionCall::start(const std::shared_ptr<PellamOfficialRecovery>& holder, SubmissionQuoted quoted) {
    auto operation = std::make_shared<PellamOfficialOperation>();
    operation->request = quoted.request;
    operation->key = plan.key;
    operation->scope = plan.scope;
    operation->recovery = holder;
    operation->expiresAt = quoted.recipe.expiresAt;
    operation->sources = plan.sources;
    operation->authority = authority;
    operation->catalog = plan.catalog;

    VideoEditProject& open = *project;
    PellamGenerationRun::Inputs inputs;
    inputs.generation = plan.generation;
    inputs.model = plan.model;
    inputs.quote = quoted.quote;
    inputs.references = plan.references;
    inputs.folder = plan.folder;
    inputs.stem = plan.stem;
    inputs.projectID = services.projects->shortID(open);
    inputs.idempotencyKey = key;
    inputs.ffmpeg = ffmpeg;
    inputs.official = std::move(operation);

    const std::shared_ptr<PellamGenerationRun> run =
        PellamGenerationRun::make(*services.run, std::move(inputs), open, *reserved);
    const std::shared_ptr<AIJobs::Job> job = run->start(context);
    // From here the run holds the credits and settles them or gives them back.
    reserved.reset();

    answer(AIToolResult::ok(JSONValue::object({
        {"status", "started"},
        {"job_id", job ? job->id : std::string()},
        {"model_id", plan.model.id},
        {"kind", quoted.request.kind},
        {"idempotency_key", key},
        {"credits", quoted.quote.credits},
        {"params", JSONValue(quoted.request.params)},
        {"official_recipe", JSONValue::object({{"preflight_reviewed", true}, {"output_reviewed", false}})},
        {"billing_note", PellamPaidApproval::billingNote},
        {"next_step", submittedNextStep},
    })));
}

}  // namespace

void submit(PellamOfficialServices& services, const Plan& plan, const PellamJobRequest& request,
            const JSONValue& identity, const JSONValue& authority, const AIToolArguments& arguments,
            const std::string& idempotencyKey, QPointer<VideoEditProject> project, const AICallContext& context,
            ConfirmScope confirmScope, Answer done) {
    auto call = std::make_shared<SubmissionCall>(services, plan, request, identity, authority, arguments,
                                                 idempotencyKey, std::move(project), context, std::move(confirmScope),
                                                 std::move(done));
    call->begin();
}

void submit(PellamOfficialServices& services, const Plan& plan, const PellamJobRequest& request,
            const JSONValue& identity, const JSONValue& authority, const AIToolArguments& arguments,
            const std::string& idempotencyKey, QPointer<VideoEditProject> project, const AICallContext& context,
            Answer done) {
    ConfirmScope confirm = [&services, scope = plan.scope, project, key = plan.key](
                               std::function<void(std::exception_ptr)> confirmed) {
        confirmScope(services, scope, project, key, std::move(confirmed));
    };
    submit(services, plan, request, identity, authority, arguments, idempotencyKey, std::move(project), context,
           std::move(confirm), std::move(done));
}

}  // namespace tavlen::PellamOfficialGenerateTool
