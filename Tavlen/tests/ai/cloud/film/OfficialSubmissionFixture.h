#pragma once
// The fixture of the official submission's tests: a saved project whose production plan authored
// shot 2 of 3 (its first frame an anchor PNG), the shot's plan, request, evidence and identity, a
// quote of it in a store of the test's own, the official services on the run stand-in's parts,
// an account with the stand-in's key, and a call that waits for the one answer.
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
#include "Tavlen/tests/ai/cloud/film/OfficialShotRequest.h"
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

namespace tavlen::submissiontest {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
namespace Capture = AIFilmProductionCapture;
using mcpkit::JSONValue;
using Clock = std::chrono::system_clock;

inline constexpr const char* kProductionChanged =
    "production: Production plan, actual source, anchors or sound changed; obtain and review a new quote before "
    "submission.";
inline constexpr const char* kAnchorChanged =
    "production.anchors.source_frame: The source or extracted PNG changed or is no longer a nonempty regular file; "
    "extract and prepare a fresh anchor.";
inline constexpr const char* kBoundElsewhere =
    "This quote already started another operation. Query its original job; a new paid operation needs a new quote "
    "and review.";
inline constexpr const char* kKey = "3f6c1a52-0d7e-4b8a-9c21-5e4f7a6b8c90";



inline std::string fileText(const fs::path& file) {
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
        anchorImage = testing::officialshot::anchorSecondShot(bench);
        shots = bench.shots();
        request = testing::officialshot::requestOf(shots.at(1), "0c9d8e7f-6a5b-4c3d-2e1f-0a9b8c7d6e5f");
        plan.generation.kind = PellamGenerationKind::imageToVideo;
        plan.generation.prompt = request.prompt.value_or("");
        plan.generation.params = request.params;
        plan.model = *PellamModel::decode(
            JSONValue::decode(R"({"id":"pellam-film-1","kind":"image_to_video","title":"Pellam Film"})"));
        plan.references.mode = "frames";
        plan.references.files = {testing::officialshot::firstFrameReference(anchorImage)};
        plan.catalog = testing::officialshot::filmCatalog();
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

        official = officialServices();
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
        if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) return *failure ? testing::officialshot::describe(*failure) : "?";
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
    // The next submission: under a new key with a quote of its own, once the last run has ended.
    void nextSubmission(const std::string& nextKey) {
        for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
        key = nextKey;
        token = storeQuote();
        arguments["quote_token"] = token;
    }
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
    // Removed when the case ends, after the fixture's bases: their jobs may still write a receipt
    // while they go, which would otherwise make the removed folder again.
    fs::path data = testing::caseFolder("orvik-project");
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

}  // namespace tavlen::submissiontest
