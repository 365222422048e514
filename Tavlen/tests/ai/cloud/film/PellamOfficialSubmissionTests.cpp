// The paid submission of a quoted official film shot against a saved project whose production
// plan authored it: each refusal leaves nothing behind, each failure after the reservation gives
// it back, ask mode asks for every submission, and a started one leaves its receipt on disk
// (judged with jq) and a run that follows the job on the service's stand-in.
#include "Tavlen/ai/cloud/film/PellamOfficialSubmission.h"

#include "Tavlen/ai/cloud/PellamPaidApproval.h"
#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"
#include "Tavlen/ai/cloud/film/PellamOfficialProjectPath.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRequestIdentity.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"
#include "Tavlen/cloud/film/PellamOfficialReceiptStore.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/ai/cloud/GenerationRunStandIn.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/film/StoredFilmProduction.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
namespace Capture = AIFilmProductionCapture;
using mcpkit::JSONValue;
using Clock = std::chrono::system_clock;

constexpr const char* kProductionChanged =
    "production: Production plan, actual source, anchors or sound changed; obtain and review a new quote before "
    "submission.";
constexpr const char* kAnchorChanged =
    "production.anchors.source_frame: The source or extracted PNG changed or is no longer a nonempty regular file; "
    "extract and prepare a fresh anchor.";
constexpr const char* kBoundElsewhere =
    "This quote already started another operation. Query its original job; a new paid operation needs a new quote "
    "and review.";
constexpr const char* kKey = "3f6c1a52-0d7e-4b8a-9c21-5e4f7a6b8c90";

PellamCatalog submissionCatalog() {
    return *PellamCatalog::decode(JSONValue::decode(R"({"models":[
        {"id":"pellam-film-1","kind":"text_to_video","params":{"mode":["frames"]}},
        {"id":"pellam-film-1","kind":"image_to_video","params":{"mode":["frames"]}}]})"));
}

PellamJobRequest quotedRequestOf(const AIFilmProductionGraph::Shot& shot) {
    PellamJobRequest request;
    request.kind = std::string(PellamFilm::rawValue(shot.render.kind));
    request.model = shot.render.model;
    if (!shot.render.prompt.empty()) request.prompt = shot.render.prompt;
    request.params = *shot.render.params.objectValue();
    for (const auto& [name, value] : *shot.render.inputs.objectValue())
        if (value.stringValue()) request.inputs[name] = *value.stringValue();
    request.film = shot.film;
    request.idempotencyKey = "0c9d8e7f-6a5b-4c3d-2e1f-0a9b8c7d6e5f";
    return request;
}

std::string describeFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PellamFilmError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The account as the scope reads it: the stand-in's key, read afresh later on the main thread,
// and a verified account id.
class SubmissionAccount : public PellamAccount {
public:
    bool hasKey() const override { return true; }
    std::optional<std::string> accountID() const override { return std::string("acct-7"); }
    void readKey(bool, Answer<std::string> done) override {
        MainThread::post([done, key = key] { done(key); });
    }
    void quote(const PellamJobRequest&, const std::string&, Answer<PellamQuote> done) override {
        done(Failure{"no quotes here"});
    }
    void models(const std::string&, Answer<PellamCatalog> done) override { done(Failure{"no models here"}); }
    std::optional<std::string> rechargeURL() const override { return std::nullopt; }
    std::string key = cloudtest::kStandInKey;
};

class OfficialSubmission : public testing::GenerationRunStandIn {
public:  // the case tables change the fixture through a reference to it
    void SetUp() override {
        GenerationRunStandIn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        bench.bindAll();
        bench.plan.shots[1].anchors = {bench.extractAnchor(1, FilmProductionState::Role::first, 0,
                                                           FilmProductionState::SourceEdge::lastUsed)};
        shots = bench.shots();
        request = quotedRequestOf(shots.at(1));
        anchorImage = *(*Bench::preparedSource(bench.plan.shots[1].anchors[0])["file"]).stringMember("path");

        PellamReference first;
        first.type = "image";
        first.role = "first_frame";
        first.file = anchorImage;
        first.bytes = static_cast<double>(fs::file_size(anchorImage));
        plan.generation.kind = PellamGenerationKind::imageToVideo;
        plan.generation.prompt = request.prompt.value_or("");
        plan.generation.params = request.params;
        plan.model = *PellamModel::decode(
            JSONValue::decode(R"({"id":"pellam-film-1","kind":"image_to_video","title":"Pellam Film"})"));
        plan.references.mode = "frames";
        plan.references.files = {first};
        plan.catalog = submissionCatalog();
        plan.sources = Tool::sourcesJSON(plan.references.files);
        plan.folder = bench.tmp / "Generated";
        plan.stem = "shot-2";
        plan.argumentsDigest = std::string(64, 'd');
        plan.key = cloudtest::kStandInKey;

        VideoEditProject& p = registry.primary();
        testing::startQuietly(p, [&](TimelineState& s) {
            s = bench.timeline;
            s.production = StoredFilmProduction::of(bench.plan);
        });
        p.setDocumentURL(bench.tmp / "Projects/film.orvik");
        plan.scope = {"acct-7", PellamOfficialPrepared::digest(JSONValue(plan.key)), *Tool::savedProjectPath(p),
                      static_cast<std::int64_t>(p.documentGeneration())};
        authority = evidenceNow();
        identity = Tool::requestIdentity(request, plan.sources, authority, plan.folder, plan.stem, plan.argumentsDigest);

        official.projects = &registry;
        official.workspace = &workspace;
        official.jobs = &jobs;
        official.access = &access;
        official.confirmations = &confirmations;
        official.grants = &grants;
        official.spend = &spend;
        official.run = &services;
        official.prepared = &prepared;
        official.toolchain = &engine;
        official.account = &account;
        official.now = [this] { return now; };
        services.official = &official;
        access.setMode(AIAccessMode::full);
        // The production's files were read with the user's leave, so ask mode reads them too.
        std::vector<fs::path> readable(bench.readable.begin(), bench.readable.end());
        readable.insert(readable.end(), bench.files.begin(), bench.files.end());
        grants.grant(readable);

        review = PellamSeamReview{std::string("seam-previous"), std::string("seam-next")};
        token = storeQuote();
        arguments = JSONValue::Object{{"quote_token", token}, {"seam_review", review.jsonValue()}};
    }
    void TearDown() override {
        for (const auto& job : jobs.runningJobs()) {
            if (job->cancelAction) job->cancelAction();
            pumpUntilEnded(job);
        }
        pumpBriefly();
        GenerationRunStandIn::TearDown();
    }

    VideoEditProject& project() { return registry.primary(); }
    JSONValue evidenceNow() {
        const Capture::Capture c = Capture::capture(registry.primary());
        return Capture::checkOfficialRequest(shots.at(1).film, shots.at(1).render, c.evaluation, c.generation,
                                             plan.catalog, bench.readable, plan.sources);
    }
    // A quote of the request as the quote step stores it, with a recipe that covers both seams.
    std::string storeQuote(double credits = 6, std::optional<PellamSeamReview> quoted = std::nullopt) {
        PellamOfficialPrepared::Quote entry;
        entry.scope = plan.scope;
        entry.identity = identity;
        entry.request = request;
        entry.quote.credits = credits;
        entry.quote.typicalSeconds = 40;
        entry.quote.officialRecipe =
            PellamOfficialRecipeQuote{"pin-1", Clock::now() + std::chrono::hours(1), quoted.value_or(review)};
        return prepared.insertQuote(entry);
    }
    void saveNewPlanRevision() {
        FilmProductionState revised = bench.plan;
        revised.revision += 1;
        registry.primary().mutate([revised](TimelineState& s) { s.production = StoredFilmProduction::of(revised); },
                                  false);
    }

    // Submits with a scope confirmation that first runs `meanwhile`, then answers `scopeAnswer`;
    // waits for the one answer. The receipt's bytes are taken when the answer comes, before the
    // run can record anything in it.
    Tool::Outcome submitNow(const std::function<void()>& meanwhile = {}, std::exception_ptr scopeAnswer = nullptr,
                            bool realScope = false) {
        confirmationsAsked = 0;
        receiptBytes.reset();
        std::optional<Tool::Outcome> outcome;
        int answers = 0;
        const QPointer<VideoEditProject> called(target ? target : &registry.primary());
        const AIToolArguments read{JSONValue(arguments)};
        auto answered = [&](Tool::Outcome result) {
            ++answers;
            if (fs::exists(receiptFile())) receiptBytes = fileText(receiptFile());
            outcome = std::move(result);
        };
        if (realScope)
            Tool::submit(official, plan, request, identity, authority, read, key, called, context, answered);
        else
            Tool::submit(
                official, plan, request, identity, authority, read, key, called, context,
                [&](std::function<void(std::exception_ptr)> answer) {
                    ++confirmationsAsked;
                    if (meanwhile) meanwhile();
                    answer(scopeAnswer);
                },
                answered);
        pumpUntil([&] { return outcome.has_value(); });
        EXPECT_EQ(answers, 1) << "the answer comes once";
        return outcome.value_or(Tool::Outcome(std::exception_ptr{}));
    }
    static std::string refusal(const Tool::Outcome& outcome) {
        if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) return *failure ? describeFailure(*failure) : "?";
        return "";
    }
    static JSONValue payload(const Tool::Outcome& outcome) {
        if (const auto* result = std::get_if<AIToolResult>(&outcome)) return result->payload;
        ADD_FAILURE() << "refused: " << refusal(outcome);
        return JSONValue();
    }
    static std::string statusOf(const Tool::Outcome& outcome) {
        const auto* result = std::get_if<AIToolResult>(&outcome);
        const std::string* status = result ? result->payload.stringMember("status") : nullptr;
        return status ? *status : refusal(outcome);
    }
    fs::path receiptFile() const { return PellamOfficialReceiptStore::fileURL(plan.scope.accountID, key); }
    // The key an approval of this submission is kept under: the digest of what is submitted,
    // where it goes and its price.
    std::string approvalKey(double credits = 6) const {
        PellamJobRequest submitted = request;
        submitted.recipePin = "pin-1";
        submitted.seamReview = review;
        submitted.maxCredits = credits;
        submitted.idempotencyKey = key;
        const JSONValue evidence = JSONValue::object({{"authority", authority},
                                                      {"sources", plan.sources},
                                                      {"destination", plan.folder.string() + "/" + plan.stem},
                                                      {"project", plan.scope.projectPath}});
        return "official:" + PellamOfficialPrepared::digest(JSONValue(submitted.argumentsDigest(evidence, credits)));
    }
    std::optional<std::string> boundKey() const { return prepared.quote(token)->submittedKey; }
    // Nothing reserved, the quote not bound, no receipt, no job.
    void expectNothingLeft() {
        EXPECT_NEAR(spentToday(), 0, 1e-9) << "nothing reserved";
        EXPECT_FALSE(boundKey()) << "the quote is not bound";
        EXPECT_FALSE(fs::exists(receiptFile())) << "no receipt";
        EXPECT_TRUE(jobs.runningJobs().empty()) << "no run";
    }
    // The question's own words for this submission.
    std::string questionText(const std::string& scope, const std::string& reasons = "") const {
        return "Pellam · " + plan.generation.summary(plan.model.title) + " — 6 credits." +
               (reasons.empty() ? "" : " " + reasons) + " Approve " +
               (scope == "project" ? "this model/specification for this project up to this price per task"
                                   : "this task") +
               "?";
    }
    std::string projectKey() const { return plan.scope.accountID + ":" + plan.scope.projectPath; }

    static filmplan::Story anchoredStory() {
        filmplan::Story story = filmplan::story(3);
        story.renders[1] = boundplan::frameRender(1, true, false);
        return story;
    }
    using Bench = boundplan::Bench;
    testing::TempFolder data;
    testing::ScopedEnv dataHome{"XDG_DATA_HOME", (data / "data").string()};
    testing::ScopedEnv cacheHome{"XDG_CACHE_HOME", (data / "cache").string()};
    Bench bench{anchoredStory()};
    fs::path anchorImage;
    std::vector<AIFilmProductionGraph::Shot> shots;
    PellamJobRequest request;
    Tool::Plan plan;
    JSONValue authority, identity;
    PellamOfficialPrepared prepared;
    MediaToolchain engine{[] {
        FFmpegRuntime runtime;
        runtime.url = "/opt/engine/ffmpeg";
        return FFmpegRuntime::Lookup{FFmpegRuntime::Found{runtime}};
    }};
    SubmissionAccount account;
    PellamOfficialServices official;
    Clock::time_point now = Clock::now();
    AICallContext context{std::string("A"), "AI", std::nullopt, std::nullopt};
    PellamSeamReview review;
    std::string token;
    JSONValue::Object arguments;
    int confirmationsAsked = 0;
    std::optional<std::string> receiptBytes;
    std::string key = kKey;
    VideoEditProject* target = nullptr;  // the call's project; the registry's primary when null
};

// Before any wait: each row breaks one thing the quote checks read, and nothing is waited for,
// reserved, bound or written.
TEST_F(OfficialSubmission, TheQuoteChecksRefuseBeforeAnyWait) {
    const std::string firstObtain = Tool::submitWithoutQuoteText;
    const std::string unknown = Tool::unknownQuoteText;
    const std::string changed = Tool::changedAfterQuotingText;
    struct Case {
        std::string name;
        std::function<void(OfficialSubmission&)> arrange;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no quote token", [](OfficialSubmission& t) { t.arguments.erase("quote_token"); }, firstObtain},
        {"a quote token that is no text",
         [](OfficialSubmission& t) { t.arguments["quote_token"] = JSONValue::object({}); },
         "quote_token must be a string."},
        {"no seam_review member", [](OfficialSubmission& t) { t.arguments.erase("seam_review"); }, firstObtain},
        {"seam_review null", [](OfficialSubmission& t) { t.arguments["seam_review"] = JSONValue(); },
         "seam_review: A complete object is required."},
        {"an unknown token", [](OfficialSubmission& t) { t.arguments["quote_token"] = "quote-from-an-earlier-run"; },
         unknown},
        {"a stored quote without its recipe",
         [](OfficialSubmission& t) {
             PellamOfficialPrepared::Quote entry = *t.prepared.quote(t.token);
             entry.quote.officialRecipe.reset();
             t.arguments["quote_token"] = t.prepared.insertQuote(entry);
         },
         unknown},
        {"the scope changed after quoting", [](OfficialSubmission& t) { t.plan.scope.projectGeneration += 1; }, changed},
        {"the account changed after quoting", [](OfficialSubmission& t) { t.plan.scope.accountID = "acct-8"; }, changed},
        {"the request identity changed after quoting", [](OfficialSubmission& t) { t.plan.stem = "shot-2b"; },
         changed},
        {"the quote expired",
         [](OfficialSubmission& t) { t.now = t.prepared.quote(t.token)->quote.officialRecipe->expiresAt; },
         "recipe_pin: The official quote expired. Prepare a fresh quote and review its seams again."},
        {"the quote does not cover the next seam",
         [](OfficialSubmission& t) {
             t.review.next.reset();
             t.arguments["quote_token"] = t.storeQuote(6, t.review);
             t.arguments["seam_review"] = t.review.jsonValue();
         },
         "seam_review: Review every adjacent seam from the current quote, including both sides of a middle shot at "
         "revision 1."},
        {"the acknowledgement changed",
         [](OfficialSubmission& t) {
             t.arguments["seam_review"] =
                 JSONValue::object({{"previous", "seam-previous"}, {"next", "seam-next "}});
         },
         "seam_review: The acknowledgements must match this exact quote's seam fingerprints."},
    };
    const JSONValue::Object arguments0 = arguments;
    const Tool::Plan plan0 = plan;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arguments = arguments0;
        plan = plan0;
        review = PellamSeamReview{std::string("seam-previous"), std::string("seam-next")};
        now = Clock::now();
        if (c.arrange) c.arrange(*this);
        if (plan.stem != plan0.stem)
            identity = Tool::requestIdentity(request, plan.sources, authority, plan.folder, plan.stem,
                                             plan.argumentsDigest);
        EXPECT_EQ(refusal(submitNow()), c.expected);
        EXPECT_EQ(confirmationsAsked, 0) << "refused before the waits";
        expectNothingLeft();
        identity = Tool::requestIdentity(request, plan0.sources, authority, plan0.folder, plan0.stem,
                                         plan0.argumentsDigest);
    }
}

// The waits, and what the checks after them see of changes made while they lasted.
TEST_F(OfficialSubmission, TheWaitsAndTheDecisiveChecksRefuseWhatChangedMeanwhile) {
    MediaToolchain missing{[] { return FFmpegRuntime::Lookup{FFmpegRuntime::Missing{}}; }};
    struct Case {
        std::string name;
        std::function<void(OfficialSubmission&)> arrange;
        std::function<void(OfficialSubmission&)> duringScope;
        bool scopeRefuses = false;
        std::string expected;
        int confirmations = 1;
    };
    const auto modified = fs::last_write_time(anchorImage);
    const std::vector<Case> cases = {
        {"the video engine is unavailable", [&](OfficialSubmission& t) { t.official.toolchain = &missing; }, {}, false,
         kPellamVideoEngineUnavailable, 0},
        {"the key, account or project changed during the waits", {}, {}, true, Tool::scopeChangedText},
        {"the production plan edited during the waits", {}, [](OfficialSubmission& t) { t.saveNewPlanRevision(); },
         false, kProductionChanged},
        {"the reference file touched during the waits", {},
         [&](OfficialSubmission& t) { fs::last_write_time(t.anchorImage, modified + std::chrono::seconds(5)); },
         false, kAnchorChanged},
        {"the quote expired during the waits", {},
         [](OfficialSubmission& t) { t.now = t.prepared.quote(t.token)->quote.officialRecipe->expiresAt; }, false,
         "recipe_pin: The official quote expired. Prepare a fresh quote and review its seams again."},
        // Last: a document set again is a new document generation, which the evidence names.
        {"the document gone during the waits", {},
         [](OfficialSubmission& t) { t.project().setDocumentURL(std::nullopt); }, false, kProductionChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        official.toolchain = &engine;
        official.account = &account;
        now = Clock::now();
        fs::last_write_time(anchorImage, modified);
        if (c.arrange) c.arrange(*this);
        const std::exception_ptr scopeAnswer =
            c.scopeRefuses ? std::make_exception_ptr(AIToolError(Tool::scopeChangedText)) : std::exception_ptr{};
        EXPECT_EQ(refusal(submitNow([&] { if (c.duringScope) c.duringScope(*this); }, scopeAnswer)), c.expected);
        EXPECT_EQ(confirmationsAsked, c.confirmations);
        expectNothingLeft();
        // Each row starts from the project as quoted.
        VideoEditProject& p = registry.primary();
        testing::startQuietly(p, [&](TimelineState& s) {
            s = bench.timeline;
            s.production = StoredFilmProduction::of(bench.plan);
        });
        p.setDocumentURL(bench.tmp / "Projects/film.orvik");
    }
}

// The approval arguments are read after the waits; a malformed one refuses with its reader's
// words and leaves nothing.
TEST_F(OfficialSubmission, MalformedApprovalArgumentsRefuseWithTheirReadersWords) {
    const std::vector<std::pair<std::string, JSONValue>> cases = {
        {"approval_scope", JSONValue("forever")},
        {"user_requested_overrides", JSONValue("maybe")},
    };
    const std::vector<std::string> expected = {"approval_scope must be one of: once, project.",
                                               "user_requested_overrides must be true or false."};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        JSONValue::Object saved = arguments;
        arguments[cases[i].first] = cases[i].second;
        EXPECT_EQ(refusal(submitNow()), expected[i]);
        EXPECT_EQ(confirmationsAsked, 1);
        expectNothingLeft();
        arguments = saved;
    }
}

// The quoted price: not a number or below zero is refused; zero and negative zero pass.
TEST_F(OfficialSubmission, ThePriceMustBeAFiniteNumberNotBelowZero) {
    struct Case {
        std::string name;
        double credits;
        bool starts;
    };
    const std::vector<Case> cases = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
        {"infinite", std::numeric_limits<double>::infinity(), false},
        {"negative", -1, false},
        {"zero", 0, true},
        {"negative zero", -0.0, true},
    };
    int started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        token = storeQuote(c.credits);
        arguments["quote_token"] = token;
        if (c.starts) {
            key = "price-" + std::to_string(started);
            const Tool::Outcome outcome = submitNow();
            EXPECT_EQ(statusOf(outcome), "started");
            EXPECT_EQ(*payload(outcome)["credits"], JSONValue(c.credits));
            ++started;
        } else {
            EXPECT_EQ(refusal(submitNow()), "Pellam returned an invalid price; nothing was started.");
            EXPECT_FALSE(boundKey());
            EXPECT_FALSE(fs::exists(receiptFile()));
        }
        EXPECT_NEAR(spentToday(), 0, 1e-9);
        for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    }
    EXPECT_EQ(started, 2);
}

// The daily budget: a price exactly at what is left passes; one above it is the budget block,
// an answer, with nothing reserved.
TEST_F(OfficialSubmission, TheDailyBudgetBlocksAPriceAboveWhatIsLeft) {
    spend.setDailyLimit(10);
    spend.record(4.0001, Clock::now());
    const double before = spentToday();
    token = storeQuote(6.01);
    arguments["quote_token"] = token;
    const Tool::Outcome blocked = submitNow();
    ASSERT_EQ(statusOf(blocked), "blocked");
    EXPECT_EQ(*payload(blocked).stringMember("code"), "daily_budget_exceeded");
    EXPECT_EQ(*payload(blocked)["credits_needed"], JSONValue(6.01));
    EXPECT_EQ(spentToday(), before) << "nothing reserved";
    EXPECT_FALSE(boundKey());
    EXPECT_FALSE(fs::exists(receiptFile()));

    token = storeQuote(6.0003);
    arguments["quote_token"] = token;
    const Tool::Outcome started = submitNow();
    EXPECT_EQ(statusOf(started), "started") << "at the limit, within the store's tolerance";
    EXPECT_NEAR(spentToday(), 10.0004, 1e-9);
}

// Ask mode asks for every submission, deviations or not, and only the user's token answers it;
// full access starts within the budget. The AI's override flag never stands in for the user.
TEST_F(OfficialSubmission, AskModeAsksEverySubmissionAndOnlyTheUsersTokenAnswers) {
    access.setMode(AIAccessMode::ask);

    // No deviations: still a question, with the official next step, nothing reserved.
    const Tool::Outcome asked = submitNow();
    ASSERT_EQ(statusOf(asked), "needs_confirmation");
    const JSONValue question = payload(asked);
    EXPECT_EQ(*question.stringMember("question"), questionText("once"));
    EXPECT_EQ(*question.stringMember("approval_scope"), "once");
    EXPECT_EQ(*question.stringMember("next_step"), std::string(PellamPaidApproval::askNextStep));
    expectNothingLeft();

    // The AI's own override flag, with or without a project scope: asked again, nothing recorded.
    for (const char* scope : {"once", "project"}) {
        SCOPED_TRACE(scope);
        arguments["user_requested_overrides"] = true;
        arguments["approval_scope"] = scope;
        const Tool::Outcome overridden = submitNow();
        ASSERT_EQ(statusOf(overridden), "needs_confirmation");
        EXPECT_EQ(*payload(overridden).stringMember("note"), std::string(PellamPaidApproval::overridesNote));
        EXPECT_EQ(*payload(overridden).stringMember("question"), questionText(scope));
        EXPECT_FALSE(access.approvedValue(projectKey(), approvalKey()).has_value()) << "no approval recorded";
        expectNothingLeft();
    }

    // The token of the "once" question redeemed under another scope is refused and asked again.
    arguments.erase("user_requested_overrides");
    arguments["approval_scope"] = "project";
    arguments["confirm_token"] = *question.stringMember("confirm_token");
    const Tool::Outcome otherScope = submitNow();
    ASSERT_EQ(statusOf(otherScope), "needs_confirmation");
    EXPECT_TRUE(payload(otherScope).stringMember("confirm_token_refused"));
    expectNothingLeft();

    // The user's token with its own scope starts the submission.
    arguments["approval_scope"] = "once";
    const Tool::Outcome started = submitNow();
    EXPECT_EQ(statusOf(started), "started");
    EXPECT_EQ(boundKey(), kKey);
    EXPECT_FALSE(access.approvedValue(projectKey(), approvalKey()).has_value()) << "a task approval is not kept";
}

TEST_F(OfficialSubmission, AProjectApprovalTheUserGaveCoversTheSameRequestAndPrice) {
    access.setMode(AIAccessMode::ask);
    plan.deviations = {"Duration 8 s exceeds the draft setting of 5 s."};
    arguments["approval_scope"] = "project";
    const Tool::Outcome asked = submitNow();
    ASSERT_EQ(statusOf(asked), "needs_confirmation");
    EXPECT_EQ(*payload(asked).stringMember("question"), questionText("project", plan.deviations[0]))
        << "the deviations are the reasons";
    arguments["confirm_token"] = *payload(asked).stringMember("confirm_token");
    ASSERT_EQ(statusOf(submitNow()), "started");
    EXPECT_EQ(access.approvedValue(projectKey(), approvalKey()), std::optional<double>(6));

    // The same request and price again, under a new key and a quote of its own: no question.
    for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    key = "b7e2c0d4-1f3a-4e5b-8c6d-9a0b1c2d3e4f";
    token = storeQuote();
    arguments["quote_token"] = token;
    arguments.erase("confirm_token");
    EXPECT_EQ(statusOf(submitNow()), "started");

    // Another price is another request to approve: asked again.
    for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    plan.deviations.clear();
    key = "c8f3d1e5-2a4b-4f6c-9d7e-0b1c2d3e4f5a";
    token = storeQuote(7);
    arguments["quote_token"] = token;
    EXPECT_EQ(statusOf(submitNow()), "needs_confirmation");
}

TEST_F(OfficialSubmission, FullAccessStartsWithoutAQuestionAndRecordsNoApproval) {
    plan.deviations = {"Duration 8 s exceeds the draft setting of 5 s."};
    arguments["user_requested_overrides"] = true;
    arguments["approval_scope"] = "project";
    const Tool::Outcome started = submitNow();
    ASSERT_EQ(statusOf(started), "started");
    EXPECT_EQ(confirmationsAsked, 1);
    EXPECT_FALSE(access.approvedValue(projectKey(), approvalKey()).has_value()) << "no approval recorded";
    // Ask mode again: the same request still asks, because nothing was approved for it.
    access.setMode(AIAccessMode::ask);
    for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    key = "d9a4e2f6-3b5c-4a7d-8e8f-1c2d3e4f5a6b";
    token = storeQuote();
    arguments["quote_token"] = token;
    EXPECT_EQ(statusOf(submitNow()), "needs_confirmation");
}

// The quote starts one operation: another key is refused at the binding, and the reservation
// made just before goes back.
TEST_F(OfficialSubmission, AQuoteBoundToAnotherKeyIsRefusedAndTheReservationGoesBack) {
    prepared.markSubmitted(token, "another-operation");
    EXPECT_EQ(refusal(submitNow()), kBoundElsewhere);
    EXPECT_NEAR(spentToday(), 0, 1e-9) << "the reservation went back";
    EXPECT_EQ(boundKey(), "another-operation");
    EXPECT_FALSE(fs::exists(receiptFile()));
    EXPECT_TRUE(jobs.runningJobs().empty());
}

// A key that already has a receipt is refused by the store after the binding: the reservation
// goes back, the new quote stays bound to the key, and a retry passes the binding again.
TEST_F(OfficialSubmission, AnExistingReceiptGivesTheReservationBackAndTheQuoteStaysBound) {
    ASSERT_EQ(statusOf(submitNow()), "started");
    for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    // The run goes on writing its own evidence; the reservation's moment is the first call's.
    const double firstDay = PellamOfficialReceipt::decodeData(fileText(receiptFile())).reservedDay;
    const double before = spentToday();

    token = storeQuote();
    arguments["quote_token"] = token;
    const std::string exists = PellamOfficialReceiptError::description(PellamOfficialReceiptError::Case::alreadyExists);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(refusal(submitNow()), exists);
        EXPECT_NEAR(spentToday(), before, 1e-9) << "the reservation went back";
        EXPECT_EQ(boundKey(), kKey) << "the quote stays bound to this key";
        EXPECT_EQ(PellamOfficialReceipt::decodeData(fileText(receiptFile())).reservedDay, firstDay)
            << "the first operation's receipt is not written over";
    }
}

// A project that is no longer open once the receipt is written gets no run: the receipt records
// that nothing was sent, so a repeat of the key answers that, and the reservation goes back.
TEST_F(OfficialSubmission, AProjectNoLongerOpenAfterTheReceiptRecordsThatNothingWasSent) {
    std::unique_ptr<VideoEditProject> unlisted = testing::quietProject();
    testing::startQuietly(*unlisted, [&](TimelineState& s) {
        s = bench.timeline;
        s.production = StoredFilmProduction::of(bench.plan);
    });
    unlisted->setDocumentURL(bench.tmp / "Projects/film.orvik");
    target = unlisted.get();
    // Quoted on that project, so every check before the receipt passes.
    const Capture::Capture c = Capture::capture(*unlisted);
    authority = Capture::checkOfficialRequest(shots.at(1).film, shots.at(1).render, c.evaluation, c.generation,
                                              plan.catalog, bench.readable, plan.sources);
    identity = Tool::requestIdentity(request, plan.sources, authority, plan.folder, plan.stem, plan.argumentsDigest);
    token = storeQuote();
    arguments["quote_token"] = token;
    EXPECT_EQ(refusal(submitNow()), std::string(PellamOfficialOperation::closedBeforeText));
    EXPECT_NEAR(spentToday(), 0, 1e-9) << "the reservation went back";
    EXPECT_EQ(boundKey(), kKey);
    EXPECT_TRUE(jobs.runningJobs().empty());
    const PellamOfficialReceipt stored = PellamOfficialReceipt::decodeData(fileText(receiptFile()));
    EXPECT_EQ(stored.submissionRejection, std::optional<std::string>("local_not_sent"));
    EXPECT_FALSE(stored.jobID);
    testing::pumpUntil([&] { return unlisted->pendingWork() == 0; });
}

// A started submission: the answer, the reservation, the run's job and task, and the receipt
// written before the run could post, judged with jq.
TEST_F(OfficialSubmission, AStartedSubmissionAnswersWithItsJobAndLeavesItsReceipt) {
    ORVIK_REQUIRE_TOOL("jq");
    const Tool::Outcome outcome = submitNow();
    ASSERT_EQ(statusOf(outcome), "started");
    const JSONValue answer = payload(outcome);
    const std::string jobID = *answer.stringMember("job_id");
    EXPECT_EQ(jobID.rfind("generate-", 0), 0u) << jobID;
    ASSERT_TRUE(jobs.job(jobID));
    PellamJobRequest submitted = request;
    submitted.idempotencyKey = kKey;
    EXPECT_EQ(answer, JSONValue::object({
                          {"status", "started"},
                          {"job_id", jobID},
                          {"model_id", "pellam-film-1"},
                          {"kind", "image_to_video"},
                          {"idempotency_key", kKey},
                          {"credits", 6.0},
                          {"params", JSONValue(request.params)},
                          {"official_recipe",
                           JSONValue::object({{"preflight_reviewed", true}, {"output_reviewed", false}})},
                          {"billing_note", PellamPaidApproval::billingNote},
                          {"next_step", Tool::submittedNextStep},
                      }));
    EXPECT_NEAR(spentToday(), 6, 1e-9) << "the run holds the reservation";
    EXPECT_EQ(boundKey(), kKey);

    // The run's task in the list: the stem as title, the video label, the price and the uploads.
    bool listed = false;
    for (const auto& status : activity.runs())
        if (status->aiJobID() == jobID) {
            listed = true;
            EXPECT_EQ(status->title(), "shot-2");
            EXPECT_EQ(status->kindLabel(), "Video");
            EXPECT_EQ(status->credits(), std::optional<double>(6.0));
            EXPECT_TRUE(status->uploads());
            EXPECT_EQ(status->mediaKind(), CloudTaskMediaKind::video);
            EXPECT_EQ(status->modelTitle(), "Pellam Film");
        }
    EXPECT_TRUE(listed);

    // The receipt on disk as the answer came: its name binds account and key; jq reads every
    // identity field, no evidence yet, and the reserved day as seconds since 2001-01-01 UTC.
    ASSERT_TRUE(receiptBytes);
    const auto named = mediatest::runTool(
        {"/bin/sh", "-c", "printf '%s' \"$1\" | sha256sum", "sh", "6:acct-7" + std::string(kKey)});
    EXPECT_EQ(receiptFile().filename().string(), named.out.substr(0, 64) + ".json");
    const fs::path copy = data / "receipt.json";
    std::ofstream(copy, std::ios::binary) << *receiptBytes;
    const std::int64_t unixNow =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    const std::string renderDigest = PellamOfficialPrepared::digest(submitted.jsonValue());
    const std::string folderURL = "file://" + plan.folder.lexically_normal().string();
    const std::string filter =
        "(keys == [\"accountID\",\"argumentsDigest\",\"folder\",\"idempotencyKey\",\"kind\",\"localSettlementObserved\","
        "\"modelID\",\"modelTitle\",\"params\",\"projectPath\",\"renderDigest\",\"reservedCredits\",\"reservedDay\","
        "\"stem\",\"submitted\",\"version\"]) and .version == 1 and .submitted == true and "
        ".localSettlementObserved == false and .accountID == \"acct-7\" and .idempotencyKey == $key and "
        ".projectPath == $project and .argumentsDigest == $args and .renderDigest == $render and "
        ".kind == \"image_to_video\" and .modelID == \"pellam-film-1\" and .modelTitle == \"Pellam Film\" and "
        ".params == {\"mode\": \"frames\"} and .folder == $folder and .stem == \"shot-2\" and "
        ".reservedCredits == 6 and ((.reservedDay + 978307200 - $now) | fabs) < 120";
    const auto judged = mediatest::runTool({"jq", "-e", "--arg", "key", kKey, "--arg", "project", plan.scope.projectPath,
                                            "--arg", "args", plan.argumentsDigest, "--arg", "render", renderDigest,
                                            "--arg", "folder", folderURL, "--argjson", "now",
                                            std::to_string(unixNow), filter, copy.string()});
    EXPECT_EQ(judged.exitCode, 0) << *receiptBytes;
    EXPECT_EQ(judged.out, "true\n");
}

// Through the scope confirmation the tool uses, against the service's stand-in: the run posts
// the request stored with the quote, with the pin, the acknowledged seams, the quoted price as
// its ceiling and the call's key, exactly once.
TEST_F(OfficialSubmission, TheRunPostsTheQuotedRequestWithItsFourMembersOnce) {
    const Tool::Outcome outcome = submitNow({}, nullptr, true);
    ASSERT_EQ(statusOf(outcome), "started");
    const auto job = jobs.job(*payload(outcome).stringMember("job_id"));
    ASSERT_TRUE(job);
    pumpUntilEnded(job);
    const std::vector<JSONValue> sent = posts();
    ASSERT_EQ(sent.size(), 1u) << (job->message ? *job->message : "");
    ASSERT_TRUE(sent[0]["json"]);
    const JSONValue& body = *sent[0]["json"];
    EXPECT_EQ(*body.stringMember("recipe_pin"), "pin-1");
    EXPECT_EQ(*body["seam_review"], review.jsonValue());
    EXPECT_EQ(*body["max_credits"], JSONValue(6.0));
    EXPECT_EQ(*body.stringMember("idempotency_key"), kKey);
    EXPECT_EQ(*body["film"], *request.jsonValue()["film"]) << "the film as quoted";

    // The same key and quote again: the binding passes, the receipt refuses, nothing is posted.
    const double spent = spentToday();
    EXPECT_EQ(refusal(submitNow({}, nullptr, true)),
              PellamOfficialReceiptError::description(PellamOfficialReceiptError::Case::alreadyExists));
    EXPECT_NEAR(spentToday(), spent, 1e-9);
    EXPECT_EQ(posts().size(), 1u);
}

}  // namespace
}  // namespace tavlen
