/*
 * Builds small timelines, edits a copy and checks where the items lying over the main track end
 * up. The linkage tests hand the state before the edit and the edited copy to reconcile, which
 * compares the two and rewrites the copy, so an item has to be in both states, unchanged, to be
 * carried along. The overlap, plan and attachment tests skip that comparison and call the later
 * steps directly with ids taken from the state. Items are tracked by id, since lanes and lists can
 * shift while an edit is carried through.
 */
#include "model/rules/TimelineLinkage.h"
#include "model/rules/TimelineRowsAndLayers.h"
#include "model/tests/rules/RulesFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavlen;
using namespace tavlen::test;
namespace L = tavlen::TimelineLinkage;

namespace {
// Main track: A (0...10 s, source 0...10 of a) and B (10...20 s, source 100...110 of b).
TimelineState twoClips() {
    // The clips meet at 10 s and read different media at different source times, so an item's
    // source frame tells which clip it belongs to: 14 s is frame 104 of b, 4 s is frame 4 of a.
    TimelineState s;
    s.mainClips = {clip(0, 0, 10, "a"), clip(10, 100, 10, "b")};
    return s;
}

// The kinds of item that can lie over a main clip. Failure messages print the number, from 0 for
// text to 3 for laneClip.
enum class Kind { text, shape, look, laneClip };

// Adds one item and returns its id, the handle that still finds it after the edit. The fixtures
// take a length, hence end - start. A lane clip gets a new lane to itself, so it has no neighbour
// that could displace it.
platform::Uuid addItem(TimelineState& s, Kind kind, double start, double end) {
    switch (kind) {
        case Kind::text: s.textOverlays.push_back(text(start, end - start)); return s.textOverlays.back().id;
        case Kind::shape: s.shapes.push_back(shape(start, end - start)); return s.shapes.back().id;
        case Kind::look: s.filters.push_back(look(start, end - start)); return s.filters.back().id;
        case Kind::laneClip:
            s.overlayTracks.push_back(lane({clip(start, 0, end - start, "logo")}));
            return s.overlayTracks.back().clips.back().id;
    }
    // Each kind returns inside the switch, so only a value outside the enum gets here.
    return {};
}

// Looks the item up by id and returns its start, or nothing when it is gone, which is how a
// deletion shows up in the follow cases.
std::optional<double> startOf(const TimelineState& s, Kind kind, const platform::Uuid& id) {
    // Generic because the three lists hold different types that share id and timelineStart.
    auto find = [&](const auto& list) -> std::optional<double> {
        for (const auto& x : list)
            if (x.id == id) return x.timelineStart;
        return std::nullopt;
    };
    switch (kind) {
        case Kind::text: return find(s.textOverlays);
        case Kind::shape: return find(s.shapes);
        case Kind::look: return find(s.filters);
        case Kind::laneClip:
            // Searches by id and not by lane index: when A moves to a new lane inserted at 0, the
            // item's own lane becomes lane 1.
            if (const EditClip* c = s.clip(id)) return c->timelineStart;
            return std::nullopt;
    }
    return std::nullopt;
}

EditClip& mainClip(TimelineState& s, std::size_t i) { return s.mainClips.edit(i); }

// One edit and its effect on an item at start...end. The edit changes only the main clips or
// lanes, and deleting is passed on to reconcile: it decides whether an item whose only clip
// vanished is deleted or stays.
struct FollowCase {
    const char* name;
    double start, end;
    std::function<void(TimelineState&)> edit;
    bool deleting;
    std::optional<double> expected;  // none: deleted
};

// An item that follows lands at the clip's start + (frame - source start) / speed, using the frame
// under the item's start. B at double speed: 14 s shows frame 104, so 10 + (104 - 100) / 2 = 12.
// A's start trimmed by 2 s: 0 + (5 - 2) / 1 = 3. The item stays where it is when its frame is no
// longer shown and nothing is being deleted, when its clips disagree about the move, or when the
// shift is below 0.5 ms.
const FollowCase followCases[] = {
    {"deleting A while the magnet closes the gap: an item over B moves 10 s earlier", 12, 14,
     [](TimelineState& s) { s.mainClips.erase(0); s.mainClips.edit(0).timelineStart = 0; }, true, 2},
    {"deleting A: an item only over A is deleted", 3, 5,
     [](TimelineState& s) { s.mainClips.erase(0); s.mainClips.edit(0).timelineStart = 0; }, true,
     std::nullopt},
    {"removing A without deleting: an item only over A stays", 3, 5,
     [](TimelineState& s) { s.mainClips.erase(0); s.mainClips.edit(0).timelineStart = 0; }, false, 3},
    {"B at double speed: an item stays on its source frame", 14, 16,
     [](TimelineState& s) { mainClip(s, 1).speed = 2; }, false, 12},
    {"A moved 30 s later: an item only over A moves with it", 3, 5,
     [](TimelineState& s) { mainClip(s, 0).timelineStart = 30; }, false, 33},
    {"A moved: an item also over B, which stayed, stays", 8, 12,
     [](TimelineState& s) { mainClip(s, 0).timelineStart = 30; }, false, 8},
    {"A's end trimmed: an item over the part that remains stays", 2, 4,
     [](TimelineState& s) { mainClip(s, 0).sourceDuration = 6; }, false, 2},
    {"A's end trimmed: an item over the trimmed-away part stays", 7, 9,
     [](TimelineState& s) { mainClip(s, 0).sourceDuration = 6; }, false, 7},
    {"A's start trimmed by 2 s, start kept: an item moves 2 s earlier onto the same picture", 5, 7,
     [](TimelineState& s) { mainClip(s, 0).sourceStart = 2; mainClip(s, 0).sourceDuration = 8; }, false, 3},
    {"A split at 5 s: an item on the second half stays", 6, 8,
     [](TimelineState& s) {
         // A split done by hand: the first piece keeps source 0...5 and a second one reads 5...10
         // from 5 s, so frame 6 is still at 6 s.
         mainClip(s, 0).sourceDuration = 5;
         s.mainClips.insert(1, clip(5, 5, 5, "a"));
     },
     false, 6},
    {"A split and its second half moved to 30 s: an item on that half follows it", 6, 8,
     [](TimelineState& s) {
         // The shortened A no longer holds frame 6. The piece at 30 s does, reading from source 5,
         // so the item goes to 30 + (6 - 5) = 31.
         mainClip(s, 0).sourceDuration = 5;
         s.mainClips.push_back(clip(30, 5, 5, "a"));
     },
     false, 31},
    {"A twice as fast: an item inside it keeps its start frame and its length", 4, 6,
     [](TimelineState& s) { mainClip(s, 0).speed = 2; }, false, 2},
    {"A moved from the main track to an overlay lane at 40 s: an item over it follows", 3, 5,
     [](TimelineState& s) {
         // Copied before the erase, so the clip keeps its id and source in the new lane. Frame 3
         // is then at 40 + 3 = 43.
         EditClip a = s.mainClips[0];
         a.timelineStart = 40;
         s.mainClips.erase(0);
         s.overlayTracks.insert(0, lane({a}));
     },
     false, 43},
    {"A's media replaced by another file and source start: nothing moves", 3, 5,
     [](TimelineState& s) { mainClip(s, 0).sourceURL = "file:///media/other.mov"; mainClip(s, 0).sourceStart = 50; },
     false, 3},
    {"an item over A by only 0.4 ms follows B alone", 9.9996, 12,
     [](TimelineState& s) { mainClip(s, 1).timelineStart = 30; }, false, 29.9996},
    {"an item over the empty space after the main track stays", 25, 27,
     [](TimelineState& s) { mainClip(s, 1).timelineStart = 30; }, true, 25},
    {"a move below 0.5 ms changes nothing", 3, 5,
     [](TimelineState& s) { mainClip(s, 0).timelineStart = 0.0004; }, false, 3},
    {"a move that would start an item before 0 starts it at 0", 0.5, 2,
     [](TimelineState& s) { mainClip(s, 0).sourceStart = 1; mainClip(s, 0).sourceDuration = 9; }, false, 0},
};
}  // namespace

// Runs every case once for each kind, so texts, shapes, looks and lane clips are held to the same
// rules.
TEST(Linkage, AttachedItemsOfEveryKindFollowTheirPicture) {
    for (const auto& c : followCases) {
        for (Kind kind : {Kind::text, Kind::shape, Kind::look, Kind::laneClip}) {
            TimelineState before = twoClips();
            const auto id = addItem(before, kind, c.start, c.end);
            // Copied only after the item is in place. An item missing from the earlier state would
            // count as added by the edit and be left alone.
            TimelineState after = before;
            c.edit(after);
            L::reconcile(before, after, c.deleting);
            const auto got = startOf(after, kind, id);
            if (!c.expected) {
                EXPECT_FALSE(got) << c.name << " (kind " << static_cast<int>(kind) << ")";
                continue;
            }
            // Stops the test before an empty result is dereferenced below.
            ASSERT_TRUE(got) << c.name << " (kind " << static_cast<int>(kind) << ")";
            // The sums leave rounding errors, as in 30 + (9.9996 - 10) = 29.9996, so the starts
            // are compared within a tolerance.
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name << " (kind " << static_cast<int>(kind) << ")";
        }
    }
}

TEST(Linkage, WorkedExampleReportsWhatMovedAndWhatWasDeleted) {
    TimelineState before = twoClips();
    before.textOverlays.push_back(text(12, 2));
    before.shapes.push_back(shape(3, 2));
    TimelineState after = before;
    after.mainClips.erase(0);
    after.mainClips.edit(0).timelineStart = 0;
    // The text at 12...14 lies over B, which now starts 10 s earlier, so it moves to 2 s. The
    // shape at 3...5 lay only over A and goes with it because deleting is true.
    const auto report = L::reconcile(before, after, true);
    EXPECT_EQ(report.moved, 1);
    EXPECT_EQ(report.deleted, 1);
    // B's own move was made by the edit above and is not counted in the report.
    EXPECT_EQ(report.magnetMoved, 0);
    EXPECT_DOUBLE_EQ(after.textOverlays[0].timelineStart, 2);
    EXPECT_DOUBLE_EQ(after.textOverlays[0].duration, 2);
    EXPECT_TRUE(after.shapes.empty());
}

TEST(Linkage, ItemsTheEditChangedOrAddedAreLeftToTheEdit) {
    TimelineState before = twoClips();
    before.textOverlays.push_back(text(3, 2));
    TimelineState after = before;
    after.mainClips.edit(0).timelineStart = 30;
    // Any difference from the earlier state marks the item as handled by the edit, even one that
    // has nothing to do with time. Unchanged, this text would have followed A to 33 s.
    after.textOverlays[0].text = "Changed by the edit";
    after.textOverlays.push_back(text(4, 1));
    L::reconcile(before, after, false);
    EXPECT_DOUBLE_EQ(after.textOverlays[0].timelineStart, 3);
    EXPECT_DOUBLE_EQ(after.textOverlays[1].timelineStart, 4);
}

TEST(Linkage, AnEditThatLeavesTheMainTrackAloneMovesNothing) {
    TimelineState before = twoClips();
    before.textOverlays.push_back(text(3, 2));
    before.overlayTracks.push_back(lane({clip(2, 0, 3, "logo")}));
    TimelineState after = before;
    after.overlayTracks.edit(0).clips.edit(0).timelineStart = 6;
    after.shapes.push_back(shape(1, 1));
    // Taken after the edit and before reconcile, so the comparison shows that reconcile added
    // nothing, although deleting is true.
    const TimelineState edited = after;
    const auto report = L::reconcile(before, after, true);
    EXPECT_EQ(after, edited);
    EXPECT_EQ(report, TimelineEditReport{});
}

TEST(Linkage, SplitHalvesMovedApartLaterLeaveAnItemOverBothInPlace) {
    TimelineState before;
    before.mainClips = {clip(0, 0, 5, "a"), clip(5, 5, 5, "a")};
    before.textOverlays.push_back(text(4, 2));
    TimelineState after = before;
    // The text at 4...6 spans both halves. Only the second one moves, so there is no single shift
    // to follow and the text stays.
    after.mainClips.edit(1).timelineStart = 20;
    L::reconcile(before, after, false);
    EXPECT_DOUBLE_EQ(after.textOverlays[0].timelineStart, 4);
}

TEST(LinkageOverlaps, AMovedLaneClipLeavesTheClipItLandedOn) {
    // The logo over A follows A to 30 s, where another overlay clip already lies.
    TimelineState before = twoClips();
    // Following A takes the logo from 3...5 to 33...35, inside the busy clip at 32...36. The only
    // lane is then taken, so a new one is made above it.
    before.overlayTracks.push_back(lane({clip(3, 0, 2, "logo"), clip(32, 0, 4, "busy")}));
    TimelineState after = before;
    after.mainClips.edit(0).timelineStart = 30;
    const auto logo = before.overlayTracks[0].clips[0].id;
    L::reconcile(before, after, false);
    ASSERT_EQ(after.overlayTracks.size(), 2u);
    EXPECT_EQ(after.overlayTracks[0].clips.size(), 1u);
    ASSERT_EQ(after.overlayTracks[1].clips.size(), 1u);
    EXPECT_EQ(after.overlayTracks[1].clips[0].id, logo);
    EXPECT_DOUBLE_EQ(after.overlayTracks[1].clips[0].timelineStart, 33);
    // The new lane starts with defaults: no colour of its own and full volume.
    EXPECT_FALSE(after.overlayTracks[1].colorIndex);
    EXPECT_DOUBLE_EQ(after.overlayTracks[1].volume, 1);
}

TEST(LinkageOverlaps, DisplacedClipsFollowTheLaneRules) {
    using Lanes = std::vector<std::vector<std::pair<double, double>>>;  // clips per lane as (start, length)
    // Lanes are listed from index 0 upwards, and a higher index lies above. An expectedLane equal
    // to the number of lanes means that a new lane had to be made. The moved clip is 2 s long, so
    // at 10.5 it covers 10.5...12.5 and hits each clip at 10...14.
    struct Case {
        const char* name;
        bool audio;
        Lanes lanes;
        std::vector<bool> hidden;
        std::size_t movedLane;
        double movedTo;
        std::size_t expectedLane;
    };
    const Case cases[] = {
        {"an overlay clip goes to the next free lane above its own", false, {{{0, 2}, {10, 4}}, {{10, 4}}, {}}, {}, 0, 10.5, 2},
        {"an overlay clip never goes below its own lane", false, {{}, {{0, 2}, {10, 4}}}, {}, 1, 10.5, 2},
        {"an audio clip may land in a lane before its own", true, {{}, {{0, 2}, {10, 4}}}, {}, 1, 10.5, 0},
        {"a hidden lane never receives a displaced clip", false, {{{0, 2}, {10, 4}}, {}}, {false, true}, 0, 10.5, 2},
        {"clips that only touch stay in their lane", false, {{{0, 2}, {10, 4}}}, {}, 0, 7.9995, 0},
    };
    for (const auto& c : cases) {
        TimelineState s;
        auto& lanes = c.audio ? s.audioTracks : s.overlayTracks;
        for (std::size_t i = 0; i < c.lanes.size(); ++i) {
            EditLane l;
            for (auto [start, len] : c.lanes[i]) l.clips.push_back(clip(start, 0, len));
            // The hidden list may be shorter than the lanes; lanes past its end are visible.
            l.isHidden = i < c.hidden.size() && c.hidden[i];
            lanes.push_back(l);
        }
        // The first clip of the lane is the one moved (by the edit itself).
        const auto id = lanes[c.movedLane].clips[0].id;
        // Written straight into the list, so the clip keeps position 0 even where it now starts
        // after its neighbour. Only the id tells the resolver which clip has to give way.
        lanes.edit(c.movedLane).clips.edit(0).timelineStart = c.movedTo;
        L::resolveLaneOverlaps({id}, c.audio, s);
        const auto loc = s.location(id);
        ASSERT_TRUE(loc) << c.name;
        EXPECT_EQ(loc->track.index, static_cast<int>(c.expectedLane)) << c.name;
    }
}

TEST(LinkageOverlaps, MovedTextsTakeAFreeRowAndLooksAFreeLayerAbove) {
    TimelineState s;
    s.textOverlays = {text(0, 4, 0), text(10, 4, 0), text(10, 4, 1)};
    s.textOverlays[0].timelineStart = 11;
    // At 11...15 the text hits the ones at 10...14 in rows 0 and 1, so row 2 is the first free
    // one.
    L::resolveTextOverlaps({s.textOverlays[0].id}, s);
    EXPECT_EQ(s.textOverlays[0].row, 2);

    s.filters = {look(0, 4, 1), look(10, 4, 1), look(10, 4, 2), look(0, 1, 0)};
    s.filters[0].timelineStart = 11;
    L::resolveFilterOverlaps({s.filters[0].id}, s);
    EXPECT_EQ(s.filters[0].layer, 3);  // never below, even though layer 0 is free at 11 s
}

TEST(LinkagePlan, DeletingTheOnlyTextOfARowRenumbersRowsAndDeletingALookCompactsLayers) {
    TimelineState s;
    s.textOverlays = {text(0, 1, 0), text(0, 1, 1), text(0, 1, 2)};
    s.filters = {look(0, 1, 0), look(0, 1, 1), look(0, 1, 2)};
    L::Plan plan;
    // The plan holds ids, not positions, so the deletions do not depend on how the lists shift
    // while it is applied.
    plan.texts.deletes.insert(s.textOverlays[1].id);
    plan.filters.deletes.insert(s.filters[0].id);
    L::apply(plan, s);
    ASSERT_EQ(s.textOverlays.size(), 2u);
    // The row left empty is closed: the text of row 2 moves down to row 1. The looks close up
    // likewise, from layers 1 and 2 to 0 and 1.
    EXPECT_EQ(s.textOverlays[1].row, 1);
    ASSERT_EQ(s.filters.size(), 2u);
    EXPECT_EQ(s.filters[0].layer, 0);
    EXPECT_EQ(s.filters[1].layer, 1);
}

TEST(LinkagePlan, AMovedSquareShapeKeepsItsAspect) {
    TimelineState s;
    s.shapes = {shape(0, 1, ShapeKind::circle)};
    s.shapes[0].width = 0.3;
    // Deliberately unequal to the width, so the check below can tell that applying the move sets
    // the height from the width, 0.1 to 0.3.
    s.shapes[0].height = 0.1;
    L::Plan plan;
    plan.shapes.addMove(s.shapes[0].id, 4);
    L::apply(plan, s);
    EXPECT_DOUBLE_EQ(s.shapes[0].timelineStart, 4);
    EXPECT_DOUBLE_EQ(s.shapes[0].height, 0.3);
}

TEST(LinkageAttachments, ItemsOnlyOverTheDraggedClipsTravelWithThem) {
    TimelineState s;
    s.mainClips = {clip(0, 0, 10, "a"), clip(10, 0, 10, "b"), clip(25, 0, 5, "c")};
    const auto A = s.mainClips[0].id, B = s.mainClips[1].id;
    s.textOverlays = {text(8, 4), text(2, 2), text(21, 3), text(9.9996, 2)};
    addCues(s, {cue(3, 4)});
    // The companion has to exist before its translation can be filled in.
    s.subtitleCompanion.emplace();
    s.subtitleCompanion->translation.emplace();
    s.subtitleCompanion->translation->cues.push_back(cue(3.5, 4.5));

    // An item travels only if every clip it lies over is dragged. The text at 8...12 also needs A,
    // and the one at 21...24 lies in the gap before c, over no clip.
    const auto onlyB = L::attachments({B}, s);
    ASSERT_EQ(onlyB.texts.size(), 1u);  // the title over A and B needs both; 9.9996 touches A by 0.4 ms
    EXPECT_EQ(onlyB.texts[0].id, s.textOverlays[3].id);
    EXPECT_EQ(onlyB.texts[0].host, B);

    // With A dragged too, the texts at 8...12 and 2...4 join the one at 9.9996, and both cues lie
    // over A: 3 texts + 2 cues = 5 ids.
    const auto both = L::attachments({A, B}, s);
    ASSERT_EQ(both.texts.size(), 3u);
    EXPECT_EQ(both.texts[0].host, A);  // the earlier of the two clips it spans
    EXPECT_EQ(both.texts[0].span, (TimelineSpan{8, 12}));
    EXPECT_EQ(both.cues.size(), 2u);  // original and translation
    EXPECT_EQ(both.attachmentIDs().size(), 5u);
    // With nothing dragged nothing travels, not even the text in the gap, which has no clip that
    // could hold it back.
    EXPECT_EQ(L::attachments({}, s), L::Attachments::empty());
}
