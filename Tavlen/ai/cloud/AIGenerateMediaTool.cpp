/*
 * Carries one generate_media call from its arguments to a priced request, which afterQuote then
 * takes through approval and start. One shared Pending object travels along the chain: start
 * claims the idempotency key, then come read access, the video engine, the measuring of
 * references, the account key, the catalogue and the quote. Several of these steps wait on
 * callbacks, so the stages look up the project again and run inside guarded, where a thrown
 * refusal becomes the call's answer. Generation needs setCloud with all three services and a run
 * start; official film calls branch off before that check.
 */
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/AIGenerateMediaPending.h"
#include "Tavlen/ai/cloud/PellamGenerationArguments.h"
#include "Tavlen/ai/cloud/PellamReferenceAccess.h"
#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamGenerationFrame.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "mcp-kit/MCPToolName.h"
#include "platform/system/Uuid.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Far above any model's prompt limit, so that the catalogue's own check words the usual refusal.
constexpr std::size_t kGenerateMostPromptBytes = 100'000;
constexpr std::size_t kGenerateMostModelBytes = 256;

// Built once from the list of kinds. It serves both as the accepted values of "kind" and as the
// list in the refusal, so a new kind appears in both.
const std::vector<std::string>& generateKindWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all;
        for (PellamGenerationKind kind : PellamGenerationKinds::all)
            all.emplace_back(PellamGenerationKinds::wireName(kind));
        return all;
    }();
    return words;
}

// White space and line breaks at either end, Unicode ones included.
std::string generateTrimmed(const std::string& text) {
    // Most of these are several bytes long in UTF-8, which is why whole strings are compared and
    // removed by their size, not single characters.
    static const std::vector<std::string> spaces{
        " ", "\t", "\n", "\r", "\v", "\f", "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002",
        "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029",
        "\u202f", "\u205f", "\u3000"};
    std::string_view view = text;
    // Repeats until a full pass removes nothing, because mixed white space may need several. With
    // " \n k" the first pass takes the space and then the line break, the second takes the
    // remaining space, and the third finds nothing and ends the loop. Text of white space alone
    // becomes empty.
    for (bool trimmed = true; trimmed && !view.empty();) {
        trimmed = false;
        for (const std::string& space : spaces) {
            if (view.starts_with(space)) {
                view.remove_prefix(space.size());
                trimmed = true;
            }
            if (view.ends_with(space)) {
                view.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return std::string(view);
}

}  // namespace

// Keeps references to the objects passed in and gives the official path pointers to the same ones,
// so they must outlive this tool. The cloud members of the official services are filled by
// setCloud, and the registry and toolchain by official().
AIGenerateMediaTool::AIGenerateMediaTool(OpenProjects& registry, AIWorkspace& workspace, AIJobs& jobs,
                                         AIAccessStore& access, AIConfirmations& confirmations)
    : registry_(registry),
      workspace_(workspace),
      jobs_(jobs),
      access_(access),
      confirmations_(confirmations),
      waits_(std::make_unique<QObject>()),
      official_(std::make_unique<PellamOfficialServices>()) {
    PellamOfficialServices& official = *official_;
    official.projects = &registry_;
    official.workspace = &workspace_;
    official.jobs = &jobs_;
    official.access = &access_;
    official.confirmations = &confirmations_;
    official.prepared = &PellamOfficialPrepared::shared();
    official.waits = waits_.get();
}

// Defined here, where PellamOfficialServices and QObject are complete types, as the unique
// pointers need in order to delete them.
AIGenerateMediaTool::~AIGenerateMediaTool() = default;

// The body captures this object by pointer, so the tool must live as long as the router can call
// it.
void AIGenerateMediaTool::install(AIToolRouter& router) {
    router.setBody(mcpkit::MCPToolName::generateMedia,
                   [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
                       run(call, context, std::move(done));
                   });
}

// All or nothing: if one of the three is null, the cloud is cleared and the official path's cloud
// pointers become null with it. No stage ever sees an account without its budget store.
void AIGenerateMediaTool::setCloud(PellamAccount* account, PellamSpendStore* spend,
                                   PellamGenerationServices* services) {
    cloud_.reset();
    if (account && spend && services) cloud_.emplace(Cloud{*account, *spend, *services});
    // The official path keeps the same cloud; without one each of its calls says there is no key.
    PellamOfficialServices& official = *official_;
    official.account = cloud_ ? account : nullptr;
    official.spend = cloud_ ? spend : nullptr;
    official.run = cloud_ ? services : nullptr;
    official.grants = cloud_ ? services->grants : nullptr;
    if (cloud_) services->official = official_.get();
}

// Use this and not official_ directly when handing the services on, because the registry and the
// toolchain are brought up to date here on each call.
PellamOfficialServices& AIGenerateMediaTool::official() {
    official_->requests = &requests();
    official_->toolchain = toolchain_;
    return *official_;
}

// A registry set on this tool takes precedence over the shared one.
PellamGenerationRequests& AIGenerateMediaTool::requests() const {
    return requests_ ? *requests_ : PellamGenerationRequests::shared();
}

// For display only: 12.34 becomes 12.3 and 12.36 becomes 12.4. The budget gate receives the
// unrounded price, so this must not be applied to amounts that are reserved or compared.
double AIGenerateMediaTool::roundedCredits(double credits) {
    if (!std::isfinite(credits)) return credits;
    return std::round(credits * 10) / 10;
}

double AIGenerateMediaTool::defaultTypicalSeconds(PellamGenerationKind kind) {
    return PellamGenerationKinds::defaultTypicalSeconds(kind);
}

// Rounds to whole minutes and never goes below one: 20 s rounds to 0 and is raised to 1, while 90
// s is 1.5 and becomes 2. A missing, negative or non-finite time is replaced by the kind's
// default.
std::int64_t AIGenerateMediaTool::typicalMinutes(std::optional<double> typicalSeconds, PellamGenerationKind kind) {
    double seconds = typicalSeconds.value_or(defaultTypicalSeconds(kind));
    // A price that promises no sensible time falls back on the kind's.
    if (!std::isfinite(seconds) || seconds < 0) seconds = defaultTypicalSeconds(kind);
    const double minutes = std::round(seconds / 60);
    // Beyond a 64-bit count nothing is typical any more: the largest count stands for it.
    if (minutes >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    // The limit above lies just under 2^63, about 9.223e18, so the conversion stays in range;
    // converting a larger double would be undefined.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(minutes));
}

std::string AIGenerateMediaTool::kindLabel(PellamGenerationKind kind) {
    // There is no default case, so a compiler can warn when a new kind lacks a label. The return
    // after the switch covers values outside the enumeration.
    switch (kind) {
    case PellamGenerationKind::image: return "Image";
    case PellamGenerationKind::music: return "Music";
    case PellamGenerationKind::soundEffect: return "Sound effect";
    case PellamGenerationKind::imageToVideo:
    case PellamGenerationKind::textToVideo:
    case PellamGenerationKind::lipsync: return "Video";
    }
    return "Video";
}

// Gives nothing without a cloud or a stored key, so that a caller can tell "not set up" from a
// budget that is merely unspent.
std::optional<JSONValue> AIGenerateMediaTool::pellamStatusJSON() const {
    if (!cloud_ || !cloud_->account.hasKey()) return std::nullopt;
    const PellamSpendStore& spend = cloud_->spend;
    return JSONValue::object({
        {"provider", "Pellam"},
        {"daily_limit_credits", spend.dailyLimit()},
        {"spent_today_credits", roundedCredits(spend.spent(PellamSpendStore::Clock::now()))},
        {"models_hint", modelsHint},
    });
}

// Fills in what an answer needs, such as done and the registry, before entering guarded, so that a
// refusal from the very first step can already be delivered.
void AIGenerateMediaTool::run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    auto pending = std::make_shared<Pending>();
    pending->arguments = call.arguments;
    pending->context = context;
    pending->done = std::move(done);
    pending->requests = &requests();
    pending->refusalsCarryDetails = true;
    pending->guarded([&] {
        // The call works on the project the router settled: named, else the session's latest,
        // else the main window's. The run's job belongs to it.
        VideoEditProject* project = call.contextProject ? registry_.project(*call.contextProject) : nullptr;
        pending->project = project ? project : &callProject(registry_, context);
        // The job's context is a copy that gets the project's short ID when the call's context has
        // none. The original context stays as it came and is used for the access checks.
        pending->jobContext = context;
        if (!pending->jobContext.projectID) pending->jobContext.projectID = registry_.shortID(*pending->project);
        start(pending);
    });
}

// The order matters here. Checks that need no key come first, so their refusals leave the registry
// untouched; then the key is claimed, and only after that are files looked at.
void AIGenerateMediaTool::start(const std::shared_ptr<Pending>& pending) {
    const AIToolArguments& arguments = pending->arguments;
    // An official film call is the film path's alone, before any of this tool's own work.
    if (PellamOfficialGenerateTool::isOfficialRequest(arguments.raw))
        return PellamOfficialGenerateTool::run(official(), arguments, pending->openProject(), pending->jobContext,
                                               [pending](AIToolRouter::BodyEnd end) { pending->answer(std::move(end)); });
    // Without the cloud the tool answers as before it had a body.
    if (!cloud_ || !runStart_) throw AIToolRouter::notAvailable(mcpkit::MCPToolName::generateMedia);
    if (!cloud_->account.hasKey()) throw generateRefusal(noKeyText);

    const std::optional<std::string> kindWord = arguments.choice("kind", generateKindWords());
    if (!kindWord) {
        std::string listed;
        for (const std::string& word : generateKindWords()) listed += (listed.empty() ? "" : ", ") + word;
        throw generateRefusal("kind is required: " + listed + ".");
    }
    // Dereferenced without a check because the word was just matched against the wire names of
    // these same kinds.
    pending->kind = *PellamGenerationKinds::fromWire(*kindWord);
    VideoEditProject& project = pending->openProject();
    // Noted before the first wait. It becomes part of the key's identity, and decide compares it
    // again before any money is reserved.
    pending->documentGeneration = project.documentGeneration();

    // The two reads after this one discard their values: they check the arguments early, before
    // the key is claimed and long before decide reads them for use.
    pending->quoteOnly = arguments.boolean("quote_only").value_or(false);
    (void)arguments.choice("approval_scope", {"once", "project"});
    (void)arguments.boolean("user_requested_overrides");
    pending->ask = PellamGenerationArguments::readArguments(arguments);
    pending->prompt = arguments.string("prompt", kGenerateMostPromptBytes).value_or("");
    pending->model = arguments.string("model", kGenerateMostModelBytes);
    // Naming this model implies its operation, but an operation given by the caller is left alone.
    if (pending->model == "ideogram-remove-background" && !arguments.member("operation"))
        pending->ask.operation = "remove_background";
    // Runs after the implied operation is set, so naming the background-removal model with kind
    // "music" is refused here even though no operation was given.
    if (pending->kind != PellamGenerationKind::image && pending->ask.operation != "generate")
        throw generateRefusal(operationText);

    // Trimming lets a key copied with stray white space match its earlier use. A random key
    // reaches the caller through the answer's idempotency_key.
    const std::optional<std::string> given = arguments.string("idempotency_key");
    pending->key = given ? generateTrimmed(*given) : platform::Uuid::random().toLowerString();

    JSONValue::Object rest;
    if (const JSONValue::Object* all = arguments.raw.objectValue()) rest = *all;
    // A confirmed call repeats the first one with a token added. Leaving the token out keeps both
    // the same request under the same key.
    rest.erase("confirm_token");
    // Ties the key to the arguments, project, document state and account, so that one key cannot
    // stand for two different requests.
    const JSONValue identity = JSONValue::object({
        {"arguments", JSONValue(std::move(rest))},
        {"project", PellamGenerationRequests::projectID(project)},
        {"generation", static_cast<double>(pending->documentGeneration)},
        {"account", cloud_->account.accountID().value_or("")},
    });
    // A stored answer is returned in place of a second paid run. The release hook is set only
    // after this point, so answering here does not free a key that belongs to the earlier call.
    if (std::optional<AIToolResult> stored = pending->requests->claim(pending->key, "", identity))
        return pending->answer(std::move(*stored));
    // From here every ending but the start frees the key, so the AI can call again with it.
    pending->beforeUnstartedAnswer = [requests = pending->requests, key = pending->key] { requests->release(key, ""); };

    // A path the AI may not read is asked about before anything tells whether it exists.
    if (std::optional<AIToolResult> question =
            PellamReferenceAccess::requireReadAccess(arguments, workspace_, &project, pending->context))
        return pending->answer(std::move(*question));
    // Parsing resolves the paths, so it must stay after the access question above.
    pending->picks = PellamReferencePlan::parse(arguments, pending->kind,
                                                PellamReferenceAccess::resolver(workspace_, pending->context));
    afterAccess(pending);
}

// A price request and the audio kinds go on without the engine, which leaves pending->ffmpeg
// empty. Still images wait for it just as video does.
void AIGenerateMediaTool::afterAccess(const std::shared_ptr<Pending>& pending) {
    if (pending->quoteOnly || PellamGenerationKinds::isAudio(pending->kind)) return afterEngine(pending);
    requireVideoEngine(
        waits_.get(),
        [this, pending](const std::filesystem::path& ffmpeg) {
            pending->ffmpeg = ffmpeg;
            pending->guarded([&] { afterEngine(pending); });
        },
        [pending](const AIToolError& error) { pending->answer(error); }, toolchain_);
}

// openProject throws if the project closed while the engine was awaited. A failed measurement
// arrives as a stored exception and is rethrown inside guarded, so it ends the call like a refusal
// thrown directly.
void AIGenerateMediaTool::afterEngine(const std::shared_ptr<Pending>& pending) {
    PellamReferencePlan::measure(pending->picks, pending->openProject(),
                                 [this, pending](PellamReferencePlan::MeasureOutcome outcome) {
                                     pending->guarded([&] {
                                         if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
                                             std::rethrow_exception(*failure);
                                         afterMeasure(pending, std::get<PellamReferencePlan>(std::move(outcome)));
                                     });
                                 });
}

// Takes the shape of the picture and the canvas, and then asks for the account key. frameAspect
// stays empty when the plan has no first frame.
void AIGenerateMediaTool::afterMeasure(const std::shared_ptr<Pending>& pending, PellamReferencePlan plan) {
    VideoEditProject& project = pending->openProject();
    pending->plan = std::move(plan);
    if (const std::optional<std::filesystem::path> frame = pending->plan.firstFrame())
        pending->frameAspect = PellamGenerationFrame::aspectRatio(*frame);
    const PixelSize render = project.renderSize();
    // The cast avoids integer division: 1920 by 1080 gives about 1.78, not 1. A height of 0 is
    // replaced by 1, so there is no division by zero.
    pending->canvasAspect = static_cast<double>(render.width) / std::max(1, render.height);

    const AIToolArguments& arguments = pending->arguments;
    pending->model = arguments.string("model", kGenerateMostModelBytes);
    pending->imageContext = arguments.choice("image_context", {"asian", "other"}).value_or("other");
    pending->quality = arguments.choice("quality", {"standard", "highest"}).value_or("standard");

    cloud_->account.readKey(true, [this, pending](std::variant<std::string, PellamAccount::Failure> key) {
        if (const auto* failure = std::get_if<PellamAccount::Failure>(&key))
            return pending->answer(generateRefusal(failure->message));
        pending->guarded([&] { afterKey(pending, std::get<std::string>(key)); });
    });
}

void AIGenerateMediaTool::afterKey(const std::shared_ptr<Pending>& pending, const std::string& key) {
    // Kept on the call because two price requests use it: the one in afterCatalog and the one for
    // the draft in afterQuote.
    pending->apiKey = key;
    cloud_->account.models(key, [this, pending](std::variant<PellamCatalog, PellamAccount::Failure> catalog) {
        if (const auto* failure = std::get_if<PellamAccount::Failure>(&catalog))
            return pending->answer(generateRefusal(failure->message));
        pending->guarded([&] { afterCatalog(pending, std::get<PellamCatalog>(std::move(catalog))); });
    });
}

// Picks the model, validates the request against it and asks for its price. When no model fits,
// the rest of the work goes into a refusal that says why.
void AIGenerateMediaTool::afterCatalog(const std::shared_ptr<Pending>& pending, PellamCatalog catalog) {
    pending->catalog = std::move(catalog);
    const std::string wire(PellamGenerationKinds::wireName(pending->kind));
    PellamModelChecks checks;
    checks.references = &PellamReferencePlan::make;
    checks.parameters = PellamGeneration::parameterCheck(pending->plan);
    const std::optional<PellamModel> chosen =
        pending->catalog.chooseModel(wire, pending->model, pending->imageContext, pending->quality, pending->ask,
                                     pending->plan, pending->prompt, checks);
    if (!chosen) {
        // Only a named model that the catalogue has for this kind gets a specific explanation. An
        // unknown name, or one of another kind, falls through to the list of offered models.
        if (pending->model)
            if (const PellamModel* named = pending->catalog.model(*pending->model, wire)) {
                // Only the reference check is passed on here. Parameters are examined separately
                // by validateParams, and only if the model itself reports no problem, so the more
                // basic obstacle is the one reported.
                PellamModelChecks own;
                own.references = checks.references;
                std::optional<std::string> problem = named->problem(pending->ask, pending->plan, own);
                if (!problem)
                    problem = PellamGeneration::validateParams(*named, pending->ask, pending->prompt,
                                                               pending->plan.files, pending->plan.webURL);
                throw generateRefusal(problem.value_or(cannotAcceptText));
            }
        std::string available;
        for (const PellamModel& model : pending->catalog.modelsOfKind(wire))
            available += (available.empty() ? "" : ", ") + model.id;
        throw generateRefusal(noOfferedModelText + available);
    }
    // Stored before validating, because validate is given a pointer to this copy, which lasts as
    // long as the call.
    pending->chosen = *chosen;
    pending->generation = PellamGeneration::validate(pending->kind, pending->prompt, pending->ask,
                                                     pending->frameAspect, &pending->chosen, pending->plan.mode,
                                                     &pending->plan, pending->canvasAspect);

    PellamJobRequest& request = pending->quoteRequest;
    request.kind = wire;
    request.model = pending->chosen.id;
    if (!pending->generation.prompt.empty()) request.prompt = pending->generation.prompt;
    request.params = pending->generation.params;
    request.idempotencyKey = platform::Uuid::random().toLowerString();
    // Unlike the draft's price in afterQuote, a failure here ends the call, since without this
    // price there is nothing to approve or reserve.
    cloud_->account.quote(request, pending->apiKey,
                          [this, pending](std::variant<PellamQuote, PellamAccount::Failure> quote) {
                              if (const auto* failure = std::get_if<PellamAccount::Failure>(&quote))
                                  return pending->answer(generateRefusal(failure->message));
                              pending->guarded([&] { afterQuote(pending, std::get<PellamQuote>(quote)); });
                          });
}

}  // namespace tavlen
