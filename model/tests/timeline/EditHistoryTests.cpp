/*
 * Tests undo history over timeline states, along with the two things it rests on: lists that
 * copies share until one is written, and change sets that say what an edit touched. An edit runs
 * through commit, which compares the result with the state before and records a step only if
 * something differs. Transactions fold several commits into one step, and the stored steps are
 * bounded by count and by memory. Sharing is what keeps steps small, so a write that needlessly
 * splits a list costs memory as well as time.
 */
#include "model/edits/EditHistory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;

namespace {

EditClip clipAt(double start, double length = 2) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

// Has something in each list the tests edit by index. The overlay clip is the only one that starts
// at 1, and a test below finds it by that.
TimelineState sample() {
    TimelineState s;
    s.mainClips = {clipAt(0), clipAt(2), clipAt(4)};
    EditLane overlay;
    overlay.clips = {clipAt(1)};
    s.overlayTracks = {overlay};
    EditLane audio;
    audio.clips = {clipAt(0, 6)};
    s.audioTracks = {audio};
    SubtitleDocumentModel doc;
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    cue.text = "hello";
    doc.cues = {cue};
    s.subtitle = doc;
    return s;
}

}  // namespace

TEST(SharedTimelineLists, CopiesShareUntilOneIsWritten) {
    TimelineState a = sample();
    TimelineState b = a;
    EXPECT_TRUE(a.mainClips.sharesStorageWith(b.mainClips));
    EXPECT_TRUE(a.subtitle.sharesStorageWith(b.subtitle));
    // Asking for edit access is what splits the storage, so reads should go through the plain
    // index.
    b.mainClips.edit(1).volume = 0.5;
    EXPECT_FALSE(a.mainClips.sharesStorageWith(b.mainClips));
    EXPECT_EQ(a.mainClips[1].volume, 1) << "the other timeline keeps its value";
    EXPECT_TRUE(a.overlayTracks.sharesStorageWith(b.overlayTracks)) << "untouched lists stay shared";
    EXPECT_FALSE(a == b);
    // The value is back to what it was but the storage stays separate, so this comparison cannot
    // rely on shared pointers.
    b.mainClips.edit(1).volume = 1;
    EXPECT_TRUE(a == b) << "equality compares values once the storage differs";
}

TEST(SharedTimelineLists, EditingEveryClipKeepsUnchangedListsShared) {
    TimelineState a = sample();
    TimelineState b = a;
    // The function is offered every clip, but a list whose clips all come out unchanged must not
    // be split.
    b.editEveryClip([](EditClip& c) {
        if (c.timelineStart == 1) c.isHidden = true;  // only the overlay clip
    });
    EXPECT_TRUE(a.mainClips.sharesStorageWith(b.mainClips));
    EXPECT_TRUE(a.audioTracks.sharesStorageWith(b.audioTracks));
    EXPECT_FALSE(a.overlayTracks.sharesStorageWith(b.overlayTracks));
    EXPECT_TRUE(b.overlayTracks[0].clips[0].isHidden);
    EXPECT_FALSE(a.overlayTracks[0].clips[0].isHidden);
}

TEST(EditHistory, UndoAndRedoRestoreEqualStates) {
    EditHistory h;
    // Sets the starting state without making a step, which is why undo stops here after the two
    // commits are taken back.
    h.assign(sample());
    const TimelineState start = h.state();
    h.commit({"Edit Timeline", [](TimelineState& s) { s.mainClips.edit(0).volume = 0.25; }});
    const TimelineState afterFirst = h.state();
    h.commit({"Edit Timeline", [](TimelineState& s) { s.shapes.push_back(ShapeAnnotation{}); }});
    const TimelineState afterSecond = h.state();
    ASSERT_EQ(h.undoDepth(), 2u);
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.state(), afterFirst);
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.state(), start);
    EXPECT_FALSE(h.undo());
    ASSERT_TRUE(h.redo());
    EXPECT_EQ(h.state(), afterFirst);
    ASSERT_TRUE(h.redo());
    EXPECT_EQ(h.state(), afterSecond);
    EXPECT_FALSE(h.redo());
}

TEST(EditHistory, AnEditThatChangesNothingIsNoStep) {
    EditHistory h;
    h.assign(sample());
    // The volume is already 1, so writing it splits the list but leaves the value equal. Steps are
    // decided by value, not by storage.
    ChangeSet c = h.commit({"Edit Timeline", [](TimelineState& s) { s.mainClips.edit(0).volume = 1; }});
    EXPECT_FALSE(c.any());
    EXPECT_FALSE(h.canUndo());
}

TEST(EditHistory, ANewStepDropsTheRedoSteps) {
    EditHistory h;
    h.commit({"a", [](TimelineState& s) { s.masterVolume = 0.5; }});
    h.undo();
    ASSERT_TRUE(h.canRedo());
    // A fresh edit after an undo starts a new branch, so the undone step can no longer be redone.
    h.commit({"b", [](TimelineState& s) { s.mainVolume = 0.5; }});
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(h.undoName(), "b");
}

TEST(EditHistory, ATransactionIsOneStepAndNests) {
    EditHistory h;
    h.assign(sample());
    const TimelineState start = h.state();
    h.transaction("AI round", [&] {
        h.commit({"x", [](TimelineState& s) { s.masterVolume = 0.5; }});
        // The inner transaction joins the outer one: it adds no step, and its name is not kept.
        h.transaction("inner", [&] { h.commit({"y", [](TimelineState& s) { s.mainVolume = 0.5; }}); });
        h.commit({"z", [](TimelineState& s) { s.mainHidden = true; }});
    });
    EXPECT_EQ(h.undoDepth(), 1u);
    EXPECT_EQ(h.undoName(), "AI round");
    h.undo();
    EXPECT_EQ(h.state(), start);
}

TEST(EditHistory, AnEmptyTransactionLeavesNoStep) {
    EditHistory h;
    h.transaction("nothing", [&] { h.commit({"x", [](TimelineState&) {}}); });
    EXPECT_FALSE(h.canUndo());
}

TEST(EditHistory, ATransactionThatThrowsStillEnds) {
    EditHistory h;
    EXPECT_THROW(h.transaction("t",
                               [&] {
                                   // This commit ran before the throw and is kept: the transaction
                                   // closes with it as one step, which can still be undone.
                                   h.commit({"x", [](TimelineState& s) { s.masterVolume = 0.2; }});
                                   throw std::runtime_error("stop");
                               }),
                 std::runtime_error);
    EXPECT_FALSE(h.isInTransaction());
    EXPECT_EQ(h.undoDepth(), 1u);
}

TEST(EditHistory, DepthIsBounded) {
    // The memory limit is far out of reach, so only the limit of 5 steps applies.
    EditHistory h(EditHistory::Limits{5, std::size_t{1} << 30});
    for (int i = 1; i <= 12; ++i) h.commit({"v", [i](TimelineState& s) { s.masterVolume = i / 100.0; }});
    EXPECT_EQ(h.undoDepth(), 5u);
    // Twelve commits set 0.01 to 0.12 and the last five steps survive. Undoing them all ends at
    // the state left by the seventh commit, 0.07.
    while (h.undo()) {
    }
    EXPECT_DOUBLE_EQ(h.state().masterVolume, 0.07) << "the oldest steps went first";
}

TEST(EditHistory, MemoryIsBounded) {
    TimelineState big;
    std::vector<EditClip> clips;
    for (int i = 0; i < 200; ++i) clips.push_back(clipAt(i * 2));
    big.mainClips = clips;
    const std::size_t one = EditHistory::approximateBytes(big);
    // Room for three full copies of the timeline, with a step limit too high to matter.
    EditHistory h(EditHistory::Limits{1000, one * 3});
    h.assign(big);
    // Every step rewrites the whole main track, so each holds a full copy of it.
    for (int i = 0; i < 10; ++i)
        h.commit({"all", [i](TimelineState& s) {
                      // Every round writes a volume that differs from the round before; an equal
                      // one would make no step and the limit would go untested.
                      for (std::size_t k = 0; k < s.mainClips.size(); ++k) s.mainClips.edit(k).volume = 0.1 * (i + 1);
                  }});
    EXPECT_LE(h.approximateBytes(), one * 3);
    // The limit must drop old steps without emptying the history.
    EXPECT_GE(h.undoDepth(), 1u);
    EXPECT_LT(h.undoDepth(), 10u);
}

TEST(EditHistory, AOneClipStepHoldsOnlyWhatChanged) {
    TimelineState big;
    std::vector<EditLane> lanes(20);
    for (auto& lane : lanes) {
        std::vector<EditClip> clips;
        for (int i = 0; i < 50; ++i) clips.push_back(clipAt(i * 2));
        lane.clips = clips;
    }
    big.overlayTracks = lanes;
    EditHistory h;
    h.assign(big);
    h.commit({"one", [](TimelineState& s) { s.overlayTracks.edit(3).clips.edit(7).volume = 0.5; }});
    // The step touches one lane of 50 clips out of 1,000. A copy of the whole timeline would break
    // this bound of a tenth.
    EXPECT_LT(h.approximateBytes() * 10, EditHistory::approximateBytes(big));
}

struct ChangeCase {
    const char* name;
    std::function<void(TimelineState&)> edit;
    // What ChangeSet::between must report exactly; a flag too many fails the row just as a missing
    // one does.
    ChangeSet expected;
};


TEST(ChangeSetTable, NamesWhatChanged) {
    // Starts from an empty change set and turns on the named flags, so each row lists only what it
    // expects.
    auto make = [](auto fn) {
        ChangeSet c;
        fn(c);
        return c;
    };
    // audioMixOnly holds when every difference is a level: clip, lane or master volume, or an
    // audio fade. Muting, hiding a lane and adding a sound scene do not count, and one moved clip
    // next to a volume change is enough to clear it.
    const std::vector<ChangeCase> cases = {
        {"main clip volume", [](TimelineState& s) { s.mainClips.edit(0).volume = 0.5; },
         make([](ChangeSet& c) { c.mainClips = true; c.audioMixOnly = true; })},
        {"main clip moved", [](TimelineState& s) { s.mainClips.edit(0).timelineStart = 9; },
         make([](ChangeSet& c) { c.mainClips = true; })},
        {"clip muted", [](TimelineState& s) { s.mainClips.edit(0).isMuted = true; },
         make([](ChangeSet& c) { c.mainClips = true; })},
        {"sound scene added", [](TimelineState& s) { s.mainClips.edit(0).soundScene = SoundScene{}; },
         make([](ChangeSet& c) { c.mainClips = true; })},
        {"lane volume", [](TimelineState& s) { s.audioTracks.edit(0).volume = 0.3; },
         make([](ChangeSet& c) { c.lanes = true; c.audioMixOnly = true; })},
        {"lane hidden", [](TimelineState& s) { s.audioTracks.edit(0).isHidden = true; },
         make([](ChangeSet& c) { c.lanes = true; })},
        {"audio fade", [](TimelineState& s) { s.audioTracks.edit(0).clips.edit(0).fadeInDuration = 1; },
         make([](ChangeSet& c) { c.lanes = true; c.audioMixOnly = true; })},
        {"master volume", [](TimelineState& s) { s.masterVolume = 0.5; },
         make([](ChangeSet& c) { c.settings = true; c.audioMixOnly = true; })},
        {"canvas", [](TimelineState& s) { s.canvasRatio = CanvasRatio::square; },
         make([](ChangeSet& c) { c.settings = true; })},
        {"cue text", [](TimelineState& s) { s.subtitle.edit().cues[0].text = "bye"; },
         make([](ChangeSet& c) { c.subtitles = true; })},
        {"subtitle hidden", [](TimelineState& s) { s.subtitleHidden = true; },
         make([](ChangeSet& c) { c.subtitles = true; })},
        {"shape", [](TimelineState& s) { s.shapes.push_back(ShapeAnnotation{}); },
         make([](ChangeSet& c) { c.shapes = true; })},
        {"text", [](TimelineState& s) { s.textOverlays.push_back(TextOverlay{}); },
         make([](ChangeSet& c) { c.texts = true; })},
        {"look", [](TimelineState& s) { s.filters.push_back(FilterClip{}); },
         make([](ChangeSet& c) { c.filters = true; })},
        {"volume and move", [](TimelineState& s) { s.mainClips.edit(0).volume = 0.5; s.mainClips.edit(1).timelineStart = 7; },
         make([](ChangeSet& c) { c.mainClips = true; })},
        {"nothing", [](TimelineState&) {}, ChangeSet{}},
    };
    const TimelineState base = sample();
    for (const ChangeCase& k : cases) {
        // Each row edits its own copy, so no edit carries over to the next.
        TimelineState after = base;
        k.edit(after);
        EXPECT_EQ(ChangeSet::between(base, after), k.expected) << k.name;
        // The quick mix test agrees with comparing neutral copies.
        EXPECT_EQ(equalApartFromAudioMix(base, after), base.withNeutralAudioMix() == after.withNeutralAudioMix())
            << k.name;
    }
}
