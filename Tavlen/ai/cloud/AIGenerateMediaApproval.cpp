// generate_media after the price: the draft-policy reasons, the quote-only answer, the evidence
// and keys a confirmation is bound to, the daily budget, the user's confirmation, the
// reservation and the start.
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/cloud/AIGenerateMediaPending.h"
#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/PellamPaidApproval.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/ai/voiceover/MediaFileStem.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/catalog/PellamDraftLimits.h"
#include "Tavlen/cloud/jobs/PellamFileIdentity.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "core/coding/CreditText.h"
#include "core/media/ExportFileName.h"
#include "core/media/FileURL.h"
#include "platform/system/Uuid.h"

#include <cctype>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

constexpr std::size_t kApprovalMostTokenBytes = 256;
// A file name's stem is cut far below this; a longer text is no name.
constexpr std::size_t kApprovalMostNameBytes = 4096;

// quotedAnswer sends this as next_step. Its claim that nothing was reserved holds because decide
// returns the quoted answer before it reaches the job gate or startRun.
constexpr const char* kApprovalQuotedNextStep =
    "No generation, upload or reservation was started. Present the specification and quote in the conversation "
    "language; submitting requires quote_only=false and follows permissions and hard budgets.";
constexpr const char* kApprovalNotification =
    "Notify the user in their conversation language of the model, source specification and reserved credits. Report "
    "actual billing at completion. Keep source, canvas and export sizes distinct; explain any downscale before "
    "delivery.";

// Any mode other than full is reported as ask_for_approval, so a new mode would need its own word
// here.
std::string approvalModeWord(AIAccessMode mode) { return mode == AIAccessMode::full ? "full_access" : "ask_for_approval"; }

// With no texts this gives an empty array and not null, so approval_reasons keeps its type in the
// answers.
JSONValue approvalTexts(const std::vector<std::string>& texts) {
    JSONValue::Array array;
    for (const std::string& text : texts) array.emplace_back(text);
    return JSONValue(std::move(array));
}

// The local picture the request is built on: the first frame, the cut-out or portrait input,
// else the image reference the "image" argument gave.
std::optional<std::filesystem::path> approvalImageFile(const PellamReferencePlan& plan) {
    // Two passes over the files make the role decide and not the order: with a reference_image
    // a.png listed before an image_url b.png, the result is b.png. A reference_image is taken only
    // when no file has the image_url role.
    if (std::optional<std::filesystem::path> frame = plan.firstFrame()) return frame;
    for (const PellamReference& reference : plan.files)
        if (reference.type == "image" && reference.role == "image_url") return reference.file;
    for (const PellamReference& reference : plan.files)
        if (reference.type == "image" && reference.role == "reference_image") return reference.file;
    return std::nullopt;
}

// The identity of a file the approval covers; a file that cannot be read ends the call.
JSONValue approvalFileIdentity(const std::filesystem::path& file) {
    // Only filesystem errors are turned into a refusal, and other exceptions pass through
    // unchanged. The message gives the file's name without its folder.
    try {
        return fileIdentityJSON(file);
    } catch (const std::filesystem::filesystem_error& error) {
        throw generateRefusal("Could not read the facts of " + file.filename().string() + " (" +
                              error.code().message() + "); nothing was started or reserved.");
    }
}

}  // namespace

// Collects what the user should know before paying and then calls decide, either at once or from
// the answer to a second price request. That second request asks what the preferred draft model
// would cost, so the comparison uses a real price and not an estimate.
void AIGenerateMediaTool::afterQuote(const std::shared_ptr<Pending>& pending, const PellamQuote& quote) {
    // Stored first because the callback below compares the draft's price with pending->quote.
    pending->quote = quote;
    // This assignment starts the list afresh, and the later reasons are appended to it, so draft
    // limits come first, then quality, then price.
    pending->reasons = draftLimitExcess(pending->generation.params, pending->chosen);
    if (pending->quality == "highest") pending->reasons.emplace_back(highestQualityReason);

    // The model choice of afterCatalog is repeated with the same request, references and checks,
    // but without a named model and at standard quality. The result is the draft that would have
    // been picked had the user asked for nothing special.
    const std::string wire(PellamGenerationKinds::wireName(pending->kind));
    PellamModelChecks checks;
    checks.references = &PellamReferencePlan::make;
    checks.parameters = PellamGeneration::parameterCheck(pending->plan);
    const std::optional<PellamModel> draft =
        pending->catalog.chooseModel(wire, std::nullopt, pending->imageContext, "standard", pending->ask,
                                     pending->plan, pending->prompt, checks);
    // Without a draft, or when the chosen model is that draft, there is no price to compare and
    // the second request is skipped.
    if (!draft || draft->id == pending->chosen.id) return decide(pending);

    // The parameters are validated again for the draft, since those in pending->generation were
    // made for the chosen model and would give a wrong comparison.
    const PellamGeneration generation =
        PellamGeneration::validate(pending->kind, pending->prompt, pending->ask, pending->frameAspect, &*draft,
                                   pending->plan.mode, &pending->plan, pending->canvasAspect);
    PellamJobRequest request;
    request.kind = std::string(PellamGenerationKinds::wireName(generation.kind));
    request.model = draft->id;
    if (!generation.prompt.empty()) request.prompt = generation.prompt;
    request.params = generation.params;
    // A price request gets a random key of its own. The call's key in pending->key is kept for the
    // paid run.
    request.idempotencyKey = platform::Uuid::random().toLowerString();
    // The callback holds pending by shared pointer and the draft by value, because this function
    // has returned by the time a delayed answer arrives.
    cloud_->account.quote(request, pending->apiKey,
                          [this, pending, draft = *draft](std::variant<PellamQuote, PellamAccount::Failure> answer) {
                              // Needed again here, since decide reports refusals by throwing and a
                              // callback no longer runs inside the caller's guarded block.
                              pending->guarded([&] {
                                  // A draft price that cannot be had is a reason to ask, not a failure.
                                  if (std::holds_alternative<PellamAccount::Failure>(answer)) {
                                      pending->reasons.emplace_back(draftUnverifiedReason);
                                  } else {
                                      const double selected = pending->quote.credits;
                                      const double cheaper = std::get<PellamQuote>(answer).credits;
                                      // Strictly greater: 12 credits against 8 adds a reason,
                                      // while 8 against 8 adds none. A selected price that is not
                                      // a number compares false and adds none either; decide
                                      // refuses it afterwards.
                                      if (selected > cheaper)
                                          pending->reasons.push_back("Selected model costs " + formatCredits(selected) +
                                                                     " credits; preferred draft " + draft.title +
                                                                     " costs " + formatCredits(cheaper) + ".");
                                  }
                                  decide(pending);
                              });
                          });
}

AIToolResult AIGenerateMediaTool::quotedAnswer(const Pending& pending) const {
    // The price goes out exactly as quoted, whereas startRun rounds its credits member to a tenth.
    return AIToolResult::ok(JSONValue::object({
        {"status", "quoted"},
        {"model_id", pending.chosen.id},
        {"params", JSONValue(pending.generation.params)},
        {"credits", pending.quote.credits},
        {"approval_reasons", approvalTexts(pending.reasons)},
        {"ai_access_mode", approvalModeWord(access_.mode())},
        {"charged", false},
        {"next_step", kApprovalQuotedNextStep},
    }));
}

// The last stage, which runs from the project check to the start without waiting for a callback.
// It describes the request as evidence, derives the digest and action key from it, lets the gate
// settle confirmation and budget, and calls startRun with the reservation the gate returns.
void AIGenerateMediaTool::decide(const std::shared_ptr<Pending>& pending) {
    // A price request is answered with the price alone, whatever changed meanwhile; a price past
    // what a number holds has no answer to give.
    if (pending->quoteOnly) {
        if (!std::isfinite(pending->quote.credits)) throw generateRefusal(invalidPriceText);
        return pending->answer(quotedAnswer(*pending));
    }

    // The earlier stages waited on callbacks, so the project may have closed or its document
    // changed meanwhile. openProject refuses the first case, and comparing with the generation
    // noted in start refuses the second.
    VideoEditProject& project = pending->openProject();
    if (project.documentGeneration() != pending->documentGeneration) throw generateRefusal(projectChangedText);

    const AIToolArguments& arguments = pending->arguments;
    // Account acc1 with /p/./film gives "acc1:/p/film", and an unsaved project of generation 3
    // gives "acc1:unsaved:3". Normalising makes two spellings of one path the same scope. Without
    // an account the text starts with the colon.
    const std::string projectScope =
        cloud_->account.accountID().value_or("") + ":" +
        (project.documentURL() ? project.documentURL()->lexically_normal().string()
                               : "unsaved:" + std::to_string(project.documentGeneration()));
    // Normalised because it enters the evidence as text and startRun compares it with the parent
    // folder of earlier files.
    const std::filesystem::path folder =
        workspace_.outputFolder(AIWorkspace::OutputKind::generated, &project, pending->context).lexically_normal();
    const std::optional<std::filesystem::path> image = approvalImageFile(pending->plan);
    JSONValue::Array references;
    for (const PellamReference& reference : pending->plan.files)
        references.push_back(approvalFileIdentity(reference.file));
    const std::optional<std::string> name = arguments.string("name", kApprovalMostNameBytes);
    // All that the user's consent rests on besides the request itself: the files as they are now,
    // the project, the target folder and the name. Absent values are written as null, so the set
    // of members stays the same.
    const JSONValue evidence = JSONValue::object({
        {"frame", image ? approvalFileIdentity(*image) : JSONValue()},
        {"references", JSONValue(std::move(references))},
        {"auto_fallback", false},
        {"project_scope", projectScope},
        {"folder", folder.string()},
        {"name", name ? JSONValue(*name) : JSONValue()},
    });
    // Built only to derive the digest and the action key. startRun fills its own inputs from
    // pending, so a change to what is generated must be made in both places.
    PellamJobRequest selected;
    selected.kind = std::string(PellamGenerationKinds::wireName(pending->generation.kind));
    selected.model = pending->chosen.id;
    if (!pending->generation.prompt.empty()) selected.prompt = pending->generation.prompt;
    if (image) selected.inputs["image_url"] = FileURL::fromPath(*image);
    selected.params = pending->generation.params;
    selected.idempotencyKey = platform::Uuid::random().toLowerString();

    const double credits = pending->quote.credits;
    // The price is part of the digest, so consent is tied to the amount as well as to the request.
    const std::string digest = selected.argumentsDigest(evidence, credits);
    const std::string label = pending->generation.summary(pending->chosen.title);
    std::string reasonText;
    for (const std::string& reason : pending->reasons) reasonText += (reasonText.empty() ? "" : " ") + reason;
    const std::string actionKey = generationActionKey(selected);

    const std::string scope = arguments.choice("approval_scope", {"once", "project"}).value_or("once");
    const bool overrides = arguments.boolean("user_requested_overrides") == true;
    const std::optional<std::string> token = arguments.string("confirm_token", kApprovalMostTokenBytes);
    // Both tests are needed: a price that is not a number is not below 0, and -1 is finite. Zero
    // passes, so a free generation still goes through the gate.
    if (!std::isfinite(credits) || credits < 0) throw generateRefusal(invalidPriceText);

    // The scope is part of the action, so consent to "once" and consent to "project" are different
    // actions even for the same digest.
    const std::string action = digest + ":approval_scope:" + scope;
    const PellamPaidApproval paid{projectScope, actionKey, credits, action, scope, label, reasonText, token, overrides, {}};
    // Handed to the gate as a function. An empty result means there is nothing to ask; otherwise
    // it is the question, with the reasons added as a list beside its own members.
    const auto approval = [&]() -> std::optional<AIToolResult> {
        std::optional<AIToolResult> asked = paid.decide(access_, confirmations_);
        if (asked)
            if (const JSONValue::Object* object = asked->payload.objectValue()) {
                // The payload is only readable through this pointer, so its members are copied,
                // extended and put back. A payload that is no object is left as it is.
                JSONValue::Object members = *object;
                members["approval_reasons"] = approvalTexts(pending->reasons);
                asked->payload = JSONValue(std::move(members));
            }
        return asked;
    };
    const PellamJobGate::Decision decision = PellamJobGate::decide(cloud_->spend, credits, approval, pending->key);
    // Asking is not a start, so this answer frees the key and the confirmed call can claim it
    // again. Past this line the decision must hold a reservation, because the next step
    // dereferences it.
    if (const AIToolResult* answer = decision.needsConfirmation()) return pending->answer(*answer);

    AIToolResult started = startRun(*pending, *decision.reserved(), folder);
    // Only an answer the registry holds keeps the key; without a job it is free again.
    const PellamGenerationRequests::Entry* entry = pending->requests->entry(pending->key, "");
    pending->answer(std::move(started), entry && entry->result);
}

// Starts the run and builds the answer that reports it. The project is dereferenced unchecked, so
// the caller must have just called openProject with no wait in between, as decide does.
AIToolResult AIGenerateMediaTool::startRun(Pending& pending, const PellamReservation& reservation,
                                           const std::filesystem::path& folder) {
    VideoEditProject& project = *pending.project;
    const std::optional<std::string> name = pending.arguments.string("name", kApprovalMostNameBytes);
    // A given name takes precedence over the prompt as the source of the file name.
    const std::string stem =
        ExportFileName::stem(mediaFileStem(name ? *name : pending.prompt), "", kindLabel(pending.kind));

    // These are copies, because the inputs are moved into the run while pending is still read for
    // the answer below.
    PellamGenerationRun::Inputs inputs;
    inputs.generation = pending.generation;
    inputs.model = pending.chosen;
    inputs.quote = pending.quote;
    inputs.references = pending.plan;
    inputs.folder = folder;
    inputs.stem = stem;
    inputs.projectID = registry_.shortID(project);
    // The run gets the call's own key, the one under which the ledger is searched below, and not a
    // random one as the price requests do.
    inputs.idempotencyKey = pending.key;
    inputs.ffmpeg = pending.ffmpeg;
    // The files a run of this key saved before a quit or a crash, when they lie in this folder.
    const auto& holds = cloud_->spend.ledger().pending;
    if (const auto hold = holds.find(pending.key); hold != holds.end()) {
        // Only files directly in the folder count. For /out, "/out/./a.png" is accepted and
        // "/out/sub/a.png" is not. "/out/" has the parent /out but names no file, which is why
        // has_filename is tested too.
        const auto inFolder = [&folder](const std::string& file) -> std::optional<std::filesystem::path> {
            const std::filesystem::path path = std::filesystem::path(file).lexically_normal();
            if (file.empty() || path.parent_path() != folder || !path.has_filename()) return std::nullopt;
            return path;
        };
        inputs.earlierFile = inFolder(hold->second.file);
        inputs.earlierSaved = inFolder(hold->second.saved);
    }
    const std::shared_ptr<AIJobs::Job> job = runStart_(std::move(inputs), project, reservation, pending.jobContext);

    const double credits = pending.quote.credits;
    const std::int64_t minutes = typicalMinutes(pending.quote.typicalSeconds, pending.kind);
    const bool audio = PellamGenerationKinds::isAudio(pending.kind);
    // The catalogue's policy takes precedence over the model's own, and with neither the member
    // stays null.
    JSONValue billingPolicy;
    if (pending.catalog.billingPolicy) billingPolicy = *pending.catalog.billingPolicy;
    else if (auto it = pending.chosen.metadata.find("billing_policy"); it != pending.chosen.metadata.end())
        billingPolicy = it->second;
    // job_id is an empty string when the start gave no job. The credits member is rounded to a
    // tenth, while next_step formats the unrounded price.
    JSONValue::Object members{
        {"status", "started"},
        {"job_id", job ? job->id : std::string()},
        {"kind", std::string(PellamGenerationKinds::wireName(pending.kind))},
        {"model", pending.chosen.title},
        {"model_id", pending.chosen.id},
        {"params", JSONValue(pending.generation.params)},
        {"idempotency_key", pending.key},
        {"ai_access_mode", approvalModeWord(access_.mode())},
        {"approval_reasons", approvalTexts(pending.reasons)},
        {"notification", kApprovalNotification},
        {"billing_policy", billingPolicy},
        {"billing_note", PellamPaidApproval::billingNote},
        {"reference_files", static_cast<double>(pending.plan.files.size())},
        {"credits", roundedCredits(credits)},
        {"typical_minutes", static_cast<double>(minutes)},
        {"daily_limit_credits", cloud_->spend.dailyLimit()},
        {"spent_today_credits", roundedCredits(cloud_->spend.spent(PellamSpendStore::Clock::now()))},
        {"next_step", "Tell the user the reservation is " + formatCredits(credits) +
                          " Pellam credits. Explain billing_note before waiting. Wait with get_job (usually about " +
                          std::to_string(minutes) + " min); when it is done, put the file on the timeline with add_clips" +
                          (audio ? " (track new_audio)." : ".")},
    };
    if (!pending.generation.notes.empty()) members["notes"] = approvalTexts(pending.generation.notes);
    AIToolResult result = AIToolResult::ok(JSONValue(std::move(members)));
    // Must happen before returning, since decide looks up this entry right afterwards to see
    // whether the key is kept.
    pending.requests->recordStarted(pending.key, "", result);
    return result;
}

}  // namespace tavlen
