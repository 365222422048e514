// The entry of an official film call: which of the three actions it is, the checks of its
// arguments, the key read, the scope and the claim of its idempotency key, the receipt of an
// earlier submission, the film and its original images, the plan, and the hand-over to the
// reference job, the quote or the submission. Whatever ends the call after the claim frees it,
// keeping only the answers that name an operation that really started.
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/PellamGenerationRequests.h"
#include "Tavlen/ai/cloud/PellamReferenceAccess.h"
#include "Tavlen/ai/cloud/film/PellamOfficialProjectPath.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRecheck.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "platform/system/Uuid.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;

namespace {

enum class EntryAction { preparation, quote, submission };

constexpr const char* kEntryTriggers[] = {"film", "prepared_references", "quote_token", "seam_review"};

constexpr const char* kEntryConflictText =
    "prepare_references prepares the effective render and uploads any original images; omit film, quote_only and "
    "quote/review tokens. Quote in a separate call after get_job returns the prepared render.";
constexpr const char* kEntryKindText =
    "Official film preparation supports image, text_to_video or image_to_video only. Music and effects use ordinary "
    "generation without film.";
constexpr const char* kEntryKeyText =
    "Official submission requires a stable idempotency_key chosen before sending, so a lost answer can recover the "
    "original operation.";
constexpr const char* kEntryChangedText =
    "The project changed or closed while checking its account. Nothing was prepared, reserved or submitted; read the "
    "current project first.";
constexpr const char* kEntryNoFilmText = "Official quotes and submissions require the complete public film declaration.";
constexpr const char* kEntryFootageText =
    "Official no-footage shots accept original image references only. Do not upload research frames, video, audio, "
    "documents or pages.";
constexpr const char* kEntryReadVerb = "prepare original images for Pellam";

// A failure of any step as the call's error answer: refusals keep their words (a film record's
// with its field path), anything else is reported as the router reports it.
AIToolError entryError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AIToolError& error) {
        if (error.details) return error;
        return AIToolError::refusal(error.message());
    } catch (const PellamFilmError& error) {
        return AIToolError::refusal(error.description());
    } catch (const AIToolFailure& failure) {
        return AIToolError::refusal(failure.message());
    } catch (const PellamOfficialPreparedError& error) {
        return AIToolError::refusal(error.what());
    } catch (const std::exception& error) {
        return AIToolError(std::string("Orvik could not do that: ") + error.what());
    } catch (...) {
        return AIToolError("Orvik could not do that: an unknown error occurred.");
    }
}

// One official call from its arguments to its one answer.
struct EntryCall : std::enable_shared_from_this<EntryCall> {
    PellamOfficialServices* services = nullptr;
    AIToolArguments arguments;
    AICallContext context;
    AIToolRouter::Done done;
    QPointer<VideoEditProject> project;

    EntryAction action = EntryAction::submission;
    PellamGenerationKind kind = PellamGenerationKind::image;
    std::string idempotencyKey;
    std::uint64_t generation = 0;
    std::optional<std::string> savedPath;
    std::string apiKey;
    Scope scope;
    std::string registryScope;
    std::string argumentsDigest;
    bool claimed = false;
    std::optional<PellamFilm> film;
    std::optional<Plan> plan;

    PellamGenerationRequests& requests() const {
        return services->requests ? *services->requests : PellamGenerationRequests::shared();
    }
    PellamOfficialPrepared& prepared() const {
        return services->prepared ? *services->prepared : PellamOfficialPrepared::shared();
    }

    // The end of the call. A claimed key is freed; `keep` stores the answer in it first: the
    // answer of an earlier operation or of a started preparation always, a submission's only
    // when it started a job, so that a repeat with a confirmation is not answered with the
    // old question.
    void finish(AIToolRouter::BodyEnd end, bool keep = false) {
        if (!done) return;
        if (claimed) {
            claimed = false;
            if (const AIToolResult* result = std::get_if<AIToolResult>(&end); result && keep) {
                if (keepsAnyAnswer)
                    requests().update(idempotencyKey, registryScope, *result);
                else
                    requests().recordStarted(idempotencyKey, registryScope, *result);
            }
            requests().release(idempotencyKey, registryScope);
        }
        std::exchange(done, nullptr)(std::move(end));
    }
    void fail(const std::exception_ptr& failure) { finish(entryError(failure)); }
    // Runs one stage; whatever it throws ends the call.
    template <typename Stage>
    void guarded(Stage&& stage) {
        try {
            stage();
        } catch (...) {
            fail(std::current_exception());
        }
    }
    VideoEditProject& openProject() const {
        if (!project) throw AIToolError::refusal(scopeRequiredText);
        return *project;
    }

    // The answer being ended with names an operation of its own (an earlier operation's state,
    // a started preparation), so the claim keeps it whatever its status.
    bool keepsAnyAnswer = false;

    void start();
    void afterKey(const std::string& key);
    void afterClaim();
    void afterPlan();
    void afterConfirmed();
};

void EntryCall::start() {
    // The steps that read only the arguments come first; none of them changes anything.
    const bool prepare = arguments.boolean("prepare_references").value_or(false);
    const bool quoteOnly = arguments.boolean("quote_only").value_or(false);
    const bool triggered = std::any_of(std::begin(kEntryTriggers), std::end(kEntryTriggers),
                                       [&](const char* key) { return arguments.member(key) != nullptr; });
    if (prepare && (quoteOnly || triggered)) throw AIToolError::refusal(kEntryConflictText);
    action = prepare ? EntryAction::preparation : quoteOnly ? EntryAction::quote : EntryAction::submission;

    const std::optional<std::string> kindWord = arguments.string("kind");
    const std::optional<PellamGenerationKind> parsed =
        kindWord ? PellamGenerationKinds::fromWire(*kindWord) : std::nullopt;
    if (!parsed || (*parsed != PellamGenerationKind::image && *parsed != PellamGenerationKind::imageToVideo &&
                    *parsed != PellamGenerationKind::textToVideo))
        throw AIToolError::refusal(kEntryKindText);
    kind = *parsed;

    const std::optional<std::string> given = arguments.string("idempotency_key");
    idempotencyKey = given ? std::string(platform::text::trimWhiteSpace(*given)) : platform::Uuid::random().toLowerString();
    if (action == EntryAction::submission && !given) throw AIToolError::refusal(kEntryKeyText);

    VideoEditProject& open = openProject();
    generation = open.documentGeneration();
    savedPath = savedProjectPath(open);

    // Without an account or a stored key the call says so and goes no further.
    PellamAccount* account = services->account;
    if (!account || !account->hasKey()) throw AIToolError::refusal(AIGenerateMediaTool::noKeyText);
    account->readKey(true, [self = shared_from_this()](std::variant<std::string, PellamAccount::Failure> key) {
        self->guarded([&] {
            if (const auto* failure = std::get_if<PellamAccount::Failure>(&key)) throw AIToolError::refusal(failure->message);
            self->afterKey(std::get<std::string>(key));
        });
    });
}

void EntryCall::afterKey(const std::string& key) {
    apiKey = key;
    // The key read let the user edit, save elsewhere, reload or close the project.
    if (!project || project->documentGeneration() != generation || savedProjectPath(*project) != savedPath ||
        !services->projects || !services->projects->isOpen(project))
        throw AIToolError::refusal(kEntryChangedText);
    scope = PellamOfficialGenerateTool::scope(*services, *project, apiKey);
    registryScope = (action == EntryAction::preparation ? "official-preparation:" : "official-submission:") +
                    scope.accountID;
    argumentsDigest = PellamOfficialPrepared::argumentsDigest(arguments.raw);

    if (action != EntryAction::quote) {
        const JSONValue identity = JSONValue::object({
            {"arguments", argumentsDigest},
            {"account", scope.accountID},
            {"project", scope.projectPath},
            {"generation", action == EntryAction::preparation ? JSONValue(scope.projectGeneration) : JSONValue()},
        });
        if (std::optional<AIToolResult> stored = requests().claim(idempotencyKey, registryScope, identity))
            return finish(std::move(*stored));
        claimed = true;
    }
    if (action != EntryAction::submission) return afterClaim();

    // A repeated key of this account is answered from its receipt: no second operation starts.
    existingReceipt(*services, idempotencyKey, argumentsDigest, scope, apiKey, project, context,
                    [self = shared_from_this()](ExistingOutcome outcome) {
                        self->guarded([&] {
                            if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
                                std::rethrow_exception(*failure);
                            if (auto& answer = std::get<std::optional<AIToolResult>>(outcome)) {
                                self->keepsAnyAnswer = true;
                                return self->finish(std::move(*answer), true);
                            }
                            self->afterClaim();
                        });
                    });
}

void EntryCall::afterClaim() {
    if (const JSONValue* given = arguments.raw["film"]) film = PellamFilm::decode(*given);
    if (action != EntryAction::preparation && !film) throw AIToolError::refusal(kEntryNoFilmText);

    // A path the AI may not read is asked about before the parse tells whether anything is there.
    if (!services->workspace) throw std::logic_error("official call without the AI workspace");
    AIWorkspace& workspace = *services->workspace;
    std::vector<std::filesystem::path> named;
    for (const std::string& path : PellamReferenceAccess::namedPaths(arguments))
        named.push_back(workspace.fileURL(path, context));
    if (!named.empty())
        if (std::optional<AIToolResult> question =
                workspace.requireReadAccess(named, kEntryReadVerb, arguments, &openProject(), context))
            return finish(std::move(*question));

    const PellamReferencePicks picks =
        PellamReferencePlan::parse(arguments, kind, PellamReferenceAccess::resolver(workspace, context));
    if (picks.webURL || std::any_of(picks.picks.begin(), picks.picks.end(),
                                    [](const PellamReferenceFiles::Pick& pick) { return pick.type != "image"; }))
        throw AIToolError::refusal(kEntryFootageText);

    makePlan(*services, arguments, kind, picks, scope, apiKey, argumentsDigest, project, context,
             [self = shared_from_this()](PlanOutcome outcome) {
                 self->guarded([&] {
                     if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*failure);
                     self->plan = std::get<Plan>(std::move(outcome));
                     self->afterPlan();
                 });
             });
}

void EntryCall::afterPlan() {
    confirmScope(*services, plan->scope, project, apiKey, [self = shared_from_this()](std::exception_ptr refused) {
        self->guarded([&] {
            if (refused) std::rethrow_exception(refused);
            self->afterConfirmed();
        });
    });
}

void EntryCall::afterConfirmed() {
    if (action == EntryAction::preparation) {
        AIToolResult answer =
            startReferenceJob(*services, *plan, plan->scope, apiKey, idempotencyKey, openProject(), context);
        keepsAnyAnswer = true;
        return finish(std::move(answer), true);
    }
    const PellamJobRequest request = makeRequest(*plan, arguments, *film, prepared(), services->present());
    if (!services->workspace || !services->access) throw std::logic_error("official call without the AI workspace");
    const AIFilmProductionCapture::ReadAccess readAccess{*services->workspace, *services->access, context};
    // Every later wait confirms the same scope with the same key.
    ConfirmScope confirm = [services = services, expected = plan->scope, project = project,
                            key = apiKey](std::function<void(std::exception_ptr)> answer) {
        PellamOfficialGenerateTool::confirmScope(*services, expected, project, key, std::move(answer));
    };
    auto requestKept = std::make_shared<const PellamJobRequest>(request);
    recheckProduction(*plan, request, openProject(), readAccess, std::move(confirm),
                      std::make_shared<std::atomic<bool>>(false),
                      [self = shared_from_this(), requestKept](RecheckOutcome outcome) {
                          self->guarded([&] {
                              if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
                                  std::rethrow_exception(*failure);
                              const Rechecked& checked = std::get<Rechecked>(outcome);
                              auto answered = [self](Outcome end) {
                                  if (auto* failure = std::get_if<std::exception_ptr>(&end)) return self->fail(*failure);
                                  self->finish(std::get<AIToolResult>(std::move(end)), true);
                              };
                              if (self->action == EntryAction::quote)
                                  quote(*self->services, *self->plan, *requestKept, checked.identity, checked.authority,
                                        self->project, self->context, answered);
                              else
                                  submit(*self->services, *self->plan, *requestKept, checked.identity,
                                         checked.authority, self->arguments, self->idempotencyKey, self->project,
                                         self->context, answered);
                          });
                      });
}

}  // namespace

bool isOfficialRequest(const JSONValue& arguments) {
    const AIToolArguments read{arguments};
    try {
        if (read.boolean("prepare_references") == std::optional<bool>(true)) return true;
    } catch (const AIToolError&) {
        // A malformed value is not true here; the official path never sees it then.
    }
    return std::any_of(std::begin(kEntryTriggers), std::end(kEntryTriggers),
                       [&](const char* key) { return read.member(key) != nullptr; });
}

void run(PellamOfficialServices& services, const AIToolArguments& arguments, VideoEditProject& project,
         const AICallContext& context, AIToolRouter::Done done) {
    auto call = std::make_shared<EntryCall>();
    call->services = &services;
    call->arguments = arguments;
    call->context = context;
    call->done = std::move(done);
    call->project = &project;
    call->guarded([&] { call->start(); });
}

}  // namespace tavlen::PellamOfficialGenerateTool
