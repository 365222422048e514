// The plan of one official shot: the generation settings, the inspected original images, the
// catalogue's model for the complete request, the parameters built for it, where the result
// goes and what goes beyond the low-cost draft policy.
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/PellamGenerationArguments.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/catalog/PellamDraftLimits.h"
#include "Tavlen/cloud/generation/PellamGenerationFrame.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tavlen::PellamOfficialGenerateTool {

using mcpkit::JSONValue;

namespace {

// Far above any model's prompt limit, so that the catalogue's own check words the usual refusal.
constexpr std::size_t kPlanMostPromptBytes = 100'000;
// Both limits are passed to the argument reader along with the field name, so they bound the text
// before it reaches the catalogue.
constexpr std::size_t kPlanMostModelBytes = 256;
// Only the first characters of a name make the stem; a longer text is no name.
constexpr std::size_t kPlanMostNameBytes = 4096;

constexpr const char* kPlanOperationText = "Official film does not support background removal or lip sync.";
constexpr const char* kPlanNoModelText =
    "No offered model accepts this complete official shot request. Read get_status models=true; references and "
    "duration will not be dropped to make it fit.";
// Not a refusal: `build` adds this to the plan's deviations and carries on with the model that was
// asked for.
constexpr const char* kPlanOtherModelText =
    "The selected model differs from the preferred draft model; this exact official quote requires approval under "
    "request mode.";

// What one plan gathers across its waits (the inspection and the catalogue).
struct PlanWork {
    // Not owned. The work outlives `makePlan` inside the callbacks, so the services must still
    // exist when the last wait ends.
    PellamOfficialServices* services = nullptr;
    AIToolArguments arguments;
    PellamGenerationKind kind = PellamGenerationKind::image;
    Scope scope;
    std::string key;
    std::string argumentsDigest;
    // Becomes null if the project is destroyed during a wait, which is why the later steps reach
    // it through `openProject`.
    QPointer<VideoEditProject> project;
    AICallContext context;
    std::function<void(PlanOutcome)> done;

    // These three are filled in order: the ask and the prompt before the first wait, the
    // references when the inspection answers. `choose` and `build` need all of them.
    PellamGeneration::Ask ask;
    std::string prompt;
    PellamReferencePlan references;

    // `done` is emptied before it is called, so a second outcome is dropped. This also covers a
    // callback that itself throws: the surrounding catch calls `answer` again, and nothing
    // happens.
    void answer(PlanOutcome outcome) {
        if (!done) return;
        std::exchange(done, nullptr)(std::move(outcome));
    }
    VideoEditProject& openProject() const {
        if (!project) throw AIToolError::refusal(scopeRequiredText);
        return *project;
    }
    // Only the model name and the quality differ between calls; ask, prompt and references are
    // always those of the whole shot. That lets `build` call it twice and compare the two results
    // fairly.
    std::optional<PellamModel> choose(const PellamCatalog& catalog, const std::optional<std::string>& model,
                                      const std::string& imageContext, const std::string& quality) const {
        PellamModelChecks checks;
        checks.references = &PellamReferencePlan::make;
        checks.parameters = PellamGeneration::parameterCheck(references);
        return catalog.chooseModel(PellamGenerationKinds::wireName(kind), model, imageContext, quality, ask, references,
                                   prompt, checks);
    }

    Plan build(PellamCatalog catalog) const;
};

// Runs after both waits and reports every failure by throwing; the catalogue callback turns that
// into the refusal. The catalogue is taken by value because the finished plan keeps it.
Plan PlanWork::build(PellamCatalog catalog) const {
    const std::optional<std::string> model = arguments.string("model", kPlanMostModelBytes);
    const std::string imageContext = arguments.choice("image_context", {"asian", "other"}).value_or("other");
    const std::string quality = arguments.choice("quality", {"standard", "highest"}).value_or("standard");
    const std::optional<PellamModel> chosen = choose(catalog, model, imageContext, quality);
    if (!chosen) throw AIToolError::refusal(kPlanNoModelText);

    VideoEditProject& open = openProject();
    const PixelSize render = open.renderSize();
    // The floor of 1 avoids a division by zero: 1920 by 1080 gives about 1.78, while a height of 0
    // would give 1920.
    const double canvasAspect = static_cast<double>(render.width) / std::max(1, render.height);
    // Stays empty when the references have no first frame; `validate` then gets the canvas aspect
    // alone.
    std::optional<double> frameAspect;
    if (const std::optional<std::filesystem::path> frame = references.firstFrame())
        frameAspect = PellamGenerationFrame::aspectRatio(*frame);

    Plan plan;
    plan.generation = PellamGeneration::validate(kind, prompt, ask, frameAspect, &*chosen, references.mode, &references,
                                                 canvasAspect);
    // Frames mode sends its images as frames, never as counted references.
    if (PellamGenerationKinds::isVideo(kind) && references.mode == "frames")
        plan.generation.params["reference_image_count"] = std::int64_t{0};
    plan.model = *chosen;
    plan.references = references;
    // Only the plan's copy loses the URL. The member `references` keeps it, so the second `choose`
    // below judges the same references as the first.
    plan.references.webURL.reset();
    // `catalog` is moved from here on; later code must read `plan.catalog`. `chosen` holds its own
    // model value and was already used.
    plan.catalog = std::move(catalog);
    plan.scope = scope;
    plan.key = key;
    plan.stem = shotStem(arguments.string("name", kPlanMostNameBytes), prompt, kind);
    plan.argumentsDigest = argumentsDigest;

    // Deviations are collected, not thrown, so one plan may carry several: the draft limit
    // excesses, the highest quality and a model other than the draft one.
    plan.deviations = draftLimitExcess(plan.generation.params, plan.model);
    if (quality == "highest") plan.deviations.emplace_back(AIGenerateMediaTool::highestQualityReason);
    // Asks what would have been picked with no model named and at standard quality, even when the
    // highest was requested. If the call names model A and the draft choice is B, the deviation is
    // added; if it is A too, or no draft model fits, nothing is.
    if (model)
        if (const std::optional<PellamModel> draft = choose(plan.catalog, std::nullopt, imageContext, "standard");
            draft && draft->id != *model)
            plan.deviations.emplace_back(kPlanOtherModelText);

    // The check before the POST calls `sourcesJSON` again and compares by equality, so its result
    // must not vary for unchanged files.
    plan.sources = sourcesJSON(plan.references.files);
    if (!services->workspace) throw std::logic_error("official plan without the AI workspace");
    plan.folder = services->workspace->outputFolder(AIWorkspace::OutputKind::generated, &open, context);
    return plan;
}

}  // namespace

void makePlan(PellamOfficialServices& services, const AIToolArguments& arguments, PellamGenerationKind kind,
              const PellamReferencePicks& picks, const Scope& scope, const std::string& key,
              const std::string& argumentsDigest, QPointer<VideoEditProject> project, const AICallContext& context,
              std::function<void(PlanOutcome)> done) {
    // Shared by both callbacks, which keep it alive across the waits. The arguments, scope, key
    // and context are copied in, since the caller's references may be gone by then.
    auto work = std::make_shared<PlanWork>();
    work->services = &services;
    work->arguments = arguments;
    work->kind = kind;
    work->scope = scope;
    work->key = key;
    work->argumentsDigest = argumentsDigest;
    work->project = project;
    work->context = context;
    // Set before the try, so that even a failure to read the arguments is answered through `done`
    // and not thrown at the caller.
    work->done = std::move(done);
    try {
        work->ask = PellamGenerationArguments::readArguments(arguments);
        // Refused before the images are inspected or the catalogue is read.
        if (work->ask.operation != "generate") throw AIToolError::refusal(kPlanOperationText);
        work->prompt = arguments.string("prompt", kPlanMostPromptBytes).value_or("");
        PellamReferencePlan::measure(picks, work->openProject(), [work](PellamReferencePlan::MeasureOutcome measured) {
            // Each callback needs its own try: one that runs after `makePlan` has returned is no
            // longer covered by the outer catch.
            try {
                if (auto* failure = std::get_if<std::exception_ptr>(&measured)) std::rethrow_exception(*failure);
                work->references = std::get<PellamReferencePlan>(std::move(measured));
                PellamAccount* account = work->services->account;
                if (!account) throw AIToolError::refusal(AIGenerateMediaTool::noKeyText);
                account->models(work->key, [work](std::variant<PellamCatalog, PellamAccount::Failure> catalog) {
                    try {
                        if (const auto* failure = std::get_if<PellamAccount::Failure>(&catalog))
                            throw AIToolError::refusal(failure->message);
                        work->answer(work->build(std::get<PellamCatalog>(std::move(catalog))));
                    } catch (...) {
                        work->answer(std::current_exception());
                    }
                });
            } catch (...) {
                work->answer(std::current_exception());
            }
        });
    } catch (...) {
        work->answer(std::current_exception());
    }
}

}  // namespace tavlen::PellamOfficialGenerateTool
