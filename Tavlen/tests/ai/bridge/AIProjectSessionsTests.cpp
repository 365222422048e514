/*
 * Pins down how a tool call finds its project and what one AI session may do to projects of
 * another. The parameterised cases give AIProjectSessions::resolve a hand-built ownership record
 * and a fixed time, without a registry. The fixture sends calls through the real router to the
 * project and view tools over a real OpenProjects registry, and turns the event loop until the
 * answer comes. There the router and the sessions share one ownership record and read one test
 * clock, so the result of a step depends on the calls made before it.
 */
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/project/AIProjectTools.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/project/AIViewTools.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/catalog/PellamModelsJSON.h"
#include "Tavlen/tests/ai/recording/FixedScreenSystem.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"
#include "mcp-kit/tools/MCPFilmSchema.h"
#include "platform/system/Bundle.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <future>

#include <QTimer>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using mcpkit::MCPBridge::ProjectStamp;
using Kind = AIProjectResolution::Kind;
using Clock = AIProjectSessions::Clock;

// Two open projects of the current run: p1 in the main window (never saved) and p2 saved.
struct ResolveCase {
    const char* name;
    // Empty when the call names no project; then the session's last opened project decides, and
    // after that the main window.
    std::optional<std::string> project;
    // What the caller was last told about its project. Its token starts with the run id, and only
    // that part matters to resolve: a stamp of this run is not used to pick a project.
    std::optional<ProjectStamp> stamp;
    std::string session;
    // Owner of p1 / p2: session, and whether its token is still the project's.
    std::optional<std::pair<std::string, bool>> ownerP1, ownerP2;
    std::optional<int> ownerQuietSeconds;  // of session "A"; nothing: A never called
    // Kept in order of opening, since the last entry of a session is the project its unnamed calls
    // go to.
    std::vector<std::pair<std::string, std::string>> opened;  // session, id
    Kind kind;
    std::string value;  // the id, or the start of the refusal
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class AIProjectResolveTest : public ::testing::TestWithParam<ResolveCase> {};

// Rebuilds the ownership record from the case in three parts (owners, time of A's last call,
// opened projects) and asks resolve once. Nothing is carried from one case to the next.
TEST_P(AIProjectResolveTest, Resolves) {
    const ResolveCase& c = GetParam();
    // Five hours past the clock's zero leaves room to count back: the longest quiet time in the
    // cases, 9999 seconds, is under three hours.
    const Clock::time_point now = Clock::time_point() + std::chrono::hours(5);
    AIProjectOwnership ownership;
    // The closing flag marks the project in the main window, the only one a session without a
    // project of its own can fall back to.
    std::vector<AIOpenProject> open{{"p1", ProjectStamp("RUN1-1", {}, "Untitled", "p1"), true},
                                    {"p2", ProjectStamp("RUN1-2", "/work/Trailer.orvik", "Trailer", "p2"), false}};
    // Records an owner as session, client name and token. An owner that is no longer current gets
    // RUN1-0, which matches neither RUN1-1 nor RUN1-2, as if the document had been replaced after
    // the claim.
    auto own = [&](const std::string& id, const std::optional<std::pair<std::string, bool>>& owner, const std::string& token) {
        if (!owner) return;
        ownership.owners[id] = {owner->first, owner->first == "A" ? "Claude Code" : "Codex", owner->second ? token : "RUN1-0"};
    };
    own("p1", c.ownerP1, "RUN1-1");
    own("p2", c.ownerP2, "RUN1-2");
    // Without an entry A counts as never having called, and its main window project is free at
    // once. With one, 300 seconds of quiet free it and 299 do not.
    if (c.ownerQuietSeconds) ownership.lastCall["A"] = now - std::chrono::seconds(*c.ownerQuietSeconds);
    for (const auto& [session, id] : c.opened) ownership.markOpened(session, id);

    // The run id is passed in as RUN1, so the cases do not depend on the id this process gave
    // itself.
    const AIProjectResolution got =
        AIProjectSessions::resolve({c.project, c.stamp, c.session, open, &ownership, now, "RUN1"});
    EXPECT_EQ(got.kind, c.kind) << got.value;
    // A refusal goes on with advice and lists after its opening, so only its start is compared; an
    // id must match in full.
    if (c.kind == Kind::refused)
        EXPECT_TRUE(got.value.starts_with(c.value)) << got.value;
    else
        EXPECT_EQ(got.value, c.value);
}

// The client name follows from own(), which records A as Claude Code. This refusal stands even an
// hour after A's last call, because quiet time frees a project only for calls that name none and
// fall back to the main window.
const std::string otherSession = "Not done: p2 Trailer (/work/Trailer.orvik) is being edited by another AI session (Claude Code)";

INSTANTIATE_TEST_SUITE_P(
    Cases, AIProjectResolveTest,
    ::testing::Values(
        ResolveCase{"StampOfAnEarlierRun", {}, ProjectStamp("RUN0-3", "/work/Trailer.orvik", "Trailer", "p2"), "B", {}, {}, {}, {},
                    Kind::refused,
                    "Not done: Orvik was restarted after your last call, so p2 Trailer (/work/Trailer.orvik) is no longer "
                    "open and project ids start again at p1. Nothing was changed. To go on, call open_project with path "
                    "\"/work/Trailer.orvik\" and use the id it returns."},
        ResolveCase{"TokenWithoutDashIsAllRun", {}, ProjectStamp("RUN19", {}, "X", {}), "B", {}, {}, {}, {}, Kind::refused,
                    "Not done: Orvik was restarted after your last call, so X (never saved) is no longer open"},
        ResolveCase{"TokenThatIsTheRun", {}, ProjectStamp("RUN1", {}, "X", {}), "B", {}, {}, {}, {}, Kind::unowned, "p1"},
        ResolveCase{"CurrentStampIsUsedForNothingElse", {}, ProjectStamp("RUN1-9", {}, "Old", "p2"), "B", {}, {}, {}, {},
                    Kind::unowned, "p1"},
        ResolveCase{"NoSuchProject", "p7", {}, "B", {}, {}, {}, {}, Kind::refused,
                    "Not done: no project p7 is open in Orvik (it was closed, or the id is wrong). Nothing was changed. "
                    "You have no project open in Orvik now. Use open_project to open one again."},
        ResolveCase{"NamedProjectWithoutOwner", "p2", {}, "B", {}, {}, {}, {}, Kind::unowned, "p2"},
        ResolveCase{"NamedProjectOfAnotherSessionEvenAfterAnHour", "p2", {}, "B", {}, std::pair<std::string, bool>{"A", true},
                    3600, {{"A", "p2"}}, Kind::refused, otherSession},
        ResolveCase{"OwnProjectReplacedByTheUser", "p2", {}, "A", {}, std::pair<std::string, bool>{"A", false}, 1, {{"A", "p2"}},
                    Kind::refused, "Not done: the user opened another project in Orvik's main window"},
        ResolveCase{"OwnProject", "p2", {}, "A", {}, std::pair<std::string, bool>{"A", true}, 1, {{"A", "p2"}}, Kind::owned, "p2"},
        ResolveCase{"LastOpenedProject", {}, {}, "A", {}, std::pair<std::string, bool>{"A", true}, 1, {{"A", "p2"}}, Kind::owned,
                    "p2"},
        ResolveCase{"MainWindowOfNoOne", {}, {}, "B", {}, {}, {}, {}, Kind::unowned, "p1"},
        ResolveCase{"MainWindowTakenOverAfter300Seconds", {}, {}, "B", std::pair<std::string, bool>{"A", true}, {}, 300,
                    {{"A", "p1"}}, Kind::unowned, "p1"},
        ResolveCase{"MainWindowKeptAt299Seconds", {}, {}, "B", std::pair<std::string, bool>{"A", true}, {}, 299, {{"A", "p1"}},
                    Kind::refused, "Not done: p1 Untitled (never saved) is being edited by another AI session (Claude Code)"},
        ResolveCase{"MainWindowTakenOverAtOnceWhenStale", {}, {}, "B", std::pair<std::string, bool>{"A", false}, {}, 1,
                    {{"A", "p1"}}, Kind::unowned, "p1"},
        ResolveCase{"MainWindowOfAnOwnerThatNeverCalled", {}, {}, "B", std::pair<std::string, bool>{"A", true}, {}, {},
                    {{"A", "p1"}}, Kind::unowned, "p1"},
        ResolveCase{"NoTakeoverForASessionWithItsOwnProject", {}, {}, "B", std::pair<std::string, bool>{"A", true}, {}, 9999,
                    {{"A", "p1"}, {"B", "p7"}}, Kind::refused, "Not done: no project p7 is open in Orvik"}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

TEST(AIProjectSessionsTexts, TheCallersProjectsCountEvenWhenStale) {
    AIProjectOwnership ownership;
    // The token "old" does not match R-2, so A's claim is stale, yet the list must still tell A
    // about p2.
    ownership.owners["p2"] = {"A", "Codex", "old"};
    const std::vector<AIOpenProject> open{{"p1", ProjectStamp("R-1", {}, "Untitled", "p1"), true},
                                          {"p2", ProjectStamp("R-2", "/a/B.orvik", "B", "p2"), false}};
    EXPECT_EQ(AIProjectSessions::openProjectsList(open, ownership, "A"), "Your open projects: p2 B (/a/B.orvik).");
    // Z owns nothing, and the list does not reveal that others have projects open.
    EXPECT_EQ(AIProjectSessions::openProjectsList(open, ownership, "Z"), "You have no project open in Orvik now.");
    const std::string run = AIProjectSessions::runID();
    // The id is eight upper-case hexadecimal digits without a dash, so the dash in a token cleanly
    // separates the run from the document number.
    EXPECT_EQ(run.size(), 8u);
    EXPECT_EQ(run.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // It must stay the same for the life of the process: a changed id would make every stamp
    // already handed out look like one from before a restart.
    EXPECT_EQ(AIProjectSessions::runID(), run);
}

// The project tools over a real registry, with HOME in a temporary folder.
class AIProjectToolsTest : public ::testing::Test {
protected:
    // Points HOME at a fresh folder, then joins the parts: the clocks, the tools, and the two
    // callbacks through which the views and the registry follow ownership.
    void SetUp() override {
        testing::eventLoop();
        if (const char* home = std::getenv("HOME")) savedHome = home;
        // The process id and the test name keep tests that run side by side out of each other's
        // files.
        folder = fs::temp_directory_path() / ("orvik-ai-sessions-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "home" / "Downloads");
        ::setenv("HOME", (folder / "home").c_str(), 1);
        // The user let the AI use this test's folder before: projects are written there without asking.
        grants.grant({folder / "any"});
        // The router and the sessions must read the same time, since the router's record of calls
        // is what the sessions measure quiet time against.
        sessions.setClock([this] { return now; });
        router.setClock([this] { return now; });
        tools.install(router);
        views.install(router);
        tools.setViews(&views);
        tools.setRecorder(&recorder);
        // When a session claims a project, the view mode it chose earlier is applied to that
        // project; the background test depends on this.
        sessions.setClaimObserver([this](const std::string& id, const std::string& session) {
            views.adoptSessionView(id, session);
        });
        registry.setAIRelease([this](const VideoEditProject& project) { sessions.release(project); });
    }
    void TearDown() override {
        // The callback holds on to sessions, which is declared after the registry and so destroyed
        // before it. Clearing it here keeps the registry from calling into a destroyed object.
        registry.setAIRelease({});
        if (savedHome) ::setenv("HOME", savedHome->c_str(), 1);
        fs::remove_all(folder);
    }

    // Sends one tool call as the given session, waits for the answer and returns its result; the
    // project stamp that came with it is left in last. If no answer comes, the test fails and a
    // null value is returned.
    JSONValue call(const std::string& session, const std::string& tool, JSONValue arguments,
                   std::optional<ProjectStamp> stamp = {}) {
        // Only session A is Claude Code; every other session name calls as Codex. The texts
        // expected below rely on that.
        mcpkit::MCPBridge::Request request(tool + "-call", tool, std::move(arguments), session == "A" ? "claude-code" : "codex",
                                           std::move(stamp), session);
        // Shared, so that an answer coming after the wait gave up lands nowhere harmful.
        auto answer = std::make_shared<std::optional<AIToolRouter::Answer>>();
        // The start callback returns true, so the call is let through and not dropped as
        // abandoned.
        router.handleToolCall(request, [] { return true; }, [answer](AIToolRouter::Answer a) { *answer = std::move(a); });
        // The wait uses the real clock, because the test's own time stands still unless a test
        // moves it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!*answer && std::chrono::steady_clock::now() < limit) tavlen::testing::turnEvents(20);
        EXPECT_TRUE(*answer);
        last = *answer ? (*answer)->project : std::nullopt;
        return *answer ? (*answer)->result : JSONValue();
    }
    // For answers that are JSON. A worded refusal does not decode, so tests read those with
    // resultText; calling this on an answer nobody looks at still checks that the call succeeded.
    static JSONValue payload(const JSONValue& result) { return JSONValue::decode(testing::resultText(result)); }
    // Saves an empty project through an object that is not in the registry, so the file exists
    // while no project id is used up.
    fs::path makeProjectFile(const std::string& name) {
        VideoEditProject scratch;
        const fs::path file = folder / name;
        EXPECT_TRUE(scratch.saveAs(file));
        return file;
    }

    std::optional<std::string> savedHome;
    fs::path folder;
    Clock::time_point now = Clock::now();
    // The order of these members matters: sessions takes references to the registry, the router's
    // ownership record, the jobs and the workspace, and the tools take references to sessions, so
    // each must be built before its users.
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
    AISession session;
    AIViewTools views{registry, session};
    ScreenRecordingCoordinator recorder;
    // The stamp from the latest answer, overwritten by every call(); read it before sending the
    // next one.
    std::optional<ProjectStamp> last;
};

TEST_F(AIProjectToolsTest, OpeningReusesTheEmptyMainWindowAndSaysWhatToPassNext) {
    // The upper-case extension is deliberate: the file must be recognised as a project whatever
    // the case of its ending.
    const fs::path file = makeProjectFile("Cut.ORVIK");
    const JSONValue opened = payload(call("A", "open_project", JSONValue::object({{"path", file.string()}})));
    // The main window's project is never saved and empty, so the file is loaded into it and keeps
    // the id p1; no second project is made.
    EXPECT_EQ(*opened.stringMember("project"), "p1");
    EXPECT_EQ(*opened.stringMember("shown_in"), "main window");
    EXPECT_EQ(*opened.stringMember("next_step"),
              "Pass project=\"p1\" on the calls for this project, especially when you edit several at once (calls "
              "without project go to the one you opened last).");
    EXPECT_EQ(*opened["clips"]->doubleValue(), 0.0);
    ASSERT_TRUE(last);
    // A stamp's token is the run id, a dash and the document generation, so it changes when
    // another document is loaded under the same project id.
    EXPECT_EQ(last->token, AIProjectSessions::runID() + "-" + std::to_string(registry.primary().documentGeneration()));
    EXPECT_EQ(sessions.ownership().owners.at("p1").client, "Claude Code");

    // Another session that called within five minutes keeps it; after that it may be taken over.
    now += std::chrono::seconds(10);
    EXPECT_TRUE(testing::resultText(call("B", "open_project", JSONValue::object({{"path", file.string()}})))
                    .starts_with("Not done: p1 Cut (" + file.string() + ") is open and another AI session (Claude Code) "
                                 "is editing it right now."));
    // A called last 310 seconds ago by now, past the five minutes. B's refused attempt in between
    // did not renew A's claim.
    now += std::chrono::seconds(300);
    const JSONValue taken = payload(call("B", "open_project", JSONValue::object({{"path", file.string()}})));
    // The file is not loaded a second time; p1 stays open and only changes owner.
    EXPECT_EQ(*taken["already_open"]->boolValue(), true);
    EXPECT_EQ(sessions.ownership().owners.at("p1").session, "B");
    // The takeover also removes p1 from A's opened projects, so a later call of A without project
    // does not land in what is now B's.
    EXPECT_FALSE(sessions.ownership().lastOpened("A"));
}

TEST_F(AIProjectToolsTest, WhatOpensInTheMainWindowCountsAsShownForTheCallingSession) {
    // The other tests leave the session unset; here the project tools need it to note what they
    // have already shown.
    tools.setSession(&session);
    const fs::path file = makeProjectFile("Shown.orvik");
    EXPECT_EQ(*payload(call("A", "open_project", JSONValue::object({{"path", file.string()}}))).stringMember("shown_in"),
              "main window");
    // The router does not bring the editor forward again for this session and document.
    EXPECT_FALSE(session.markShown("A", "p1", registry.primary()));
    // The note is kept per session: for B the same document still counts as not yet shown.
    EXPECT_TRUE(session.markShown("B", "p1", registry.primary()));

    EXPECT_EQ(*payload(call("A", "close_project", JSONValue::object({{"project", "p1"}}))).stringMember("closed"), "p1");
    EXPECT_EQ(*payload(call("A", "new_project", JSONValue::object({{"name", "Fresh"}}))).stringMember("shown_in"),
              "main window");
    // The new project has the same id p1 but is another document, so it had to be noted again when
    // it was created.
    EXPECT_FALSE(session.markShown("A", "p1", registry.primary()));
}

TEST_F(AIProjectToolsTest, NewProjectsFollowTheVersionRuleAndCloseReleasesThem) {
    const std::string there = (folder / "out").string();
    // The folder "out" does not exist yet; creating the project also creates it.
    const JSONValue first = payload(call("A", "new_project", JSONValue::object({{"name", "Trailer"}, {"folder", there}})));
    EXPECT_EQ(*first.stringMember("created"), (folder / "out" / "Trailer.orvik").string());
    EXPECT_EQ(*first.stringMember("shown_in"), "main window");
    // Without a version, a second file of the same name would collide with the first, so the call
    // is refused and the caller is told how to tell the two apart.
    EXPECT_EQ(testing::resultText(call("A", "new_project", JSONValue::object({{"name", "Trailer"}, {"folder", there}}))),
              "Not created: you already have p1 Trailer open in this folder. Pass version (a short label such as \"30s\", "
              "\"vertical\" or \"v2\") so the files are told apart: <name> - <version>.");
    // The name already ends in the version, so it is not added twice: the file is "Trailer -
    // 30s.orvik", not "Trailer - 30s - 30s.orvik".
    const JSONValue second = payload(
        call("A", "new_project", JSONValue::object({{"name", "Trailer - 30s"}, {"version", "30s"}, {"folder", there}})));
    EXPECT_EQ(*second.stringMember("created"), (folder / "out" / "Trailer - 30s.orvik").string());
    // The main window now holds p1, so this one gets the next id.
    EXPECT_EQ(*second.stringMember("project"), "p2");

    // A call without project goes to the one opened last; another session naming it is refused.
    EXPECT_EQ(*payload(call("A", "seek", JSONValue::object({{"time", 0}}))).stringMember("project"), "p2");
    EXPECT_TRUE(testing::resultText(call("B", "undo", JSONValue::object({{"project", "p2"}})))
                    .starts_with("Not done: p2 Trailer - 30s (" + (folder / "out" / "Trailer - 30s.orvik").string() +
                                 ") is being edited by another AI session (Claude Code)"));
    // Closing has a refusal of its own, and B's attempt leaves p2 open for A to close next.
    EXPECT_EQ(testing::resultText(call("B", "close_project", JSONValue::object({{"project", "p2"}}))),
              "Not closed: p2 is not one of your open projects. Only close projects you opened or created.");

    const JSONValue closed = payload(call("A", "close_project", JSONValue::object({{"project", "p2"}})));
    EXPECT_EQ(*closed.stringMember("closed"), "p2");
    // The answer lists what the caller still has open, so it need not ask for the status to learn
    // which ids remain valid.
    EXPECT_EQ(*closed["your_open_projects"], JSONValue(JSONValue::Array{JSONValue("p1")}));
    EXPECT_FALSE(sessions.ownership().owners.contains("p2"));
    // With p2 gone, the project opened before it becomes the target of A's calls without project.
    EXPECT_EQ(*sessions.ownership().lastOpened("A"), "p1");
    EXPECT_TRUE(testing::resultText(call("A", "undo", JSONValue::object({{"project", "p2"}})))
                    .starts_with("Not done: no project p2 is open in Orvik (it was closed, or the id is wrong). Nothing was "
                                 "changed. Your open projects: p1 Trailer ("));
}

TEST_F(AIProjectToolsTest, BackgroundSessionsGetNoWindowAndStatusTellsOwners) {
    // The mode is set before B has any project. It belongs to the session and passes to the
    // project B creates next.
    payload(call("B", "set_view", JSONValue::object({{"mode", "background"}})));
    const JSONValue made = payload(call("B", "new_project", JSONValue::object({{"name", "Quiet"}, {"folder", folder.string()}})));
    EXPECT_EQ(*made.stringMember("project"), "p2");  // the empty main window is left to the user
    EXPECT_EQ(*made.stringMember("shown_in"), "background (no window)");
    // The job carries p2 in its context, which is how the status can list it under that project's
    // running jobs.
    auto job = jobs.registerJob(AIJobs::Kind::exportVideo, AICallContext{"B", "Codex", "p2", "p2"}, [] {});

    // The main window: claimed by A, then the user loads another document into it.
    payload(call("A", "seek", JSONValue::object({{"time", 0}})));
    JSONValue status = payload(call("B", "get_status", JSONValue::object({})));
    // This reference points into status, which is assigned anew further down; after that the
    // entries must be fetched again, as the later checks do.
    const auto& entries = *status["projects"]->arrayValue();
    ASSERT_EQ(entries.size(), 2u);
    // p1 comes first, owned by A since its seek claimed the free main window; the same entry read
    // by A would be marked as its own.
    EXPECT_EQ(*entries[0]["yours"]->boolValue(), false);
    EXPECT_EQ(*entries[0].stringMember("edited_by"), "Claude Code");
    EXPECT_EQ(*entries[1]["yours"]->boolValue(), true);
    EXPECT_EQ(*entries[1].stringMember("view"), "background");
    EXPECT_EQ(*entries[1]["running_jobs"], JSONValue(JSONValue::Array{JSONValue(job->id)}));
    EXPECT_EQ(*status.stringMember("view"), "background");  // B's context project is p2
    EXPECT_EQ(*status.stringMember("app_version"), platform::Bundle::shortVersion());

    // Stands for the user loading another document: p1 keeps its id, but its generation moves on,
    // so the token in A's claim no longer matches.
    registry.primary().startNewDocumentGeneration();
    status = payload(call("B", "get_status", JSONValue::object({})));
    EXPECT_EQ(*(*status["projects"]->arrayValue())[0]["yours"]->boolValue(), false);
    // A stale claim is not shown as an owner, so to others the project looks free.
    EXPECT_FALSE((*status["projects"]->arrayValue())[0]["edited_by"]);
    // A is refused instead of taking the window again, since its next edit would otherwise hit a
    // document it has never seen.
    EXPECT_TRUE(testing::resultText(call("A", "seek", JSONValue::object({{"time", 0}})))
                    .starts_with("Not done: the user opened another project in Orvik's main window"));
    job->end(AIJobs::Status::done);
}

TEST_F(AIProjectToolsTest, TheNinthProjectIsRefusedNamingWhatTheCallerMayClose) {
    for (int i = 0; i < 8; ++i) {
        // Each project gets its own version, because the version rule would otherwise be able to
        // refuse some of them before the limit is met. The first is named "P0 - v0".
        const JSONValue made = payload(call("A", "new_project", JSONValue::object({{"name", "P" + std::to_string(i)},
                                                                                   {"version", "v" + std::to_string(i)},
                                                                                   {"folder", folder.string()}})));
        ASSERT_TRUE(made.stringMember("created")) << made.encodedString();
    }
    // A running job on p2 keeps that project off the list of what A may close.
    auto job = jobs.registerJob(AIJobs::Kind::exportVideo, AICallContext{"A", "AI", "p2", "p2"}, [] {});
    const std::string refusal = testing::resultText(call("A", "new_project", JSONValue::object({{"version", "x"}})));
    EXPECT_TRUE(refusal.starts_with("Not done: Orvik already has 8 projects open, the most it keeps at once. Nothing was "
                                    "opened. Close finished ones first with close_project: p1 P0 - v0 ("))
        << refusal;
    EXPECT_EQ(refusal.find("p2 P1"), std::string::npos);  // its export still runs
    // The list reaches the last project, with entries parted by semicolons; only p2 is passed
    // over.
    EXPECT_NE(refusal.find("; p8 P7 - v7 ("), std::string::npos);
    // B owns none of the eight, so it gets general advice and is not told the names of A's
    // projects.
    EXPECT_EQ(testing::resultText(call("B", "new_project", JSONValue::object({{"version", "x"}}))),
              "Not done: Orvik already has 8 projects open, the most it keeps at once. Nothing was opened. Close a project "
              "you have finished with close_project first.");
    job->end(AIJobs::Status::done);
}

TEST_F(AIProjectToolsTest, AChangedNeverSavedProjectIsSavedUnderItsFirstClip) {
    VideoEditProject& project = registry.primary();
    AIToolResult untouched = sessions.saveIfNeverSaved(project, AIToolResult::ok(JSONValue::object({{"ok", true}})));
    EXPECT_EQ(untouched.payload, JSONValue::object({{"ok", true}}));  // the timeline is empty

    // One clip is enough to make the project worth saving, and its source file gives the name.
    project.mutate([](TimelineState& s) {
        EditClip clip;
        clip.sourceURL = "file:///media/Beach%20Day.mov";
        clip.sourceDuration = 2;
        s.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip});
    });
    // The stem is the file name with its percent codes decoded and its extension dropped:
    // "Beach%20Day.mov" becomes "Beach Day".
    EXPECT_EQ(AIProjectSessions::defaultFileStem(project), "Beach Day");
    // A clip file's control characters stay in the name, as the file system takes them.
    const auto firstClipAt = [&](const std::string& url) {
        project.mutate([&](TimelineState& s) {
            EditClip clip;
            clip.sourceURL = url;
            clip.sourceDuration = 2;
            s.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip});
        });
    };
    // Decoded, %1B is the escape character, %5B an opening bracket and %07 the bell, so the name
    // holds two control characters.
    firstClipAt("file:///media/Beach%1B%5B1m%20Day%07.mov");
    EXPECT_EQ(AIProjectSessions::defaultFileStem(project), "Beach\x1B[1m Day\a");
    firstClipAt("file:///media/Beach%20Day.mov");
    // The path of the saved file is reported as a member of the payload. A plain string has no
    // place for it, so the project is left unsaved rather than saved without telling the caller.
    AIToolResult notObject = sessions.saveIfNeverSaved(project, AIToolResult::ok(JSONValue("done")));
    EXPECT_EQ(notObject.payload, JSONValue("done"));
    EXPECT_TRUE(project.isUntitled());

    // Now the payload is an object: the project is written under HOME, which is the test's folder,
    // and the path is added to the answer.
    const AIToolResult saved = sessions.saveIfNeverSaved(project, AIToolResult::ok(JSONValue::object({{"ok", true}})));
    const fs::path expected = folder / "home" / "Downloads" / "Orvik" / "Projects" / "Beach Day.orvik";
    EXPECT_EQ(*saved.payload.stringMember("project_saved_to"), expected.string());
    EXPECT_TRUE(fs::is_regular_file(expected));
    EXPECT_FALSE(project.isUntitled());
    // Output of a project saved in the product's projects folder goes beside that product folder.
    EXPECT_EQ(workspace.outputFolder(AIWorkspace::OutputKind::exports, &project, {}),
              folder / "home" / "Downloads" / "Orvik" / "Exports");
}

TEST_F(AIProjectToolsTest, StatusAddsTheFilmContractOnlyWhenAsked) {
    EXPECT_FALSE(payload(call("A", "get_status", JSONValue::object({})))["film_contract"]);
    // An explicit false must act like leaving the argument out.
    EXPECT_FALSE(payload(call("A", "get_status", JSONValue::object({{"film_contract", false}})))["film_contract"]);
    const JSONValue asked = payload(call("A", "get_status", JSONValue::object({{"film_contract", true}})));
    ASSERT_TRUE(asked["film_contract"]);
    EXPECT_EQ(*asked["film_contract"], mcpkit::MCPFilmSchema::contract());
    EXPECT_EQ(*asked["project"]->stringMember("id"), "p1");
}

// The cloud account's part is "generation", beside the other members, only while the provider
// gives one (the account holds a key).
TEST_F(AIProjectToolsTest, StatusCarriesTheCloudAccountsPartOnlyWhenThereIsOne) {
    // The member names are recorded in order before any provider is set, to compare with the
    // answer that carries the extra part.
    const std::vector<std::string> before = [&] {
        std::vector<std::string> keys;
        const JSONValue plain = payload(call("A", "get_status", JSONValue::object({})));
        for (const auto& [key, value] : *plain.objectValue()) keys.push_back(key);
        return keys;
    }();
    EXPECT_EQ(std::count(before.begin(), before.end(), "generation"), 0);
    std::optional<JSONValue> part;
    // The provider is asked on each status call and reads part by reference, so the test turns the
    // member on just by assigning to it.
    tools.setCloudStatus([&part] { return part; });
    EXPECT_FALSE(payload(call("A", "get_status", JSONValue::object({})))["generation"]);
    part = JSONValue::object({{"provider", "Pellam"}, {"spent_today_credits", 12.3}});
    const JSONValue status = payload(call("A", "get_status", JSONValue::object({})));
    ASSERT_TRUE(status["generation"]);
    EXPECT_EQ(*status["generation"], *part);
    std::vector<std::string> after;
    for (const auto& [key, value] : *status.objectValue())
        if (key != "generation") after.push_back(key);
    // Comparing whole lists catches a member that vanished, appeared or changed place.
    EXPECT_EQ(after, before) << "every other member stays";
}

// models=true: the catalogue is loaded on a worker while the main thread goes on (the load
// waits for a main-thread timer), and the answer carries the model list under
// "generation_models", only the model asked for when one is named.
TEST_F(AIProjectToolsTest, StatusListsTheGenerationModelsWithoutBlockingTheMainThread) {
    // Two models, only one of them with a title, so the filtered answer can be told from the full
    // one.
    const auto catalog = PellamCatalog::decode(JSONValue::decode(R"({"models":[{"id":"nano2","kind":"image"},
        {"id":"veo-fast","kind":"image_to_video","title":"Veo Fast"}],"billing_policy":{"refunds":"failures"}})"));
    ASSERT_TRUE(catalog);
    int loads = 0;
    // Only the loading function is supplied here. It replaces the network with the fixed catalogue
    // and counts how often it is called.
    PellamCatalogCache cache(PellamCatalogCache::Options{
        {}, [&](const PellamAPI&, const std::string& key, std::stop_token) {
            EXPECT_TRUE(key == "pk_test_status_key_1") << "the key is not printed";
            ++loads;
            // Shared with the timer's callback, since the timer could still fire after the wait
            // below has given up.
            auto mainThreadRan = std::make_shared<std::promise<void>>();
            QTimer::singleShot(0, QCoreApplication::instance(), [mainThreadRan] { mainThreadRan->set_value(); });
            // If the load ran on the main thread, the timer could not fire while this waits, and
            // the wait would run out after 30 seconds and fail the test.
            EXPECT_EQ(mainThreadRan->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
            return *catalog;
        },
        {}});
    // The sources are built anew for each request, but they point to the one cache outside, which
    // lets the second request do without a load.
    tools.setGenerationModels([&](const std::optional<std::string>& model, std::function<void(JSONValue)> done) {
        PellamModelsSources sources;
        sources.readKey = [](std::function<void(PellamToolKey)> done) {
            done(PellamToolKey{"pk_test_status_key_1", ""});
        };
        sources.api = [] { return PellamAPI{}; };
        sources.cache = &cache;
        pellamModelsJSON(model, std::move(done), sources);
    });

    EXPECT_FALSE(payload(call("A", "get_status", JSONValue::object({})))["generation_models"]);
    // A plain status must not start a load: the models are fetched only on request.
    EXPECT_EQ(loads, 0);
    const JSONValue all = payload(call("A", "get_status", JSONValue::object({{"models", true}})));
    ASSERT_TRUE(all["generation_models"]);
    const JSONValue& listed = *all["generation_models"];
    ASSERT_TRUE(listed["models"] && listed["models"]->arrayValue());
    EXPECT_EQ(listed["models"]->arrayValue()->size(), 2u);
    EXPECT_EQ(*listed["billing_policy"], JSONValue::object({{"refunds", "failures"}}));
    EXPECT_TRUE(listed.stringMember("selection_guidance"));
    EXPECT_EQ(*all["project"]->stringMember("id"), "p1") << "the rest of the status is there too";

    // Naming a model narrows the list after loading; the cached catalogue itself stays whole.
    const JSONValue one = payload(call("A", "get_status", JSONValue::object({{"models", true}, {"model", "veo-fast"}})));
    const JSONValue& only = *(*one["generation_models"])["models"];
    ASSERT_EQ(only.arrayValue()->size(), 1u);
    EXPECT_EQ(*(*only.arrayValue())[0].stringMember("title"), "Veo Fast");
    EXPECT_EQ(loads, 1) << "the second call is answered from the cache";

    // A model name of 161 characters is turned down as an error that names the argument, instead
    // of being looked up and answered with an empty list.
    const JSONValue tooLong =
        call("A", "get_status", JSONValue::object({{"models", true}, {"model", std::string(161, 'm')}}));
    EXPECT_TRUE(testing::isError(tooLong));
    EXPECT_NE(testing::resultText(tooLong).find("model"), std::string::npos) << testing::resultText(tooLong);
}

// The recorder's part of the status: always its state and permission, the sources only when asked.
TEST_F(AIProjectToolsTest, StatusCarriesTheScreenRecordingPartAndListsSourcesOnlyWhenAsked) {
    auto screen = std::make_shared<testing::FixedScreenSystem>();
    screen->displayList = {testing::display(1, "screen", {0, 0, 1280, 800}, true)};
    // The window's id is a number here but text in the answer, "4194338".
    screen->windowList = {testing::window(4194338, "XTerm", "Build log")};
    screen->microphoneList = {{"orvik_mic", "Sine microphone"}};
    tools.setScreenSystem(screen);

    const JSONValue plain = payload(call("A", "get_status", JSONValue::object({})));
    EXPECT_EQ(*plain["screen_recording"], JSONValue::object({{"state", "idle"}, {"permission", "granted"}}));
    // The window list was not even read, so a plain status does not pay for listing what nobody
    // asked for.
    EXPECT_EQ(screen->windowReads, 0);

    // The job id comes from a callback asked at the time of the status, as the recorder's part
    // does not know it by itself.
    tools.setScreenRecordingJob([] { return AIScreenRecordingTool::StatusJob{"7", std::nullopt}; });
    const JSONValue listed = payload(call("A", "get_status", JSONValue::object({{"screen", true}})));
    const JSONValue& part = *listed["screen_recording"];
    EXPECT_EQ(*part.stringMember("job_id"), "7");
    EXPECT_EQ(*part["windows"], JSONValue::array({JSONValue::object(
                                    {{"window", "4194338"}, {"app", "XTerm"}, {"size", "800×600"}, {"title", "Build log"}})}));
    EXPECT_EQ(part["displays"]->arrayValue()->size(), 1u);
    EXPECT_EQ(*part["microphones"], JSONValue::array({JSONValue::object({{"name", "Sine microphone"}, {"default", false}})}));
    EXPECT_EQ(*part.stringMember("microphone_permission"), "granted");
}

TEST_F(AIProjectToolsTest, WhileTheScreenIsRecordedProjectsAreNeitherOpenedCreatedNorClosed) {
    const fs::path file = makeProjectFile("Cut.orvik");
    const std::string there = (folder / "out").string();
    // p1 exists before the recording starts, so that the close call below has a real project of
    // its own to be refused on.
    ASSERT_EQ(*payload(call("A", "new_project", JSONValue::object({{"name", "Mine"}, {"folder", there}})))
                   .stringMember("project"),
              "p1");
    // The three refusals share this middle part; they differ in the reason before it and in the
    // advice after it.
    const auto refusalOf = [&](const std::string& prefix) {
        return prefix + ", so projects cannot be opened, created or closed now. ";
    };
    const std::string running = refusalOf("A screen recording is running in Orvik") +
                                "Stop it first with record_screen action=stop, or wait until it finishes (get_status "
                                "shows it).";
    const std::string waiting = refusalOf("A screen recording is waiting for a decision (/rec/Screen.mov)") +
                                "Ask the user whether to add it to the timeline or keep only the file, or discard it; "
                                "then call record_screen action=resolve with that decision.";
    // With no file the text says "a recording" in place of a path, and with the second member of
    // the decision false it does not offer to discard it.
    const std::string waitingWithoutFile = refusalOf("A screen recording is waiting for a decision (a recording)") +
                                           "Ask the user whether to add it to the timeline or keep only the file; "
                                           "then call record_screen action=resolve with that decision.";
    struct Case {
        std::optional<ScreenRecordingCoordinator::PendingDecision> pending;
        std::string text;
    };
    // The recorder is busy in all three cases; what is pending decides the wording, with nothing
    // pending meaning that it is still recording.
    const std::vector<Case> cases{{std::nullopt, running},
                                  {ScreenRecordingCoordinator::PendingDecision{"/rec/Screen.mov", true}, waiting},
                                  {ScreenRecordingCoordinator::PendingDecision{std::nullopt, false}, waitingWithoutFile}};
    for (const Case& c : cases) {
        recorder.setBusy(true);
        recorder.setPendingDecision(c.pending);
        // The three tools must give the same text, so the check has to come before each of them
        // looks at its own arguments.
        for (const auto& [tool, arguments] : std::vector<std::pair<std::string, JSONValue>>{
                 {"open_project", JSONValue::object({{"path", file.string()}})},
                 {"new_project", JSONValue::object({{"name", "Other"}, {"folder", there}})},
                 {"close_project", JSONValue::object({{"project", "p1"}})}}) {
            const JSONValue result = call("A", tool, arguments);
            EXPECT_TRUE(testing::isError(result)) << tool;
            EXPECT_EQ(testing::resultText(result), c.text) << tool;
        }
    }
    // Nothing was opened, created or closed.
    EXPECT_EQ(registry.allProjects().size(), 1U);
    // No file may be left behind either: the refusal comes before anything is written to disk.
    EXPECT_FALSE(fs::exists(folder / "out" / "Other.orvik"));
    EXPECT_TRUE(sessions.ownership().owners.contains("p1"));

    // Once the recorder is at rest again, the same calls go ahead.
    recorder.setPendingDecision(std::nullopt);
    // Both the pending decision and the busy state have to be cleared before projects can change
    // again.
    recorder.setBusy(false);
    EXPECT_EQ(*payload(call("A", "close_project", JSONValue::object({{"project", "p1"}}))).stringMember("closed"), "p1");
    // Closing p1 left the main window empty, so the file opens there and takes the id p1 once
    // more.
    EXPECT_EQ(*payload(call("A", "open_project", JSONValue::object({{"path", file.string()}}))).stringMember("project"),
              "p1");
}

// A recording found at launch belongs to no project of this run: the session opens or creates the
// one to add it to, in a window of its own, but closing still waits for the decision.
TEST_F(AIProjectToolsTest, ARecordingFoundAtLaunchLetsProjectsOpenButNotClose) {
    const fs::path file = makeProjectFile("Cut.orvik");
    const std::string there = (folder / "out").string();
    recorder.setBusy(true);
    // The third member marks a recording found at launch; the other two give its file and allow it
    // to be discarded.
    recorder.setPendingDecision(ScreenRecordingCoordinator::PendingDecision{"/rec/Screen.mov", true, true});
    // The main window is empty, and normally the file would open there as p1. While the recording
    // waits it gets a project of its own, p2.
    EXPECT_EQ(*payload(call("A", "open_project", JSONValue::object({{"path", file.string()}}))).stringMember("project"),
              "p2");
    EXPECT_EQ(*payload(call("A", "new_project", JSONValue::object({{"name", "Other"}, {"folder", there}})))
                   .stringMember("project"),
              "p3");
    const JSONValue closing = call("A", "close_project", JSONValue::object({{"project", "p2"}}));
    EXPECT_TRUE(testing::isError(closing));
    // The text says only that projects cannot be closed, since opening and creating just went
    // ahead.
    EXPECT_EQ(testing::resultText(closing),
              "A screen recording is waiting for a decision (/rec/Screen.mov), so projects cannot be closed now. "
              "Ask the user whether to add it to the timeline or keep only the file, or discard it; then call "
              "record_screen action=resolve with that decision.");
    // The refused close leaves A's claim in place, so A can go on working in p2 and close it after
    // the decision.
    EXPECT_TRUE(sessions.ownership().owners.contains("p2"));
    // The main window's project stays: it could not close while the recording waits.
    EXPECT_FALSE(registry.primary().documentURL().has_value());
}

}  // namespace
}  // namespace tavlen
