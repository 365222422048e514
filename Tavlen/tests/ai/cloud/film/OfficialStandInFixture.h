#pragma once
// The official path against the service's stand-in: a saved project whose production plan
// authored the shot (a middle shot whose first frame is an extracted anchor PNG, or a one-shot
// film without references), the real job registry, activity list and store of prepared work, and
// an account whose quotes go through the real tool cloud to the stand-in. The account's key and
// id, and a hook that runs while the service answers, are the test's.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/ai/cloud/PellamToolCloud.h"
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRecheck.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/ai/cloud/film/OfficialShotRequest.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "core/film/StoredFilmProduction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen::testing {

namespace officialtest {

using mcpkit::JSONValue;
namespace Tool = PellamOfficialGenerateTool;

// "field: message" of a film error, the text of any other.

// The key of the stand-in, the account id of a verified account, and quotes priced by the real
// tool cloud against the stand-in (whose answers come back through MainThread::post).
class StandInAccount : public PellamAccount {
public:
    explicit StandInAccount(std::function<PellamAPI()> api) : cloud_(options(std::move(api))) {}

    bool hasKey() const override { return true; }
    std::optional<std::string> accountID() const override { return id; }
    void readKey(bool, Answer<std::string> done) override {
        ++keyReads;
        MainThread::post([this, done] {
            if (duringKeyRead) std::exchange(duringKeyRead, nullptr)();
            done(key);
        });
    }
    void quote(const PellamJobRequest& request, const std::string& given, Answer<PellamQuote> done) override {
        ++quotes;
        cloud_.quote(request, given, [this, done](std::variant<PellamQuote, Failure> answer) {
            if (duringQuote) std::exchange(duringQuote, nullptr)();
            if (auto* priced = std::get_if<PellamQuote>(&answer); priced && alterQuote) alterQuote(*priced);
            done(std::move(answer));
        });
    }
    void models(const std::string&, Answer<PellamCatalog> done) override {
        MainThread::post([done] { done(Failure{"The catalogue is not part of these tests."}); });
    }
    std::optional<std::string> rechargeURL() const override { return std::nullopt; }

    std::string key = cloudtest::kStandInKey;
    std::optional<std::string> id = std::string("acct-standin");
    // Each runs once, on the main thread: while the service's price is on its way back, and
    // while a key read is.
    std::function<void()> duringQuote;
    std::function<void()> duringKeyRead;
    // Changes a price the service gave before the caller sees it.
    std::function<void(PellamQuote&)> alterQuote;
    int keyReads = 0;
    int quotes = 0;

private:
    static PellamToolCloud::Options options(std::function<PellamAPI()> api) {
        PellamToolCloud::Options options;
        options.api = std::move(api);
        options.poster = [](std::function<void()> work) { MainThread::post(std::move(work)); };
        return options;
    }
    PellamToolCloud cloud_;
};


}  // namespace officialtest

namespace Tool = PellamOfficialGenerateTool;

class OfficialStandIn : public cloudtest::StandInSuite {
public:  // the case tables change the fixture through a reference to it
    using JSONValue = mcpkit::JSONValue;
    struct Shot {
        std::size_t index = 0;
        bool anchored = false;  // its first frame is an extracted PNG, prepared as its reference
    };

    void SetUp() override {
        app();
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        parts.access.setMode(AIAccessMode::full);
        runServices.jobs = &jobs;
        runServices.activity = &activity;
        runServices.post = [](std::function<void()> work) { MainThread::post(std::move(work)); };
        runServices.api = [this] { return api(); };
        services.projects = &registry;
        services.workspace = &parts.workspace;
        services.jobs = &jobs;
        services.access = &parts.access;
        services.confirmations = &parts.confirmations;
        services.grants = &parts.grants;
        services.account = &account;
        services.run = &runServices;
        services.prepared = &prepared;
    }
    void TearDown() override {
        closeProject();
        QCoreApplication::processEvents();
    }

    // The stand-in's client, or one of a service nobody answers.
    PellamAPI api() const {
        PellamAPI client = standInAPI();
        if (unreachable) client.base = "https://127.0.0.1:9/api/orvik/v1";
        return client;
    }

    // A middle shot of three whose first frame is anchored, or the one shot of a film of one.
    void useMiddleShot() { use(anchoredStory(), {1, true}); }
    void useOneShot() { use(filmplan::story(1), {0, false}); }

    void use(filmplan::Story story, Shot chosen) {
        closeProject();
        shot = chosen;
        bench = std::make_unique<boundplan::Bench>(std::move(story));
        bench->bindAll();
        if (shot.anchored)
            bench->plan.shots[shot.index].anchors = {bench->extractAnchor(
                shot.index, FilmProductionState::Role::first, shot.index - 1, FilmProductionState::SourceEdge::lastUsed)};
        openSaved();
        resetPlan();
    }

    void openSaved() {
        closeProject();
        project = quietProject();
        startQuietly(*project, [&](TimelineState& s) {
            s = bench->timeline;
            s.production = StoredFilmProduction::of(bench->plan);
        });
        project->setDocumentURL(bench->tmp / "Projects/film.orvik");
        registry.add(project.get());
    }
    void closeProject() {
        if (!project) return;
        pumpUntil([&] { return project->pendingWork() == 0; });
        registry.remove(project.get());
        project.reset();
    }

    // The plan and request of the chosen shot, with the scope of the project as it is now.
    void resetPlan() {
        const auto shots = bench->shots();
        const auto& graphShot = shots.at(shot.index);
        request = officialshot::requestOf(graphShot, "7c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
        plan = {};
        plan.generation.kind = *PellamGenerationKinds::fromWire(request.kind);
        plan.generation.prompt = request.prompt.value_or("");
        plan.generation.params = request.params;
        plan.model = *PellamModel::decode(JSONValue::decode(
            R"({"id":"pellam-film-1","kind":")" + request.kind + R"(","title":"Pellam Film"})"));
        plan.references.mode = "frames";
        if (shot.anchored) {
            PellamReference first = officialshot::firstFrameReference(anchorImage());
            first.contentType = "image/png";
            plan.references.files = {first};
        }
        plan.sources = Tool::sourcesJSON(plan.references.files);
        plan.catalog = officialshot::filmCatalog();
        plan.key = cloudtest::kStandInKey;
        plan.scope = Tool::scope(services, *project, plan.key);
        plan.folder = bench->tmp / "Generated";
        plan.stem = "shot-" + std::to_string(shot.index + 1);
        plan.argumentsDigest = std::string(64, 'a');
    }
    std::filesystem::path anchorImage() const {
        const auto& anchor = bench->plan.shots.at(shot.index).anchors.at(0);
        return *(*boundplan::Bench::preparedSource(anchor)["file"]).stringMember("path");
    }
    // Saves the plan again with its revision raised, as a new authoring round does.
    void saveNewPlanRevision() {
        FilmProductionState revised = bench->plan;
        revised.revision += 1;
        project->mutate([revised](TimelineState& s) { s.production = StoredFilmProduction::of(revised); }, false);
    }

    AIFilmProductionCapture::ReadAccess readAccess() const {
        return {parts.workspace, parts.access, context};
    }
    // The production re-check the tool runs before a quote, with the real scope confirmation.
    std::optional<Tool::Rechecked> recheck() {
        std::optional<Tool::RecheckOutcome> outcome;
        QPointer<VideoEditProject> guarded(project.get());
        Tool::recheckProduction(
            plan, request, *project, readAccess(),
            [this, guarded](std::function<void(std::exception_ptr)> answer) {
                Tool::confirmScope(services, plan.scope, guarded, plan.key, std::move(answer));
            },
            nullptr, [&](Tool::RecheckOutcome given) { outcome = std::move(given); });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }, 30));
        if (!outcome) return std::nullopt;
        if (auto* failure = std::get_if<std::exception_ptr>(&*outcome)) {
            ADD_FAILURE() << "the re-check refused: " << officialshot::describe(*failure);
            return std::nullopt;
        }
        return std::get<Tool::Rechecked>(*outcome);
    }

    // One quote after the re-check, waited for; answered exactly once.
    Tool::Outcome quote() {
        const std::optional<Tool::Rechecked> checked = recheck();
        if (!checked) return std::make_exception_ptr(std::runtime_error("<no re-check>"));
        if (beforeQuote) std::exchange(beforeQuote, nullptr)();
        std::optional<Tool::Outcome> outcome;
        int answers = 0;
        Tool::quote(services, plan, request, checked->identity, checked->authority, project.get(), context,
                    [&](Tool::Outcome given) {
                        ++answers;
                        outcome = std::move(given);
                    });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }, 30));
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1) << "the answer comes once";
        lastIdentity = checked->identity;
        return outcome.value_or(Tool::Outcome(std::make_exception_ptr(std::runtime_error("<no answer>"))));
    }
    static std::string refusal(const Tool::Outcome& outcome) {
        if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) return officialshot::describe(*failure);
        return "";
    }
    static JSONValue payload(const Tool::Outcome& outcome) {
        if (const auto* result = std::get_if<AIToolResult>(&outcome)) return result->payload;
        return JSONValue();
    }

    static filmplan::Story anchoredStory() {
        filmplan::Story story = filmplan::story(3);
        story.renders[1] = boundplan::frameRender(1, true, false);
        return story;
    }

    TempFolder data;
    ScopedEnv dataHome{"XDG_DATA_HOME", (data / "data").string()};
    ScopedEnv cacheHome{"XDG_CACHE_HOME", (data / "cache").string()};
    AIWorkspaceParts parts;
    OpenProjects registry;
    PellamGenerationActivity activity;
    PellamOfficialPrepared prepared;
    bool unreachable = false;
    officialtest::StandInAccount account{[this] { return api(); }};
    PellamGenerationServices runServices;
    PellamOfficialServices services;
    AICallContext context{std::string("session-1"), "AI", std::string("p2"), std::string("p2")};

    Shot shot;
    std::unique_ptr<boundplan::Bench> bench;
    std::unique_ptr<VideoEditProject> project;
    Tool::Plan plan;
    PellamJobRequest request;
    JSONValue lastIdentity;
    // Runs once between the re-check and the quote.
    std::function<void()> beforeQuote;
    // Last: the jobs keep their preparations, which use the services above until they end.
    AIJobs jobs;
};

}  // namespace tavlen::testing
