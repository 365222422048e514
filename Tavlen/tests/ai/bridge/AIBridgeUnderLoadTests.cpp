// The bridge with its router and project or job tools behind the real socket, driven by real
// orvik-mcp helpers (or a bare socket client): busy answers under load, projects of ended
// sessions, requests over the line limit, and ended jobs.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/bridge/AIBridgeServer.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/project/AIJobTools.h"
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/project/AIProjectTools.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "mcp-helper/tests/HelperProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using orvikmcp::testing::HelperProcess;
using Clock = std::chrono::steady_clock;

// Runs the main thread's events until every future is ready.
template <class T>
void pumpAll(std::vector<std::future<T>>& futures) {
    const auto limit = Clock::now() + std::chrono::minutes(3);
    auto ready = [&] {
        return std::all_of(futures.begin(), futures.end(), [](std::future<T>& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    while (!ready() && Clock::now() < limit) tavlen::testing::turnEvents(5);
    ASSERT_TRUE(ready()) << "the helpers did not finish";
}

// A text member of a tool's JSON answer, copied out of it; nothing for a worded refusal.
std::optional<std::string> payloadText(const JSONValue& answer, const std::string& name) {
    try {
        const JSONValue payload = JSONValue::decode(orvikmcp::testing::resultText(answer));
        if (const std::string* text = payload.stringMember(name)) return *text;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The project tools behind a bridge that serves one tool call at once, so that concurrent
// helpers are answered busy often; the clock of the ownership record is the test's.
class AIBridgeUnderLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::eventLoop();
        if (const char* home = std::getenv("HOME")) savedHome = home;
        folder = fs::temp_directory_path() / ("orvik-ai-load-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        ::setenv("HOME", (folder / "home").c_str(), 1);
        sessions.setClock([this] { return now; });
        router.setClock([this] { return now; });
        tools.install(router);
        registry.setAIRelease([this](const VideoEditProject& project) { sessions.release(project); });
    }
    void TearDown() override {
        if (server) server->stop();
        registry.setAIRelease({});
        if (savedHome) ::setenv("HOME", savedHome->c_str(), 1);
        fs::remove_all(folder);
    }

    void startServer(std::size_t maximumCalls, std::size_t maximumLineBytes = mcpkit::MCPBridge::maximumLineBytes) {
        AIBridgeServer::Options options;
        options.socketPath = testing::temporarySocketPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        options.maximumConnections = maximumCalls;
        options.maximumLineBytes = maximumLineBytes;
        options.watchdogStuckSeconds = [] { return std::optional<double>(0); };
        server = std::make_unique<AIBridgeServer>(
            [this](const mcpkit::MCPBridge::Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
                router.handleToolCall(request, std::move(onStart), std::move(reply));
            },
            options);
        server->start();
        ASSERT_TRUE(server->socketPath());
    }

    std::map<std::string, std::string> helperSettings() const {
        return {{"TAVLEN_MCP_SOCKET", *server->socketPath()},
                {"TAVLEN_MCP_NO_LAUNCH", "1"},
                {"TAVLEN_MCP_PROVIDERS", (folder / "providers.json").string()}};
    }

    std::optional<std::string> savedHome;
    fs::path folder;
    Clock::time_point now = Clock::now();
    OpenProjects registry;
    AIToolRouter router;
    AIJobs jobs;
    InMemorySettingsStore store;
    AIAccessStore access{store};
    AIReadGrants grants{{}, "/home/nobody"};
    AIConfirmations confirmations;
    AIWorkspace workspace{grants, access, confirmations};
    AIProjectSessions sessions{registry, router.ownership(), jobs, workspace};
    AIProjectTools tools{registry, jobs, sessions};
    std::unique_ptr<AIBridgeServer> server;
};

// What one helper's session did: the texts of its answers, and the project it made.
struct SessionRun {
    std::vector<std::string> texts;
    std::optional<std::string> project;
    std::optional<std::string> closed;
};

// Helpers that call at once get busy answers from the bridge and send again; none reaches the AI
// client, and no close_project is lost. The projects that ended sessions left open stay open, also
// once those sessions have been quiet for five minutes: a new session is refused, and makes room
// itself by taking a quiet session's project over and closing it.
TEST_F(AIBridgeUnderLoadTest, BusyAnswersAreRetriedAndProjectsOfQuietSessionsStayOpen) {
    startServer(1);
    const fs::path projects = folder / "projects";
    // The user has let the AI use this folder, so no question about writing there stops a session.
    fs::create_directories(projects);
    grants.grant({projects / "Load.orvik"});
    // One session: a new project, a burst of calls at once, then (or not) closing the project.
    auto session = [&](int index, bool closes) {
        SessionRun run;
        HelperProcess helper(helperSettings());
        int id = 0;
        auto answer = [&](const JSONValue& reply) {
            run.texts.push_back(orvikmcp::testing::resultText(reply));
            return reply;
        };
        helper.sendJSON(orvikmcp::testing::toolCall(
            ++id, "new_project", JSONValue::object({{"name", "Load " + std::to_string(index)}, {"folder", projects.string()}})));
        if (auto made = helper.readJSON())
            run.project = payloadText(answer(*made), "project");
        constexpr int burst = 8;
        for (int i = 0; i < burst; ++i) helper.sendJSON(orvikmcp::testing::toolCall(++id, "get_status", JSONValue::object({})));
        for (int i = 0; i < burst; ++i)
            if (auto reply = helper.readJSON()) answer(*reply);
        if (closes && run.project) {
            helper.sendJSON(orvikmcp::testing::toolCall(++id, "close_project", JSONValue::object({{"project", *run.project}})));
            if (auto reply = helper.readJSON())
                run.closed = payloadText(answer(*reply), "closed");
        }
        helper.closeInput();
        helper.waitForExit();
        return run;
    };

    // Six sessions at once; three of them end without closing their project.
    std::vector<std::future<SessionRun>> runs;
    for (int i = 0; i < 6; ++i) runs.push_back(std::async(std::launch::async, session, i, i % 2 == 0));
    pumpAll(runs);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const SessionRun run = runs[i].get();
        ASSERT_TRUE(run.project) << "session " << i << ": " << (run.texts.empty() ? "" : run.texts.front());
        for (const std::string& text : run.texts) EXPECT_NE(text, AIBridgeServer::busyText) << "session " << i;
        if (i % 2 == 0) {
            EXPECT_EQ(run.closed, run.project) << "session " << i << ": " << run.texts.back();
        }
    }
    EXPECT_GT(server->busyAnswers(), 0u) << "the load never met the bound";

    // More ended sessions fill the eight places.
    while (registry.allProjects().size() < OpenProjects::kLimit) {
        std::vector<std::future<SessionRun>> one;
        one.push_back(std::async(std::launch::async, session, static_cast<int>(100 + registry.allProjects().size()), false));
        pumpAll(one);
        ASSERT_TRUE(one.front().get().project);
    }
    auto fresh = [&] {
        std::vector<std::future<SessionRun>> one;
        one.push_back(std::async(std::launch::async, session, 999, true));
        pumpAll(one);
        return one.front().get();
    };
    // Their sessions were heard of just now: nothing is taken from them.
    const SessionRun refused = fresh();
    EXPECT_FALSE(refused.project);
    ASSERT_FALSE(refused.texts.empty());
    EXPECT_EQ(refused.texts.front().rfind("Not done: Orvik already has 8 projects open", 0), 0u) << refused.texts.front();

    // Five quiet minutes later nothing is closed for the new session: it is refused alike...
    now += AIProjectSessions::quietBeforeTakeover;
    const SessionRun stillRefused = fresh();
    EXPECT_FALSE(stillRefused.project);
    ASSERT_FALSE(stillRefused.texts.empty());
    EXPECT_EQ(stillRefused.texts.front(),
              "Not done: Orvik already has 8 projects open, the most it keeps at once. Nothing was opened. Close a "
              "project you have finished with close_project first.");
    EXPECT_EQ(registry.allProjects().size(), OpenProjects::kLimit);

    // ...and goes on as an agent would: get_status names a quiet session's saved project in a
    // window of its own, open_project of its path takes it over, close_project makes the room.
    std::vector<std::future<SessionRun>> takeover;
    takeover.push_back(std::async(std::launch::async, [&] {
        SessionRun run;
        HelperProcess helper(helperSettings());
        int id = 0;
        auto ask = [&](const std::string& tool, const JSONValue& arguments) {
            helper.sendJSON(orvikmcp::testing::toolCall(++id, tool, arguments));
            std::optional<JSONValue> reply = helper.readJSON();
            if (!reply) return JSONValue();
            run.texts.push_back(orvikmcp::testing::resultText(*reply));
            try {
                return JSONValue::decode(run.texts.back());
            } catch (const std::exception&) {
                return JSONValue();  // a worded refusal
            }
        };
        std::optional<std::string> path;
        const JSONValue status = ask("get_status", JSONValue::object({}));
        if (const JSONValue* listed = status["projects"]; listed && listed->arrayValue())
            for (const JSONValue& entry : *listed->arrayValue())
                if (entry.stringMember("path") && entry.stringMember("edited_by") &&
                    *entry.stringMember("shown_in") != "main window") {
                    path = *entry.stringMember("path");
                    break;
                }
        if (path) {
            const JSONValue opened = ask("open_project", JSONValue::object({{"path", *path}}));
            if (opened["already_open"] && opened.stringMember("project")) {
                run.closed = *opened.stringMember("project");
                const JSONValue closed = ask("close_project", JSONValue::object({{"project", *run.closed}}));
                if (!closed.stringMember("closed") || *closed.stringMember("closed") != *run.closed) run.closed.reset();
            }
        }
        const JSONValue made = ask("new_project", JSONValue::object({{"name", "Load 1000"}, {"folder", projects.string()}}));
        if (const std::string* project = made.stringMember("project")) run.project = *project;
        helper.closeInput();
        helper.waitForExit();
        return run;
    }));
    pumpAll(takeover);
    const SessionRun admitted = takeover.front().get();
    const std::string said = admitted.texts.empty() ? std::string() : admitted.texts.back();
    EXPECT_TRUE(admitted.closed) << said;
    EXPECT_TRUE(admitted.project) << said;
    EXPECT_EQ(registry.allProjects().size(), OpenProjects::kLimit);
}

// A request over the bridge's line limit is answered in words before the connection closes, and
// the helper passes those words on although its own write of the request failed.
TEST_F(AIBridgeUnderLoadTest, ARequestOverTheLineLimitIsAnsweredInWords) {
    startServer(4, 1 << 20);
    std::vector<std::future<std::optional<JSONValue>>> reply;
    reply.push_back(std::async(std::launch::async, [&] {
        HelperProcess helper(helperSettings());
        helper.sendJSON(orvikmcp::testing::toolCall(
            1, "get_status", JSONValue::object({{"padding", std::string(8 << 20, 'x')}})));
        auto answer = helper.readJSON();
        helper.closeInput();
        helper.waitForExit();
        return answer;
    }));
    pumpAll(reply);
    const auto answer = reply.front().get();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(orvikmcp::testing::resultIsError(*answer));
    EXPECT_EQ(orvikmcp::testing::resultText(*answer), AIBridgeServer::tooLargeText);
}

// Ended jobs stay readable through get_job however long ago they ended; only past the bound is
// the one that ended first forgotten, and the answer says why.
TEST(AIJobsOverTheBridge, EndedJobsAreReadableUntilOrvikQuits) {
    testing::eventLoop();
    Clock::time_point now = Clock::now();
    AIJobs jobs([&] { return now; });
    AIWorkQueue queue{jobs};
    AIToolRouter router;
    AIJobTools tools{jobs, queue};
    tools.install(router);
    AIBridgeServer::Options options;
    options.socketPath = testing::temporarySocketPath("jobs-over-the-bridge");
    AIBridgeServer server(
        [&](const mcpkit::MCPBridge::Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
            router.handleToolCall(request, std::move(onStart), std::move(reply));
        },
        options);
    server.start();
    auto getJob = [&](const std::string& id) {
        auto response = testing::call(options.socketPath,
                                      mcpkit::MCPBridge::Request("g", "get_job", JSONValue::object({{"job_id", id}})));
        return response ? testing::resultText(response->result) : std::string();
    };

    auto exported = jobs.registerJob(AIJobs::Kind::exportVideo, std::nullopt, [] {});
    exported->end(AIJobs::Status::done, "Exported.");
    now += std::chrono::hours(3);
    jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    const JSONValue status = JSONValue::decode(getJob(exported->id));
    ASSERT_TRUE(status.stringMember("status")) << getJob(exported->id);
    EXPECT_EQ(*status.stringMember("status"), "done");
    EXPECT_EQ(*status.stringMember("message"), "Exported.");

    // However many jobs end after it, it stays readable until Orvik quits.
    for (std::size_t i = 0; i < 250; ++i)
        jobs.registerJob(AIJobs::Kind::transcript, std::nullopt, [] {})->end(AIJobs::Status::done);
    jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    const JSONValue still = JSONValue::decode(getJob(exported->id));
    ASSERT_TRUE(still.stringMember("status")) << getJob(exported->id);
    EXPECT_EQ(*still.stringMember("status"), "done");
    EXPECT_EQ(getJob("export-999"), "There is no job export-999. Jobs are forgotten when Orvik quits.");
    server.stop();
}

}  // namespace
}  // namespace tavlen
