// The batch entry check, the wording of a failed entry, and the one commit that AI timeline
// edits go through: all or nothing, one "Edit Timeline" step, refused when the timeline moved on.
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "mcp-kit/MCPArgumentCheck.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using testing::refusal;
using mcpkit::MCPToolName;

// With the default length, clips at 0, 2 and 4 touch without a gap; the magnet and linkage tests
// count on this.
EditClip clipAt(double start, double length = 2) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

TextOverlay textAt(double start, std::string words) {
    TextOverlay t;
    t.timelineStart = start;
    t.text = std::move(words);
    return t;
}

// Each entry carries its own index as text, so a test can tell that order was kept: the last of
// 100 reads "t99".
JSONValue objects(std::size_t count) {
    JSONValue::Array list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(JSONValue::object({{"text", "t" + std::to_string(i)}}));
    return JSONValue(std::move(list));
}

TEST(AIBatchEntries, TheListIsCheckedBeforeAnyEntry) {
    // Runs the check on one set of arguments and hands back the refusal's words. The list key and
    // the tool stay fixed, so a case needs only its arguments and the expected sentence.
    auto check = [](JSONValue arguments) {
        return refusal([&] { AIBatchEdit::validateEntries(AIToolArguments{std::move(arguments)}, "texts", MCPToolName::setTexts); });
    };
    struct Case {
        const char* name;
        JSONValue arguments;
        std::string message;
    };
    // A value of the wrong type gets its own sentence, while a missing key, null and an empty list
    // share one. 101 is the first count above the limit. Indexes in the messages count from zero,
    // so the 3 in second place is texts[1].
    const std::vector<Case> cases{
        {"a string", JSONValue::object({{"texts", "one"}}), "texts must be a list."},
        {"missing", JSONValue::object({}), "texts must be a non-empty list."},
        {"null", JSONValue::object({{"texts", JSONValue()}}), "texts must be a non-empty list."},
        {"empty", JSONValue::object({{"texts", JSONValue(JSONValue::Array{})}}), "texts must be a non-empty list."},
        {"101 objects", JSONValue::object({{"texts", objects(101)}}), "texts accepts at most 100 entries per batch."},
        {"a number after an object",
         JSONValue::object({{"texts", JSONValue::array({JSONValue::object({{"text", "a"}}), 3})}}),
         "texts[1] must be an object. Nothing was applied."},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.arguments), c.message) << c.name;

    // The kit's own check of argument names speaks first.
    const JSONValue unknown = JSONValue::object({{"texts", objects(1)}, {"bogus", 1}});
    // The expected words are asked from the kit instead of being written out here, so this check
    // pins down which refusal comes first and not how the kit phrases it.
    const auto problem = mcpkit::MCPArgumentCheck::problem(MCPToolName::setTexts, unknown);
    ASSERT_TRUE(problem);
    EXPECT_EQ(check(unknown), *problem);

    // One and exactly 100 entries pass, in their order; the clips list names its own key.
    EXPECT_EQ(AIBatchEdit::validateEntries(AIToolArguments{JSONValue::object({{"texts", objects(1)}})}, "texts",
                                           MCPToolName::setTexts)
                  .size(),
              1u);
    // The limit itself is still accepted. The size is asserted before entry 99 is read, since a
    // shorter list would make that read invalid.
    const auto hundred = AIBatchEdit::validateEntries(AIToolArguments{JSONValue::object({{"texts", objects(100)}})},
                                                      "texts", MCPToolName::setTexts);
    ASSERT_EQ(hundred.size(), 100u);
    EXPECT_EQ(*hundred[99].at("text").stringValue(), "t99");
    EXPECT_EQ(refusal([] {
                  AIBatchEdit::validateEntries(AIToolArguments{JSONValue::object({})}, "clips", MCPToolName::editClips);
              }),
              "clips must be a non-empty list.");
}

TEST(AIBatchEntries, AFailedEntryNamesItsListAndIndex) {
    // The wrapped message is built in three parts: list and index, the inner message unchanged,
    // then the sentence about the batch. An error that came without details gains none.
    const AIToolError plain = AIBatchEdit::failure(AIToolError("T9 is not a text. Call get_timeline for text ids."), "texts", 2);
    EXPECT_EQ(plain.message(), "texts[2]: T9 is not a text. Call get_timeline for text ids. Nothing in this batch was applied.");
    EXPECT_FALSE(plain.details);
    // A plain-text refusal reaches the AI as text.
    EXPECT_EQ(testing::resultText(plain.resultJSON()), plain.message());

    // Existing details are kept and gain the batch name and the entry's index. The batch's own
    // index wins over an inner member of the same name: "kept?" becomes 7, while "parameter" stays
    // "x".
    const AIToolError detailed = AIBatchEdit::failure(
        AIToolError("x is out of range.", JSONValue::object({{"parameter", "x"}, {"index", "kept?"}})), "shapes", 7);
    ASSERT_TRUE(detailed.details);
    EXPECT_EQ(*detailed.details->stringMember("batch"), "shapes");
    EXPECT_EQ((*detailed.details)["index"]->doubleValue(), 7);
    EXPECT_EQ(*detailed.details->stringMember("parameter"), "x");
    // With details the result's text is a JSON object instead of the bare sentence: the wrapped
    // message moves to "error", and "changed" says false.
    const JSONValue answer = JSONValue::decode(testing::resultText(detailed.resultJSON()));
    EXPECT_EQ(*answer.stringMember("error"), "shapes[7]: x is out of range. Nothing in this batch was applied.");
    EXPECT_EQ(answer["changed"]->boolValue(), false);

    // An inner sentence about nothing being applied stays; details that are empty stay empty;
    // any other error gives its description.
    EXPECT_EQ(AIBatchEdit::failure(AIToolError("Nothing was applied.", JSONValue::object({})), "clips", 0).message(),
              "clips[0]: Nothing was applied. Nothing in this batch was applied.");
    // An empty details object counts as no details, so neither the batch name nor the index is
    // added to it.
    EXPECT_FALSE(AIBatchEdit::failure(AIToolError("m", JSONValue::object({})), "clips", 0).details);
    // The description is joined as it stands, which is why no full stop separates "disk full" from
    // the closing sentence.
    EXPECT_EQ(AIBatchEdit::failure(std::runtime_error("disk full"), "paragraphs", 12).message(),
              "paragraphs[12]: disk full Nothing in this batch was applied.");
}

class AIBatchCommit : public ::testing::Test {
protected:
    void SetUp() override {
        testing::eventLoop();
        // The history is cleared after the starting state is set, so the undo depths counted in
        // the tests cover only what each test does itself.
        project.setState(base());
        project.removeAllUndoActions();
    }
    // Three touching clips from 0 to 6, with one text over the first clip and one over the second.
    // The linkage test needs each text to sit on a main clip.
    static TimelineState base() {
        TimelineState s;
        s.mainClips = std::vector<EditClip>{clipAt(0), clipAt(2), clipAt(4)};
        s.textOverlays = std::vector<TextOverlay>{textAt(1, "one"), textAt(3, "two")};
        return s;
    }
    // Every text rewritten, one entry at a time, on the working copy.
    static AIBatchEdit rewritten(const TimelineState& from, int entries) {
        AIBatchEdit batch = AIBatchEdit::begin(from);
        for (int i = 0; i < entries; ++i) {
            // The list is read back from the working copy in each round, so later entries build on
            // earlier ones. Working from the starting list instead would keep only the last
            // entry's change.
            std::vector<TextOverlay> texts = batch.next.textOverlays;
            texts[static_cast<std::size_t>(i) % texts.size()].text = "entry " + std::to_string(i);
            batch.next.textOverlays = texts;
        }
        return batch;
    }
    VideoEditProject project;
};

TEST_F(AIBatchCommit, ABatchOfManyEntriesIsOneEditTimelineStep) {
    const TimelineState before = project.state();
    const AIBatchEdit batch = rewritten(before, 100);
    EXPECT_TRUE(project.state() == before);  // preparing touched nothing
    // The third argument lets the preview rebuild, and the fourth skips the magnet and linkage
    // rules. Both are off here, so the rules run but find no clip that moved.
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, false, false);
    EXPECT_EQ(settled, AIBatchEdit::Settlement{});
    // Entries take turns on the two texts by i % 2, so text 0 is last written by entry 98 and text
    // 1 by entry 99.
    EXPECT_EQ(project.state().textOverlays[0].text, "entry 98");
    EXPECT_EQ(project.history().undoDepth(), 1u);
    EXPECT_EQ(project.undoActionName(), "Edit Timeline");
    // A single undo must take back all 100 entries, and a single redo must bring back exactly the
    // prepared state.
    project.undo();
    EXPECT_TRUE(project.state() == before);
    EXPECT_FALSE(project.canUndo());
    project.redo();
    EXPECT_TRUE(project.state() == batch.next);
}

TEST_F(AIBatchCommit, ABatchThatChangesNothingLeavesNoStep) {
    const AIBatchEdit batch = AIBatchEdit::begin(project.state());
    // Asking for a preview rebuild does not turn an unchanged batch into an undo step.
    EXPECT_EQ(AIBatchEdit::commit(batch, project, true, false), AIBatchEdit::Settlement{});
    EXPECT_FALSE(project.canUndo());
}

TEST_F(AIBatchCommit, ATimelineEditedMeanwhileRefusesTheBatchAndKeepsTheEdit) {
    const AIBatchEdit batch = rewritten(project.state(), 2);
    // The volume is a field the batch never touches, yet the batch is still refused: what counts
    // is whether the timeline changed since begin, not whether the two edits collide.
    project.mutate([](TimelineState& s) { s.masterVolume = 0.4; });
    const TimelineState users = project.state();
    EXPECT_EQ(refusal([&] { AIBatchEdit::commit(batch, project, true, false); }), AIBatchEdit::timelineMovedText);
    EXPECT_TRUE(project.state() == users);
    // The one step is the volume change made above; the refused batch adds none and removes none.
    EXPECT_EQ(project.history().undoDepth(), 1u);
    try {
        // The same commit is tried again to look at the error itself. The refusal is plain text,
        // with no details for the caller to read.
        AIBatchEdit::commit(batch, project, true, false);
    } catch (const AIToolError& error) {
        EXPECT_FALSE(error.details);
    }
}

TEST_F(AIBatchCommit, TheMagnetClosesUpTheMainTrackAndSaysHowManyClipsMoved) {
    // The magnet is part of the timeline state, so it is switched on before the batch begins.
    // Switched on later, it would count as an edit made meanwhile and the commit would be refused.
    project.mutate([](TimelineState& s) { s.mainMagnet = true; });
    project.setLinkageEnabled(false);
    project.removeAllUndoActions();
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    std::vector<EditClip> clips = batch.next.mainClips.get();
    clips.erase(clips.begin());  // a gap at the start: the magnet pulls both others in
    batch.next.mainClips = clips;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, false, false);
    // Without the first clip, the ones at 2 and 4 close up to 0 and 2, so two clips count as
    // moved.
    EXPECT_EQ(settled.magnetMoved, 2);
    EXPECT_EQ(project.state().mainClips.get()[0].timelineStart, 0);
    // Linkage is off: its fields stay zero although main-track clips moved.
    EXPECT_EQ(settled.linkageMoved, 0);
    EXPECT_EQ(settled.linkageDeleted, 0);
    EXPECT_TRUE(settled.shortenedSubtitles.empty());
    // The magnet's moves belong to the same step as the deletion, so one undo takes back both.
    EXPECT_EQ(project.history().undoDepth(), 1u);
}

TEST_F(AIBatchCommit, LinkageMovesWhatSitsOnAMovedMainClip) {
    // The test relies on linkage being on in a new project, so it stops here if that default
    // changes.
    ASSERT_TRUE(project.linkageEnabled());
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    std::vector<EditClip> clips = batch.next.mainClips.get();
    // Every clip moves by the same 10, so the texts at 1 and 3, which sit on the first two clips,
    // should follow to 11 and 13. That makes two linked items moved.
    for (EditClip& c : clips) c.timelineStart += 10;
    batch.next.mainClips = clips;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, false, false);
    EXPECT_EQ(settled.linkageMoved, 2);
    EXPECT_EQ(project.state().textOverlays[0].timelineStart, 11);
    EXPECT_EQ(project.history().undoDepth(), 1u);
}

TEST_F(AIBatchCommit, APlainCommitSkipsTheRulesButIsOneStep) {
    project.mutate([](TimelineState& s) { s.mainMagnet = true; });
    project.removeAllUndoActions();
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    std::vector<EditClip> clips = batch.next.mainClips.get();
    clips.erase(clips.begin());
    batch.next.mainClips = clips;
    // The same deletion as in the magnet test, but the last argument skips the rules. The clip at
    // 2 is not pulled to 0, and the settlement has nothing to tell.
    EXPECT_EQ(AIBatchEdit::commit(batch, project, true, true), AIBatchEdit::Settlement{});
    EXPECT_EQ(project.state().mainClips.get()[0].timelineStart, 2);  // the gap stays
    EXPECT_EQ(project.history().undoDepth(), 1u);
    EXPECT_EQ(project.undoActionName(), "Edit Timeline");
}

TEST_F(AIBatchCommit, ACommitInsideAnOpenStepJoinsIt) {
    const TimelineState before = project.state();
    project.transaction("Edit Timeline", [&] {
        project.mutate([](TimelineState& s) { s.masterVolume = 0.7; });
        // The batch begins from the state after the volume change. Begun from the state before it,
        // the commit would be refused because the timeline had moved on, even though the change is
        // in the same open step.
        AIBatchEdit::commit(rewritten(project.state(), 3), project, false, false);
        EXPECT_TRUE(project.history().isInTransaction());
    });
    EXPECT_EQ(project.history().undoDepth(), 1u);
    // One undo takes back the volume and the texts together, since the commit opened no step of
    // its own.
    project.undo();
    EXPECT_TRUE(project.state() == before);
}

TEST_F(AIBatchCommit, OnlyTheRebuildSwitchLetsThePreviewFollow) {
    const std::uint64_t start = project.preview().generation();
    AIBatchEdit::commit(rewritten(project.state(), 1), project, false, false);
    // The text did change, yet the preview's generation stays the same because the commit was told
    // not to rebuild.
    EXPECT_EQ(project.preview().generation(), start);
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    std::vector<EditClip> clips = batch.next.mainClips.get();
    // The last clip is shortened from 2 to 1, so this commit has a real change to show in the
    // preview.
    clips.back().sourceDuration = 1;
    batch.next.mainClips = clips;
    AIBatchEdit::commit(batch, project, true, false);
    // Only growth is required; how many generations one rebuild takes is left open.
    EXPECT_GT(project.preview().generation(), start);
}

}  // namespace
}  // namespace tavlen
