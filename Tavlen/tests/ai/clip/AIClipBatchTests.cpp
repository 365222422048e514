// edit_clips on a real project: all entries land as one "Edit Timeline" step, a failed entry
// leaves the project as it was, and the user's Stop during preparation applies nothing.
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"

#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/clip/AIClipEditTools.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Clip edits go through the tool's own entry point, on a project with two 4-second clips on the
// main track, at 0 and 4 s. run() passes JSON arguments and catches the answer, which is either a
// result or an error, and the tests compare the whole timeline with a copy taken beforehand.
// SetUp() gives the tools the shared rounds and puts the project's short ID into the context, so a
// stop made on that project's round reaches the same edit call.
class AIClipBatchTest : public ::testing::Test, protected testing::AIWorkspaceParts {
protected:
    void SetUp() override {
        testing::eventLoop();
        tools.setRounds(&rounds);
        registry.primary().mutate([&](TimelineState& s) {
            for (double start : {0.0, 4.0}) {
                EditClip c;
                c.sourceURL = "file:///media/a.mov";
                c.sourceDuration = 4;
                c.timelineStart = start;
                s.mainClips.push_back(c);
            }
        });
        context.projectID = registry.shortID(registry.primary());
    }
    VideoEditProject& project() { return registry.primary(); }
    // The short IDs are worked out from the current state on each call, so they match the timeline
    // the tool is about to look up.
    std::string id(std::size_t i) { return AIShortIDs(project().state()).shortID(project().state().mainClips[i].id); }
    // The answer arrives through a callback that must fire before editClips() returns, since `end`
    // is read straight afterwards without turning any events.
    AIToolRouter::BodyEnd run(JSONValue arguments) {
        std::optional<AIToolRouter::BodyEnd> end;
        tools.editClips(AIToolArguments{std::move(arguments)}, context, [&](AIToolRouter::BodyEnd e) { end = std::move(e); });
        EXPECT_TRUE(end);  // nothing here waits for media
        return std::move(*end);
    }

    // The registry and the session come before `tools`, which is constructed from them.
    // `workspace` is inherited, so it exists even earlier.
    OpenProjects registry;
    AISession session;
    AIRounds rounds;
    AIClipEditTools tools{registry, session, workspace};
    AICallContext context;
};

TEST_F(AIClipBatchTest, OneStepOrNothing) {
    const TimelineState before = project().state();
    const bool couldUndo = project().canUndo();
    // The second entry fails: nothing of the first is applied, and no step is added.
    auto failed = run(JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"clip_id", id(0)}, {"muted", true}}),
                                                                     JSONValue::object({{"clip_id", id(1)}, {"speed", 9}})})}}));
    ASSERT_TRUE(std::holds_alternative<AIToolError>(failed));
    const AIToolError& error = std::get<AIToolError>(failed);
    // The first "Nothing was applied" belongs to the entry's own refusal, and the batch adds the
    // last sentence. The entry number counts from zero, here and in the details.
    EXPECT_EQ(error.message(), "clips[1]: speed must be 0.1 to 8.0; requested 9.0. Use 8.0. Nothing was applied. Nothing in this batch was applied.");
    EXPECT_EQ((*error.details)["index"]->doubleValue(), 1);
    EXPECT_TRUE(project().state() == before);
    EXPECT_EQ(project().canUndo(), couldUndo);

    auto done = run(JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"clip_id", id(0)}, {"muted", true}}),
                                                                   JSONValue::object({{"clip_id", id(1)}, {"hidden", true}})})}}));
    ASSERT_TRUE(std::holds_alternative<AIToolResult>(done));
    EXPECT_TRUE(std::get<AIToolResult>(done).changedProject);
    EXPECT_TRUE(project().state().mainClips[0].isMuted);
    EXPECT_TRUE(project().state().mainClips[1].isHidden);
    EXPECT_EQ(project().undoActionName(), "Edit Timeline");
    // A single undo brings back both clips, which proves that the two entries were one step.
    project().undo();
    EXPECT_TRUE(project().state() == before);

    // Entries that change nothing answer "unchanged" and leave the project unchanged.
    auto same = run(JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"clip_id", id(0)}})})}}));
    ASSERT_TRUE(std::holds_alternative<AIToolResult>(same));
    EXPECT_FALSE(std::get<AIToolResult>(same).changedProject);
    EXPECT_EQ(*std::get<AIToolResult>(same).payload["unchanged"], JSONValue(true));
}

TEST_F(AIClipBatchTest, StopDuringPreparationAppliesNothing) {
    const TimelineState before = project().state();
    // The round is found by the same project ID that the context carries. Stopping it before the
    // call makes the tool refuse at its first entry, clips[0], although that entry is valid.
    rounds.round(*context.projectID).beginWorking(project());
    rounds.round(*context.projectID).stop();
    auto stopped = run(JSONValue::object({{"clips", JSONValue::array({JSONValue::object({{"clip_id", id(0)}, {"muted", true}})})}}));
    ASSERT_TRUE(std::holds_alternative<AIToolError>(stopped));
    EXPECT_EQ(std::get<AIToolError>(stopped).message(), "clips[0]: The user stopped the AI. Nothing in this batch was applied.");
    EXPECT_TRUE(project().state() == before);
}

}  // namespace
}  // namespace tavlen
