/*
 * Tests how a run of AI edits is tracked, ended and undone, and how the undo, seek and set_view
 * tools answer. The first tests drive AIRound directly: beginWorking takes a snapshot, edits are
 * made on the project and counted separately with countChange, and restoreSnapshot, idleTimeout or
 * stop then closes the story. The later tests send tool calls through an AIToolRouter wired to a
 * real project registry and check both the answer text and the resulting project state. There, the
 * undo tool and the test share one round, reached through the router's rounds.
 */
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/project/AIViewTools.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

class AIRoundTest : public ::testing::Test {
protected:
    void SetUp() override { testing::eventLoop(); }
    // GoogleTest builds a new fixture for each test, so volume changes and undo steps never carry
    // over from one test to the next.
    VideoEditProject project;
};

TEST_F(AIRoundTest, ARoundIsUndoneAsOneStep) {
    // Made before the round begins, so the snapshot holds 0.9 rather than the starting volume, and
    // the restore has a distinct value to return to.
    project.mutate([](TimelineState& s) { s.masterVolume = 0.9; });
    AIRound round("p1");
    round.beginWorking(project);
    EXPECT_EQ(round.phase(), AIRound::Phase::working);
    // A snapshot exists by now, but with no change counted the restore is refused and adds no undo
    // step.
    EXPECT_FALSE(round.restoreSnapshot(project));  // nothing changed yet

    // The round does not count edits by watching the project here; each mutate is paired with its
    // own countChange.
    for (double volume : {0.5, 0.4, 0.3}) {
        project.mutate([volume](TimelineState& s) { s.masterVolume = volume; });
        round.countChange();
    }
    // A second begin while working keeps the first snapshot.
    round.beginWorking(project);
    // Had the second begin taken a new snapshot, this would restore 0.3. The first one is kept, so
    // all three edits go at once and the volume returns to 0.9.
    ASSERT_TRUE(round.restoreSnapshot(project));
    EXPECT_EQ(project.state().masterVolume, 0.9);
    EXPECT_EQ(round.changeCount(), 0);

    // The restore is one undo step: undoing it brings the AI's edits back.
    project.undo();
    EXPECT_EQ(project.state().masterVolume, 0.3);
}

TEST_F(AIRoundTest, ARoundAfterAnotherDocumentWasLoadedIsRefused) {
    AIRound round("p1");
    round.beginWorking(project);
    project.mutate([](TimelineState& s) { s.masterVolume = 0.2; });
    round.countChange();
    // The snapshot belongs to the document that was open when the round began. After a new
    // generation starts, restoring it would put old content into another document, so the round
    // refuses and the volume stays at 0.2.
    project.startNewDocumentGeneration();
    EXPECT_FALSE(round.canRestore(project));
    EXPECT_FALSE(round.restoreSnapshot(project));
    EXPECT_EQ(project.state().masterVolume, 0.2);
}

TEST_F(AIRoundTest, ARoundEndsByItselfAfterItsLastCall) {
    AIRound changed("p1");
    changed.beginWorking(project);
    EXPECT_TRUE(changed.idleTimerRuns());
    changed.countChange();
    changed.countChange();
    changed.touch("claude-code");
    EXPECT_EQ(changed.clientName(), "Claude Code");
    // Calling the timeout directly stands in for the timer running out, so the test needs no
    // waiting. With two changes counted the round becomes finished and keeps its count; the round
    // without changes below falls back to idle.
    changed.idleTimeout();
    EXPECT_EQ(changed.phase(), AIRound::Phase::finished);
    EXPECT_EQ(changed.changeCount(), 2);
    EXPECT_FALSE(changed.idleTimerRuns());
    // A finished round can still be undone; a new one then replaces its snapshot.
    EXPECT_TRUE(changed.canRestore(project));
    changed.beginWorking(project);
    EXPECT_EQ(changed.phase(), AIRound::Phase::working);
    EXPECT_EQ(changed.changeCount(), 0);

    AIRound unchanged("p2");
    unchanged.beginWorking(project);
    unchanged.idleTimeout();
    EXPECT_EQ(unchanged.phase(), AIRound::Phase::idle);
    // The timer does nothing to a round that is not working.
    unchanged.stop();
    unchanged.idleTimeout();
    EXPECT_EQ(unchanged.phase(), AIRound::Phase::stopped);
}

// Registers one job for p2 and one for p3, then stops p2's round. The round comes from AIRounds
// because the job canceller is set there, and it receives the project id, so only the p2 job may
// be cancelled.
TEST_F(AIRoundTest, StopRefusesCallsForAWhileAndCancelsTheProjectsJobs) {
    AIJobs jobs;
    AIRounds rounds;
    rounds.setJobCanceller([&](const std::string& id) { jobs.cancelJobs(id); });
    std::vector<std::string> cancelled;
    jobs.registerJob(AIJobs::Kind::exportVideo, AICallContext{"A", "AI", "p2", "p2"}, [&] { cancelled.push_back("p2 export"); });
    jobs.registerJob(AIJobs::Kind::transcript, AICallContext{"A", "AI", "p3", "p3"}, [&] { cancelled.push_back("p3 transcript"); });
    AIRound& round = rounds.round("p2");
    round.beginWorking(project);
    round.stop();
    EXPECT_EQ(cancelled, std::vector<std::string>{"p2 export"});
    EXPECT_FALSE(round.idleTimerRuns());
    auto refusal = round.refusalAfterStop();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal,
              "The user pressed Stop on project p2 in Orvik. Nothing was changed. Stop calling tools for it and ask "
              "the user what to do next.");
}

// undo, seek and set_view through the router on a real project registry.
class AIViewToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::eventLoop();
        // The callbacks are matched by position, so the empty entries must stay to keep the id
        // check and the project lookup in their places.
        router.setProjects({[this] { return std::optional(registry.shortID(registry.primary())); },
                            [this](const std::string& id) { return registry.project(id) != nullptr; },
                            {},
                            [this](const std::string& id) { return registry.project(id); },
                            {},
                            {},
                            {},
                            {}});
        tools.install(router);
    }

    // Sends one tool call and returns its result. The answer is captured in a local variable, so
    // the tool must answer before handleToolCall returns; otherwise the expectation fails and an
    // empty value comes back.
    JSONValue call(const std::string& tool, JSONValue arguments) {
        std::optional<AIToolRouter::Answer> answer;
        router.handleToolCall(mcpkit::MCPBridge::Request("c", tool, std::move(arguments)), [] { return true; },
                              [&](AIToolRouter::Answer a) { answer = std::move(a); });
        EXPECT_TRUE(answer);
        return answer ? answer->result : JSONValue();
    }
    // For successful answers, whose text is JSON. Refusals are plain sentences, so tests read
    // those with resultText instead.
    static JSONValue payload(const JSONValue& result) { return JSONValue::decode(testing::resultText(result)); }

    OpenProjects registry;
    AIToolRouter router;
    AISession session;
    // Holds references to the registry and the session, so it must be declared after both.
    AIViewTools tools{registry, session};
};

TEST_F(AIViewToolsTest, UndoSeekAndSetViewAnswer) {
    VideoEditProject& project = registry.primary();
    EXPECT_EQ(testing::resultText(call("undo", JSONValue::object({}))), "Orvik has nothing to undo.");
    EXPECT_EQ(testing::resultText(call("undo", JSONValue::object({{"round", true}}))),
              "There is nothing from this round of AI edits to undo.");
    // Creates four undo steps. The calls below use them up: 0 undoes one (0.4), -1 undoes one
    // (0.5), 1.5 is refused and undoes nothing, and "80" undoes the two that remain, reaching the
    // starting volume 1.0.
    for (const double volume : {0.6, 0.5, 0.4, 0.3})
        project.mutate([volume](TimelineState& s) { s.masterVolume = volume; });
    // Steps below 2 undo one step and more than 50 at most 50; a whole number written as text
    // counts as that number, and a fraction is refused in the reader's words.
    EXPECT_EQ(payload(call("undo", JSONValue::object({{"steps", 0}}))), JSONValue::object({{"undone_steps", 1}, {"project", "p1"}}));
    EXPECT_EQ(payload(call("undo", JSONValue::object({{"steps", -1}}))), JSONValue::object({{"undone_steps", 1}, {"project", "p1"}}));
    EXPECT_EQ(testing::resultText(call("undo", JSONValue::object({{"steps", 1.5}}))), "steps must be a whole number.");
    EXPECT_EQ(payload(call("undo", JSONValue::object({{"steps", "80"}}))), JSONValue::object({{"undone_steps", 2}, {"project", "p1"}}));
    EXPECT_DOUBLE_EQ(project.state().masterVolume, 1.0);

    EXPECT_EQ(testing::resultText(call("seek", JSONValue::object({}))), "time is required.");
    // A negative time is moved to the start instead of being refused.
    EXPECT_EQ(*payload(call("seek", JSONValue::object({{"time", -4}})))["playhead"]->doubleValue(), 0.0);
    EXPECT_EQ(testing::resultText(call("seek", JSONValue::object({{"time", "soon"}}))), "time must be a number.");

    EXPECT_EQ(testing::resultText(call("set_view", JSONValue::object({}))), "mode is required: visible or background.");
    EXPECT_EQ(testing::resultText(call("set_view", JSONValue::object({{"mode", "hidden"}}))),
              "mode must be one of: visible, background.");
    // The mode is accepted in mixed case and answered in lower case.
    const JSONValue view = payload(call("set_view", JSONValue::object({{"mode", "Background"}})));
    EXPECT_EQ(*view.stringMember("view"), "background");
    // Nothing has been marked as opened by this session, so the list is empty although the
    // registry has a primary project.
    EXPECT_EQ(*view["projects"], JSONValue(JSONValue::Array{}));
    // call() names no client, and the view is stored under "anonymous".
    EXPECT_EQ(session.sessionView("anonymous"), AISession::ViewMode::background);
}

TEST_F(AIViewToolsTest, ARoundUndoneLeavesTheRoundNothingToUndo) {
    VideoEditProject& project = registry.primary();
    // Must be the router's own round for p1, since the undo tool looks there; a separate AIRound
    // would be unknown to it.
    AIRound& round = router.rounds().round("p1");
    round.beginWorking(project);
    project.mutate([](TimelineState& s) { s.masterVolume = 0.4; });
    round.countChange();
    EXPECT_EQ(payload(call("undo", JSONValue::object({{"round", true}}))),
              JSONValue::object({{"undone", "round"}, {"project", "p1"}}));
    EXPECT_DOUBLE_EQ(project.state().masterVolume, 1.0);
    // The undo itself is no change of the round: the banner offers nothing, and a second round
    // undo is refused rather than answered as done.
    EXPECT_EQ(round.changeCount(), 0);
    EXPECT_FALSE(round.canRestore(project));
    EXPECT_EQ(testing::resultText(call("undo", JSONValue::object({{"round", true}}))),
              "There is nothing from this round of AI edits to undo.");
    // Undoing the round undo brings the edits back as a change of the round, which can be undone again.
    EXPECT_EQ(payload(call("undo", JSONValue::object({{"steps", 1}}))),
              JSONValue::object({{"undone_steps", 1}, {"project", "p1"}}));
    EXPECT_DOUBLE_EQ(project.state().masterVolume, 0.4);
    // The count goes from 0 back to 1, which makes the round restorable again; its snapshot was
    // kept through the first round undo.
    EXPECT_EQ(round.changeCount(), 1);
    EXPECT_EQ(payload(call("undo", JSONValue::object({{"round", true}}))),
              JSONValue::object({{"undone", "round"}, {"project", "p1"}}));
    EXPECT_DOUBLE_EQ(project.state().masterVolume, 1.0);
}

TEST_F(AIViewToolsTest, SeekKeepsTheSelectionAndSetViewActsOnEveryProjectOfTheSession) {
    EditSelection marked;
    // A random id is enough here, as the test only compares the selection before and after the
    // seek.
    marked.shapeIDs = {platform::Uuid::random()};
    registry.primary().setSelection(marked);
    call("seek", JSONValue::object({{"time", 0}}));
    EXPECT_EQ(registry.primary().selection(), marked);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("orvik-view-" + platform::Uuid::random().toString());
    std::filesystem::create_directories(folder);
    VideoEditProject* second = registry.createProject(folder / "a.orvik", OpenProjects::Show::none);
    VideoEditProject* third = registry.createProject(folder / "b.orvik", OpenProjects::Show::none);
    ASSERT_TRUE(second && third);
    // Marked in the reverse of creation order, so the expected list below shows that projects are
    // answered in the order they were opened.
    router.ownership().markOpened("anonymous", registry.shortID(*third));
    router.ownership().markOpened("anonymous", registry.shortID(*second));
    const JSONValue view = payload(call("set_view", JSONValue::object({{"mode", "background"}})));
    EXPECT_EQ(*view["projects"], JSONValue(JSONValue::Array{registry.shortID(*third), registry.shortID(*second)}));
    // Besides listing the projects, set_view must change the view stored for each of them.
    EXPECT_EQ(session.projectView(registry.shortID(*third)), AISession::ViewMode::background);
    EXPECT_EQ(session.projectView(registry.shortID(*second)), AISession::ViewMode::background);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavlen
