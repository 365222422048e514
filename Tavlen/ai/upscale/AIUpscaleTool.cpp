/*
 * Carries one upscale_clip call from its arguments to a started cloud job and the answer the AI
 * reads. The work is a chain of steps, run, afterKey, afterCatalog and afterQuote, each entered
 * from a callback of the step before, with one shared Pending object carrying the state between
 * them. Since the user can edit or close the project while the chain waits, it is checked again
 * before anything is started. Both ways to a job end in startJob: a newly priced upscale passes
 * the budget and the approval first, while a result already paid for skips both.
 */
#include "Tavlen/ai/upscale/AIUpscaleTool.h"

#include "Tavlen/ai/upscale/AILeftUpscales.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/ai/router/AIPendingCall.h"
#include "Tavlen/cloud/upscale/UpscaleDefaultTarget.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/PellamPaidApproval.h"
#include "Tavlen/cloud/catalog/PellamDraftLimits.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscalePaidResults.h"
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/UpscaleRules.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "core/coding/CreditText.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPVocabulary.h"

#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

constexpr const char* kNoKey =
    "No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top right → Orvik) "
    "and paste it in Orvik Settings → Pellam.";
// A suffix put after a name and a kind, as in "intro.mp3 is audio; only video clips can be
// upscaled."
constexpr const char* kOnlyVideo = "; only video clips can be upscaled.";
// This text and the next may say that nothing was started because they are thrown before startJob,
// which makes the first lasting change, the budget record.
constexpr const char* kChangedDuringQuote =
    "The project changed while Orvik asked Pellam for the price; nothing was started. Call upscale_clip again.";
constexpr const char* kClosedDuringQuote =
    "The project was closed while Orvik asked Pellam for the price; nothing was started.";
constexpr const char* kInvalidPrice = PellamJobGate::invalidPriceText;
// A whole number as text; a value that is not finite or does not fit is written with one decimal.
std::string wholeNumberText(double value) {
    // The cast cuts off the fraction (2.7 would become 2), so callers round or floor first.
    if (std::isfinite(value) && std::fabs(value) < 9.0e15) return std::to_string(static_cast<std::int64_t>(value));
    return oneDecimal(value);
}

// Names the file in messages; a URL that is no local path still gives its last component, so an
// error about it can be worded.
std::string originalFileName(const std::string& url) {
    if (const auto path = FileURL::toPath(url)) return path->filename().string();
    return FileURL::lastComponent(url);
}

}  // namespace

// The state of one call, filled in stages: run sets everything up to the range choice, afterKey
// the key, afterCatalog the tier, row and range, afterQuote the quote. Each callback holds it by
// shared_ptr, which keeps it alive between the steps.
struct AIUpscaleTool::Pending : AIPendingCall {
    AIToolArguments arguments;
    AICallContext context;
    // Turns null when the project object is destroyed during a wait, so test it before each use in
    // a later step.
    QPointer<VideoEditProject> project;
    std::string projectShortID;
    // Built from the timeline state the clip was looked up in; the answer uses the same table, so
    // its short ids match that state.
    std::optional<AIShortIDs> ids;
    UpscalePanelInput input;
    // The project's generation number when the clip was read; a different number later is taken as
    // a change and refuses the call.
    std::uint64_t generation = 0;
    std::optional<std::string> tierArgument;
    UpscaleTarget target = UpscaleTarget::p1080;
    UpscaleRangeChoice choice = UpscaleRangeChoice::thisClip;
    std::string key;
    UpscaleTier tier;
    std::optional<UpscaleTierRow> row;
    // Stays default-made when the result was paid for before, as no price is asked then.
    PellamQuote quote;
    UpscaleRange range;
    // The job fetches a result paid for by an earlier call.
    bool paidBefore = false;

};

AIUpscaleTool::AIUpscaleTool(OpenProjects& registry, AISession& session, AIWorkspace& workspace, AIJobs& jobs,
                             AIProjectSessions& sessions, AIAccessStore& access, AIConfirmations& confirmations)
    : registry_(registry),
      session_(session),
      workspace_(workspace),
      jobs_(jobs),
      sessions_(sessions),
      access_(access),
      confirmations_(confirmations) {}

// Defined here because the header only forward-declares AILeftUpscales, and destroying the
// unique_ptr to it needs the complete type.
AIUpscaleTool::~AIUpscaleTool() = default;

// The body captures this, so the router must not call it after the tool is gone.
void AIUpscaleTool::install(AIToolRouter& router) {
    router.setBody(mcpkit::MCPToolName::upscaleClip,
                   [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
                       run(call, context, std::move(done));
                   });
}

// Drops what was built on the old cloud before the cloud itself, then builds anew in the opposite
// order. AIUpscaleCloud holds references and so cannot be assigned, which is why the optional is
// reset and emplaced. Passing nothing leaves all three members empty, and run then refuses on its
// first check.
void AIUpscaleTool::setCloud(std::optional<AIUpscaleCloud> cloud) {
    left_.reset();
    completion_.reset();
    cloud_.reset();
    if (cloud) cloud_.emplace(*cloud);
    if (cloud_)
        completion_ = std::make_shared<AIUpscaleCompletion>(cloud_->jobs, cloud_->budget, workspace_, sessions_,
                                                            session_, rounds_);
    if (cloud_) {
        left_ = std::make_unique<AILeftUpscales>(jobs_, PellamGenerationActivity::shared(), cloud_->jobs, completion_);
        left_->showAll(cloud_->jobs.services().paidResults);
    }
}

// Compares the URL text exactly. It is called in run, to refuse early, and again in afterQuote,
// because another call may have started a job for the same file during the waits.
void AIUpscaleTool::checkNoRunningUpscale(const UpscaleJobList& jobs, const std::string& originalURL) {
    // Every listed job of the file, not only the oldest: an ended one stays listed until it is
    // dismissed, and must not hide a newer one that runs.
    for (const auto& job : jobs.jobs())
        if (job->request.originalURL == originalURL && job->isRunning())
            throw AIToolError(originalFileName(originalURL) +
                              " is already being upscaled; wait for that job with get_job.");
}

// A tier named by the call is matched by its exact id and never replaced by another: an unknown
// one is refused with the list of ids on offer. Only a call that names none gets the preferred
// tier.
UpscaleTier AIUpscaleTool::chooseUpscaleTier(const std::optional<std::string>& argument,
                                              const std::vector<UpscaleTier>& tiers, UpscaleTarget target) {
    if (tiers.empty()) throw AIToolError("Pellam offers no upscale model right now.");
    if (argument) {
        for (const UpscaleTier& tier : tiers)
            if (tier.id == *argument) return tier;
        std::string offered;
        for (const UpscaleTier& tier : tiers) offered += (offered.empty() ? "" : ", ") + tier.id;
        throw AIToolError("Pellam does not offer " + *argument + " right now; it offers " + offered + ".");
    }
    return *UpscaleTier::preferred(tiers, target);
}

// Takes the smaller displayed side, so 1920×1080 and 1080×1920 both count as 1080.
UpscaleTarget AIUpscaleTool::defaultTarget(const MediaInfo& original, int canvasShortSide) {
    return defaultUpscaleTarget(canvasShortSide, std::min(original.displaySize.width, original.displaySize.height));
}

// Rounds before making text because wholeNumberText only cuts: 1919.6 by 1080 gives "1920×1080",
// not "1919×1080".
std::string AIUpscaleTool::formatPixelSize(double width, double height) {
    return wholeNumberText(std::round(width)) + "×" + wholeNumberText(std::round(height));
}

// The path is normalized as text only, while stat follows symbolic links, so device, inode, size
// and time are those of the file a link leads to. A file replaced or rewritten under the same path
// thus gets another identity.
JSONValue AIUpscaleTool::fileIdentityJSON(const std::filesystem::path& file) {
    struct stat facts {};
    const std::filesystem::path standard = file.lexically_normal();
    if (::stat(standard.c_str(), &facts) != 0)
        throw AIToolError("Could not read the facts of " + standard.filename().string() + ": " +
                          std::generic_category().message(errno) + ".");
    // The counts are written as text because a JSON number held as a double is exact only up to
    // 2^53.
    JSONValue::Object identity{
        {"path", standard.string()},
        {"device", std::to_string(static_cast<unsigned long long>(facts.st_dev))},
        {"inode", std::to_string(static_cast<unsigned long long>(facts.st_ino))},
        {"bytes", std::to_string(static_cast<long long>(facts.st_size))},
    };
    // Seconds with a fraction; at present-day times a double keeps steps of about a quarter of a
    // microsecond, so the last nanosecond digits are rounded away.
    identity["modified"] = static_cast<double>(facts.st_mtim.tv_sec) + static_cast<double>(facts.st_mtim.tv_nsec) / 1e9;
    return JSONValue(std::move(identity));
}

// The result is the whole JSON text, not a hash. The action key is decoded first so that it nests
// as JSON instead of as a quoted string. A new price, say 12 credits instead of 10, or a changed
// file gives another text. Note that "project" holds the full identity, not just the project's id.
std::string AIUpscaleTool::argumentsDigest(const PellamJobRequest& request, const JSONValue& identity, double credits) {
    return JSONValue::object({{"request", JSONValue::decode(generationActionKey(request))},
                              {"project", identity},
                              {"credits", credits}})
        .encodedString();
}

// Does every check that needs no network, then asks for the key. Refusals are thrown as
// AIToolError inside guarded, while failures handed to a callback are answered directly. The later
// steps run after this function has returned, so they read the call from pending and not through
// these reference parameters.
void AIUpscaleTool::run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    auto pending = std::make_shared<Pending>();
    pending->arguments = call.arguments;
    pending->context = context;
    pending->done = std::move(done);
    pending->guarded([&] {
        const AIToolArguments& arguments = pending->arguments;
        if (!cloud_ || !cloud_->account.hasKey()) throw AIToolError(kNoKey);

        VideoEditProject& project = callProject(registry_, context);
        pending->project = &project;
        pending->projectShortID = registry_.shortID(project);
        const TimelineState state = project.state();
        pending->ids.emplace(state);
        const platform::Uuid id = pending->ids->resolve(arguments.requiredString("clip_id"));
        const EditClip* clip = state.clip(id);
        if (!clip) throw AIToolError(pending->ids->shortID(id) + " is not a clip" + kOnlyVideo);
        if (clip->isAudioOnly || clip->isStillImage())
            throw AIToolError(clip->mediaName() + " is " + (clip->isAudioOnly ? "audio" : "a still image") + kOnlyVideo);
        std::optional<std::filesystem::path> folder;
        // An unsaved project has no document URL, so no folder is passed on.
        if (project.documentURL()) folder = project.documentURL()->parent_path();
        std::optional<UpscalePanelInput> input = UpscalePanelInput::make(state, id, folder);
        if (!input) throw AIToolError(clip->mediaName() + " is a still image" + kOnlyVideo);
        pending->input = std::move(*input);
        checkNoRunningUpscale(cloud_->jobs, pending->input.originalURL);
        pending->generation = project.documentGeneration();

        // Only read here; whether Pellam offers the tier is known once the catalogue has come, in
        // afterCatalog.
        pending->tierArgument = arguments.choice("tier", mcpkit::MCPVocabulary::upscaleTiers);
        const std::optional<std::string> targetWord = arguments.choice("target", mcpkit::MCPVocabulary::upscaleTargets);
        const MediaInfo& original = pending->input.originalInfo;
        // The converted word is dereferenced unchecked, so a word added to upscaleTargets must be
        // known to upscaleTargetFromToolWord too. A range word without a match falls back to the
        // clip's default choice instead.
        pending->target = targetWord ? *upscaleTargetFromToolWord(*targetWord)
                                     : defaultTarget(original, pending->input.canvasShortSide);
        const std::optional<std::string> rangeWord = arguments.choice("range", mcpkit::MCPVocabulary::upscaleRanges);
        const std::optional<UpscaleRangeChoice> choice = rangeWord ? upscaleRangeChoiceFromToolWord(*rangeWord) : std::nullopt;
        pending->choice = choice.value_or(pending->input.defaultRangeChoice());

        // Refuses a target that would not enlarge the short side, with a little room for
        // fractional sizes: 1080 over 1079.9 is about 1.00009 and is refused, 1080 over 720 is 1.5
        // and goes on. A short side below 1 skips the check, which also avoids dividing by zero.
        const double s = std::min(original.displaySize.width, original.displaySize.height);
        const int t = rawValue(pending->target);
        if (s >= 1 && t / s <= 1.0001)
            throw AIToolError(pending->input.clipName + " is " + original.sizeLabel() + ", already at or above " +
                              label(pending->target) + " on its short side; nothing to upscale.");

        cloud_->account.readKey(true, [this, pending](std::variant<std::string, PellamAccount::Failure> key) {
            if (const auto* failure = std::get_if<PellamAccount::Failure>(&key))
                return pending->answer(AIToolError(failure->message));
            // A new guarded is needed in each callback, since the one in run has already returned
            // when the answer comes.
            pending->guarded([&] { afterKey(pending, std::get<std::string>(key)); });
        });
    });
}

void AIUpscaleTool::afterKey(const std::shared_ptr<Pending>& pending, const std::string& key) {
    pending->key = key;
    // The application's catalogue cache: a catalogue read moments ago is not fetched again.
    cloud_->account.models(key, [this, pending](std::variant<PellamCatalog, PellamAccount::Failure> catalog) {
        if (const auto* failure = std::get_if<PellamAccount::Failure>(&catalog))
            return pending->answer(AIToolError(failure->message));
        pending->guarded([&] { afterCatalog(pending, std::get<PellamCatalog>(catalog)); });
    });
}

// Settles tier, row and range, in that order since each needs the one before or the tier. Then it
// either fetches a result already paid for or asks for the price.
void AIUpscaleTool::afterCatalog(const std::shared_ptr<Pending>& pending, const PellamCatalog& catalog) {
    UpscalePipeline& pipeline = cloud_->pipeline;
    pending->tier = chooseUpscaleTier(pending->tierArgument, pipeline.offeredTiers(catalog), pending->target);
    pending->row = pipeline.row(pending->input, pending->tier, pending->choice, pending->target);
    if (pending->row->refusal)
        throw AIToolError(pending->tier.id + " cannot take this: " + pending->row->refusal->message());
    // A result paid for before whose download failed: fetched without a price, a question or a
    // new charge.
    pending->range = pipeline.range(pending->input, pending->choice, pending->tier);
    // Only the file, range, tier and target are filled in for the lookup; price and names stay at
    // their defaults.
    UpscaleRequest same;
    same.originalURL = pending->input.originalURL;
    same.range = pending->range;
    same.tier = pending->tier;
    same.target = pending->target;
    // This branch bypasses afterQuote, so it makes the same two project checks itself. The null
    // test must come first, because the generation is read through the pointer.
    if (UpscalePaidResults::find(same, cloud_->jobs.services().paidResults)) {
        if (!pending->project) throw AIToolError(kClosedDuringQuote);
        if (pending->project->documentGeneration() != pending->generation) throw AIToolError(kChangedDuringQuote);
        pending->paidBefore = true;
        return pending->answer(startJob(*pending, 0));
    }
    // Prices the row's own job request, the same one the digest and the action key are made from,
    // so the approval is tied to what was priced.
    cloud_->account.quote(pending->row->jobRequest, pending->key,
                          [this, pending](std::variant<PellamQuote, PellamAccount::Failure> quote) {
                              if (const auto* failure = std::get_if<PellamAccount::Failure>(&quote))
                                  return pending->answer(AIToolError(failure->message));
                              pending->guarded([&] { afterQuote(pending, std::get<PellamQuote>(quote)); });
                          });
}

// Runs the last checks and starts the job without waiting again. The budget comes before the
// approval, so the user is not asked about an upscale the daily limit blocks.
void AIUpscaleTool::afterQuote(const std::shared_ptr<Pending>& pending, const PellamQuote& quote) {
    pending->quote = quote;
    if (!pending->project) throw AIToolError(kClosedDuringQuote);
    VideoEditProject& project = *pending->project;
    if (project.documentGeneration() != pending->generation) throw AIToolError(kChangedDuringQuote);
    checkNoRunningUpscale(cloud_->jobs, pending->input.originalURL);

    pending->range = cloud_->pipeline.range(pending->input, pending->choice, pending->tier);
    const UpscaleRange& range = pending->range;
    const std::optional<std::filesystem::path> source = FileURL::toPath(pending->input.originalURL);
    if (!source) throw AIToolError(originalFileName(pending->input.originalURL) + " is not a local file; only local files can be upscaled.");
    std::vector<std::string> covered;
    for (const platform::Uuid& id : range.coveredClipIDs) covered.push_back(id.toString());
    // Sorted so that the same set of clips gives the same digest in whatever order the range lists
    // them.
    std::sort(covered.begin(), covered.end());
    JSONValue::Array clips(covered.begin(), covered.end());
    const JSONValue identity = JSONValue::object({{"source", fileIdentityJSON(*source)},
                                                  {"from", range.start},
                                                  {"to", range.end},
                                                  {"clips", JSONValue(std::move(clips))},
                                                  {"project", pending->projectShortID}});
    const AIToolArguments& arguments = pending->arguments;
    // Without the argument the approval is for this call only. The scope is also appended to the
    // digest, so "once" and "project" give different action texts.
    const std::string scope = arguments.choice("approval_scope", {"once", "project"}).value_or("once");
    const bool overrides = arguments.boolean("user_requested_overrides").value_or(false);

    const double c = quote.credits;
    // NaN compares false with everything, so c < 0 alone would let it pass on to the budget; a
    // price of 0 is accepted.
    if (!std::isfinite(c) || c < 0) throw AIToolError(kInvalidPrice);
    const std::string digest = argumentsDigest(pending->row->jobRequest, identity, c);
    const std::string approvalScope = digest + ":approval_scope:" + scope;
    // Account id and document path, or the short id while the project is unsaved: account "a1"
    // with unsaved project "p2" gives "a1:p2". The key therefore changes when the project is first
    // saved, and the account part is empty before the first account answer.
    const std::string projectKey = cloud_->account.accountID().value_or("") + ":" +
                                   (project.documentURL() ? project.documentURL()->string() : pending->projectShortID);
    const std::string actionKey = generationActionKey(pending->row->jobRequest);

    PellamBudget& budget = cloud_->budget;
    const auto now = PellamBudget::Clock::now();
    // With a limit of 100 and 80 spent, 20 credits pass and 21 are answered as blocked, with
    // nothing recorded.
    if (budget.overrun(c, now)) return pending->answer(budget.budgetExceededJSON(c));

    // Serves only to word the summary; the request the job runs on is built in startJob.
    UpscaleRequest request;
    request.tier = pending->tier;
    request.target = pending->target;
    request.range = range;
    PellamPaidApproval paid;
    paid.projectKey = projectKey;
    paid.approvalKey = actionKey;
    paid.credits = c;
    paid.action = approvalScope;
    paid.scope = scope;
    paid.summary = upscaleSummary(request);
    // A paid upscale always goes beyond the drafts: in ask mode it asks unless approved.
    paid.reasons = "Paid upscaling exceeds draft settings.";
    paid.overrides = overrides;
    paid.readToken = [&arguments] { return arguments.string("confirm_token", 256); };
    // A result here, whatever it says, ends the call with no reservation and no job; an empty one
    // lets the upscale start.
    if (std::optional<AIToolResult> asked = paid.decide(access_, confirmations_)) return pending->answer(std::move(*asked));

    pending->answer(startJob(*pending, c));
}

// Expects a live project and a settled tier, row and range; both callers see to that. Credits are
// 0 when the result was paid for before. It returns as soon as the job is set up, so the answer
// says "started", not done.
AIToolResult AIUpscaleTool::startJob(Pending& pending, double credits) {
    VideoEditProject& project = *pending.project;
    PellamBudget& budget = cloud_->budget;
    UpscaleJobList& list = cloud_->jobs;
    // One time serves both the budget record and the job's reservation, so they name the same day
    // even when midnight passes in between.
    const auto now = PellamBudget::Clock::now();
    const UpscaleRange& range = pending.range;

    // The reservation is counted for the day before the job exists; the job holds it from then on.
    budget.record(credits, now);
    UpscaleRequest request;
    request.originalURL = pending.input.originalURL;
    request.originalInfo = pending.input.originalInfo;
    request.range = range;
    request.tier = pending.tier;
    request.target = pending.target;
    request.credits = credits;
    // A fetch of the result paid for before never becomes a new job, even when another call
    // fetched it meanwhile.
    request.keptResultOnly = pending.paidBefore;
    // Must come before the request is moved into the job below.
    if (pending.paidBefore && left_) left_->taken(request);
    request.typicalSeconds = pending.quote.typicalSeconds;
    request.fallbackFolders = pending.input.fallbackFolders;
    const std::shared_ptr<UpscaleJob> job =
        UpscaleJob::make(list.services(), std::move(request), pending.input.clipName, range.coveredClipIDs,
                         CloudTaskOwner::of(project, pending.projectShortID),
                         UpscaleJob::ApprovedByAI{PellamReservation{credits, now}});

    // The tool's setRounds only stores the pointer, and the completion was given the value of
    // setCloud's time, so the current one is handed over before each job.
    completion_->setRounds(rounds_);
    std::shared_ptr<AIJobs::Job> aiJob = jobs_.registerJob(AIJobs::Kind::upscale, pending.context, {});
    // Ties the cloud job to the AI's job. The job_id in the answer is the id of aiJob, the one
    // get_job is called with.
    AIUpscaleCompletion::attach(completion_, job, aiJob, pending.project, pending.context);

    const AIShortIDs& ids = *pending.ids;
    const auto shortID = [&](const platform::Uuid& id) { return ids.shortID(id); };
    std::optional<double> minutes;
    // Whole minutes, at least one: 20 s gives 1, 90 s gives 2. A missing, negative or non-finite
    // time leaves the minutes out of both the text and the answer.
    if (const auto typical = pending.quote.typicalSeconds; typical && std::isfinite(*typical) && *typical >= 0)
        minutes = std::max(1.0, std::round(*typical / 60));
    std::string next = pending.paidBefore
                           ? std::string("Pellam already charged for this upscale; Orvik downloads its result "
                                         "without a new charge")
                           : "Tell the user it costs " + formatCredits(credits) + " Pellam credits";
    if (minutes) next += " and usually takes about " + wholeNumberText(*minutes) + " min";
    next += ". Wait with get_job. When it is done the clips are already replaced (replaced_ids); the original file "
            "stays, the user can compare or revert from the clip's context menu, and the upscaled clip is also kept in "
            "the user's Pellam library.";

    std::vector<std::string> notes;
    if (pending.choice == UpscaleRangeChoice::thisClip)
        if (const auto longer = UpscaleUse::longer(pending.input.clipID, pending.input.uses))
            notes.push_back("Another clip uses " + oneDecimal(longer->duration) +
                            " s of this file; range=longest would cover both places in one job.");
    // For a chosen part of 10 s the note is added when the range is shorter than 11.95 s; the 0.05
    // absorbs small differences.
    if (range.chosen && range.end - range.start < range.chosen->duration + 2 - 0.05 &&
        pending.choice != UpscaleRangeChoice::wholeFile) {
        // Rounded down so the text never names more than the tier takes: 15.9 is written as 15. A
        // tier without a limit is described with 30.
        const double limit = pending.tier.maxSourceSeconds ? std::floor(*pending.tier.maxSourceSeconds) : 30;
        notes.push_back("The handles were shortened so the range fits Pellam's limit of " + wholeNumberText(limit) +
                        " s per upscale.");
    }

    JSONValue::Array replaced;
    for (const platform::Uuid& id : range.coveredClipIDs) replaced.emplace_back(shortID(id));
    // The row's estimate is passed along because the quote is still empty for a result paid for
    // before.
    const MediaSizeValue output = upscaleOutputSize(pending.quote, pending.row->estimatedSize);
    // The spent amount is read after the reservation was recorded above, so move neither past the
    // other.
    JSONValue::Object answer{
        {"status", "started"},
        {"job_id", aiJob->id},
        {"clip_id", shortID(pending.input.clipID)},
        {"tier", pending.tier.id},
        {"target", toolWord(pending.target)},
        {"range", toolWord(pending.choice)},
        {"source_size", pending.input.originalInfo.sizeLabel()},
        {"output_size", formatPixelSize(output.width, output.height)},
        {"seconds_sent", roundedHalfAway(range.end - range.start, 3)},
        {"clips_to_replace", JSONValue(std::move(replaced))},
        {"credits", roundedHalfAway(credits, 1)},
        {"daily_limit_credits", budget.dailyLimit()},
        {"spent_today_credits", roundedHalfAway(budget.spent(PellamBudget::Clock::now()), 1)},
        {"next_step", next},
    };
    if (minutes) answer["typical_minutes"] = *minutes;
    // The notes share one field, joined by a space; without notes the field is left out.
    if (!notes.empty()) {
        std::string joined;
        for (const std::string& note : notes) joined += (joined.empty() ? "" : " ") + note;
        answer["note"] = joined;
    }
    return AIToolResult::ok(JSONValue(std::move(answer)));
}

}  // namespace tavlen
