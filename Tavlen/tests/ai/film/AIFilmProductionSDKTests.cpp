// The film production plan through the official MCP SDK client and a real orvik-mcp, against a
// bridge wired as the application wires it. The client script (production.mjs) is the agent;
// this side builds the project, plays the user when the script asks for an edit, and judges
// with jq and cmp that a plan which no longer reads is saved back unchanged.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/AIBridgeHomeTest.h"

#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tests/ai/film/AIFilmAuthoringFixture.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "core/film/StoredFilmProduction.h"
#include "model/project/VideoEditProjectIO.h"
#include "platform/net/HttpsClient.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using filmauthoring::Project;
using filmauthoring::with;
using mcpkit::JSONValue;

// The agent's three-shot plan, each shot bound to its clip by the short id get_timeline shows.
JSONValue sdkPlan() {
    // Rendered by a model of the stand-in's catalogue.
    filmplan::Story story = filmplan::story(3);
    for (JSONValue& render : story.renders) render = with(render, "model", "seedance-2-pro");
    std::vector<JSONValue> shots = filmauthoring::shotObjects(story);
    const char* clips[] = {Project::first, Project::second, Project::third};
    for (std::size_t i = 0; i < 3; ++i) shots[i] = with(shots[i], "clip_id", Project::shortID(clips[i]));
    return filmauthoring::plan("A pilot opens the hatch, turns the valve and looks out.", shots);
}

void sdkPump(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) tavlen::testing::turnEvents(5);
}

int sdkShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AIFilmProductionSDK : public testing::AIBridgeHomeTest {
protected:
    void SetUp() override {
        testing::eventLoop();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("jq");
        ORVIK_REQUIRE_TOOL("cmp");
        ORVIK_REQUIRE_JUDGE(cloudtest::PellamStandIn::toolsAvailable(), "python3 and openssl");
        makeHome("orvik-fp");
        work = root / "work";
        fs::create_directories(work);
        std::string error;
        standIn = cloudtest::PellamStandIn::start(root / "standin", cloudtest::kStandInKey, &error);
        ASSERT_TRUE(standIn) << error;
        loadCatalogue();
        startBridge();
        // The scratch project's clip and freeze need the video engine's lookup to have ended.
        MediaToolchain::shared().resolveIfNeeded();
        QElapsedTimer clock;
        clock.start();
        while (MediaToolchain::shared().isResolving() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void TearDown() override {
        // The queue is the application's: whatever happened, its workers are let go.
        if (held && !releasedOnce) release.set_value();
        PellamCatalogCache::shared().invalidate();
        AIBridgeHomeTest::TearDown();
        standIn.reset();
    }

    // New renders are checked against the catalogue the application holds: the stand-in's.
    void loadCatalogue() {
        PellamAPI api;
        platform::net::HttpsClient::Options options;
        options.caFile = standIn->caFile();
        api.session = std::make_shared<platform::net::HttpsClient>(std::move(options));
        api.base = standIn->baseURL();
        api.version = "1.2.3";
        PellamCatalogCache& cache = PellamCatalogCache::shared();
        cache.invalidate();
        bool loaded = false;
        cache.catalog(api, cloudtest::kStandInKey, cache.now(), [&](const PellamCatalogCache::Result& result) {
            EXPECT_TRUE(result.catalog) << "the stand-in's catalogue did not load";
            loaded = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!loaded && clock.elapsed() < 30000) tavlen::testing::turnEvents(10);
        ASSERT_TRUE(loaded);
    }

    // The open project of that file, which the agent opened in the background.
    VideoEditProject* opened(const std::string& name) {
        for (VideoEditProject* p : registry.allProjects())
            if (p->documentURL() && p->documentURL()->filename() == name) return p;
        return nullptr;
    }

    // What the script asks of the user; false when the request is unknown.
    bool answer(const std::string& request) {
        VideoEditProject* film = opened("Film.orvik");
        if (request == "move" && film) {
            // A drag of the last bound clip half a second to the right.
            TimelineState state = film->state();
            auto clips = state.mainClips.get();
            for (EditClip& c : clips)
                if (c.id == Project::id(Project::third)) c.timelineStart += 0.5;
            state.mainClips = clips;
            film->commit(std::move(state));
            return true;
        }
        if (request == "trim" && film) {
            // The first bound clip loses its last quarter second.
            TimelineState state = film->state();
            auto clips = state.mainClips.get();
            for (EditClip& c : clips)
                if (c.id == Project::id(Project::first)) c.sourceDuration = 0.75;
            state.mainClips = clips;
            film->commit(std::move(state));
            return true;
        }
        if (request == "hold-analysis") {
            // Both workers of the analysis queue wait until the edit below is made.
            for (int i = 0; i < 2; ++i)
                MediaRead::analysis().add([released = released] { released.wait(); });
            held = true;
            return true;
        }
        if (request == "edit-during-validation" && film) {
            // The call has a moment to arrive and be captured, then the user edits and the
            // validation may go on.
            sdkPump(1500);
            film->mutate([](TimelineState& s) { s.masterVolume = 0.8; }, false);
            if (held && !releasedOnce) release.set_value();
            releasedOnce = true;
            return true;
        }
        if (request == "end-round" && film) {
            AIRound* round = bridge->activity().rounds->find(registry.shortID(*film));
            if (round) round->idleTimeout();
            return true;
        }
        if (request == "touch-damaged") {
            VideoEditProject* p = opened("Damaged.orvik");
            if (!p) return false;
            p->mutate([](TimelineState& s) { s.masterVolume = 0.6; }, false);
            return true;
        }
        if (request == "check-damaged") {
            const fs::path saved = work / "Damaged.orvik";
            const fs::path a = work / "damaged-before.production", b = work / "damaged-after.production";
            damagedKept = sdkShell("jq -c '.timeline.production' '" + damagedOriginal.string() + "' > '" + a.string() +
                                   "' && jq -c '.timeline.production' '" + saved.string() + "' > '" + b.string() +
                                   "' && cmp -s '" + a.string() + "' '" + b.string() + "'") == 0;
            damagedSaved = VideoEditProjectIO::load(saved).timeline.masterVolume == 0.6;
            return true;
        }
        return false;
    }

    // Runs the script while the main thread serves the bridge and answers its requests.
    std::pair<int, std::string> runScript(const std::string& command) {
        auto run = std::async(std::launch::async, [&] {
            std::string out;
            FILE* pipe = ::popen(("timeout 600 " + command).c_str(), "r");
            if (!pipe) return std::make_pair(-1, out);
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            return std::make_pair(::pclose(pipe), out);
        });
        while (run.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (const auto& entry : fs::directory_iterator(work)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("REQUEST-", 0) != 0) continue;
                const std::string request = name.substr(8);
                fs::remove(entry.path());
                if (!answer(request)) unknown.push_back(request);
                std::ofstream(work / ("DONE-" + request)) << "";
            }
        }
        return run.get();
    }

    std::unique_ptr<cloudtest::PellamStandIn> standIn;
    fs::path work, damagedOriginal;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> unknown;
    bool damagedKept = false, damagedSaved = false;
    bool held = false, releasedOnce = false;
};

TEST_F(AIFilmProductionSDK, AnAgentAuthorsReviewsAndLosesNothing) {
    const fs::path client = fs::path(ORVIK_SOURCE_DIR) / "mcp-helper/tests/client";
    ORVIK_REQUIRE_JUDGE(fs::exists(client / "node_modules/@modelcontextprotocol/sdk"),
                        "the MCP SDK client (scripts/install-deps)");
    ORVIK_REQUIRE_TOOL("node");
    const Project project;
    VideoEditProjectIO::save(project.timeline, work / "Film.orvik", {}, {});

    // The same clips in a second file whose stored plan lost its story.
    nlohmann::ordered_json damaged = nlohmann::ordered_json::parse(R"({"revision": 4, "shots": [], "soundCues": []})");
    TimelineState broken = project.timeline;
    broken.production = StoredFilmProduction::fromJson(damaged);
    VideoEditProjectIO::save(broken, work / "Damaged.orvik", {}, {});
    damagedOriginal = work / "damaged-original.orvik";
    fs::copy_file(work / "Damaged.orvik", damagedOriginal);
    const fs::path plan = work / "plan.json";
    std::ofstream(plan) << sdkPlan().encodedString();

    const std::string command = "node '" + (client / "production.mjs").string() + "' '" + ORVIK_BINARY_DIR +
                                "/orvik-mcp' '" + work.string() + "' '" + plan.string() + "' '" +
                                (work / "Film.orvik").string() + "' '" + (work / "Damaged.orvik").string() + "' 2>&1";
    const auto [status, output] = runScript(command);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("production: all checks passed"), std::string::npos) << output;
    EXPECT_TRUE(unknown.empty()) << unknown.front();
    EXPECT_TRUE(damagedKept) << "the damaged plan was not written back unchanged";
    EXPECT_TRUE(damagedSaved) << "the save did not happen";
}

}  // namespace
}  // namespace tavlen
