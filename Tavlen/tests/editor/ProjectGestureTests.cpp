// Trims, drags, splits and placements of the project: each gesture or command is one undo
// step that undo and redo restore exactly.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;
using TrimKind = TimelineTrim::Kind;
using MemberKind = ClipDragPlan::Member::Kind;

namespace {

// The timeline length follows from the source duration: `clipAt(10, 4)` ends at 14. Each call
// makes a new clip with its own id, while the source file is the same for all.
EditClip clipAt(double start, double length = 2) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

ShapeAnnotation shapeAt(double start, double duration) {
    ShapeAnnotation s;
    s.timelineStart = start;
    s.duration = duration;
    return s;
}

class ProjectGestures : public ::testing::Test {
protected:
    // Snapping is off so that moves land exactly where the numbers say, and the scale is fixed
    // because the snapping distance is measured in points: at 100 points per second 7 points are
    // 0.07 s.
    void SetUp() override {
        ensureApplication();
        project = quietProject();
        project->setSnappingEnabled(false);
        project->setPixelsPerSecond(100);
    }
    // Moving clips also starts a rebuild, so the wait covers that besides the pending work; the
    // project is destroyed only afterwards.
    void TearDown() override {
        waitUntil([&] { return project->pendingWork() == 0 && !project->isRebuilding(); });
    }

    // Installs the timeline as the starting point: no undo step before the test's own.
    void start(const std::function<void(TimelineState&)>& build) { startQuietly(*project, build); }

    // One undo gives back `before`, one redo gives back what the step made.
    void expectOneStep(const TimelineState& before) {
        // Needs an empty history under the step, from `start` or `removeAllUndoActions`, because
        // any older step would fail the check after the undo. It ends with the step redone, so a
        // test that wants the starting state again has to undo once more.
        const TimelineState after = project->state();
        ASSERT_TRUE(project->canUndo());
        project->undo();
        EXPECT_EQ(project->state(), before);
        EXPECT_FALSE(project->canUndo()) << "more than one step";
        project->redo();
        EXPECT_EQ(project->state(), after);
    }

    std::unique_ptr<VideoEditProject> project;
};

}  // namespace

// MARK: - Live trim

TEST_F(ProjectGestures, TrimmingASelectedItemTrimsTheSelectionTogetherAsOneStep) {
    // The clip in the lane runs from 10 to 14 and the shape from 10 to 11. Both are selected, and
    // the shorter shape decides how far the two can be trimmed together.
    EditClip a = clipAt(0, 4), b = clipAt(10, 4);
    ShapeAnnotation sh = shapeAt(10, 1);
    start([&](TimelineState& s) {
        s.mainClips = {a};
        s.overlayTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {b};
        s.shapes = {sh};
    });
    const TimelineState before = project->state();
    project->selectClips({b.id});
    project->setSelection([&] {
        EditSelection sel;
        sel.clipIDs = {b.id};
        sel.shapeIDs = {sh.id};
        return sel;
    }());
    // Fifty pointer moves with a growing change, from -0.02 to -1, as a real gesture would send
    // them. The early ones are within the shape's limit and the last ones beyond it.
    for (int i = 1; i <= 50; ++i) project->liveTrim({b.id, TrimKind::clip}, false, -0.02 * i);
    // The shape limits the shared move: it keeps 0.2 s, so both end edges move by 0.8 s.
    EXPECT_NEAR(project->state().overlayTracks[0].clips[0].timelineEnd(), 13.2, 1e-9);
    EXPECT_NEAR(project->state().shapes[0].duration, 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].timelineEnd(), 4) << "an unselected clip stays";
    // Until here the edit is live; ending it with `true` turns all the moves into one undo step.
    project->endLiveEdit(true);
    expectOneStep(before);

    // Trimming an unselected clip trims it alone.
    project->liveTrim({a.id, TrimKind::clip}, false, -1);
    project->endLiveEdit(true);
    // The clip goes from 4 to 3 and the shape keeps its 0.2 s, although the shape and the other
    // clip are still selected: the grabbed item decides whether the selection takes part.
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].timelineEnd(), 3);
    EXPECT_NEAR(project->state().shapes[0].duration, 0.2, 1e-9);
}

// A change of -50 s is far beyond what any item allows, so the result shows the limit itself. At
// the trailing edge that is a shortest length, 0.2 s for a shape and 0.1 s for a clip or cue; at
// the leading edge it is time 0.
TEST_F(ProjectGestures, TrimLimitsByKind) {
    struct Case {
        const char* name;
        TrimKind kind;
        bool leading;
        double change;
        double start, length;  // the item afterwards
    };
    const Case cases[] = {
        {"shape end far left keeps 0.2 s", TrimKind::shape, false, -50, 2, 0.2},
        {"shape start far left stops at 0", TrimKind::shape, true, -50, 0, 5},
        {"clip end far left keeps 0.1 s", TrimKind::clip, false, -50, 2, 0.1},
        {"cue end far left keeps 0.1 s", TrimKind::cue, false, -50, 2, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three items run from 2 to 5. Moving the leading edge to 0 keeps the end at 5 and so
        // gives the length 5, while a trailing trim keeps the start at 2.
        ShapeAnnotation sh = shapeAt(2, 3);
        EditClip cl = clipAt(2, 3);
        SubtitleCue cue;
        cue.start = 2;
        cue.end = 5;
        start([&](TimelineState& s) {
            s.mainClips = {cl};
            s.shapes = {sh};
            SubtitleDocumentModel doc;
            doc.cues = {cue};
            s.subtitle = doc;
        });
        const platform::Uuid id = c.kind == TrimKind::shape ? sh.id : c.kind == TrimKind::clip ? cl.id : cue.id;
        project->liveTrim({id, c.kind}, c.leading, c.change);
        project->endLiveEdit(true);
        const TimelineState& s = project->state();
        // Each kind stores its extent differently: a shape as start and duration, a clip with a
        // computed end, a cue as start and end. Turned into spans, they can share the two checks.
        const TimelineSpan span = c.kind == TrimKind::shape ? TimelineSpan{s.shapes[0].timelineStart, s.shapes[0].timelineStart + s.shapes[0].duration}
                                  : c.kind == TrimKind::clip ? TimelineSpan{s.mainClips[0].timelineStart, s.mainClips[0].timelineEnd()}
                                                             : TimelineSpan{s.subtitle->cues[0].start, s.subtitle->cues[0].end};
        EXPECT_NEAR(span.start, c.start, 1e-9);
        EXPECT_NEAR(span.end - span.start, c.length, 1e-9);
    }
}

TEST_F(ProjectGestures, TrimSnapsWithinSevenPointsAndDrawsAGuide) {
    // The trimmed shape starts at 0, so its duration is also the time of its end. The other one
    // offers its start at 5 as a place to snap to.
    ShapeAnnotation sh = shapeAt(0, 2), mark = shapeAt(5, 1);
    start([&](TimelineState& s) { s.shapes = {sh, mark}; });
    struct Case {
        const char* name;
        bool snapping;
        double change;
        double end;
        std::vector<double> guides;
    };
    // At 100 points per second 7 points are 0.07 s; the other shape starts at 5.
    const Case cases[] = {
        {"snapping off follows the pointer", false, 2.95, 4.95, {}},
        {"within reach lands on the candidate", true, 2.95, 5, {5}},
        {"out of reach stays", true, 2.9, 4.9, {}},
    };
    // Moving the end from 2 by 2.95 gives 4.95, which is 0.05 s from the candidate and snaps; by
    // 2.9 it gives 4.9, which is 0.1 s away and stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->setSnappingEnabled(c.snapping);
        project->liveTrim({sh.id, TrimKind::shape}, false, c.change);
        EXPECT_NEAR(project->state().shapes[0].duration, c.end, 1e-9);
        EXPECT_EQ(project->trimGuides().times(), c.guides);
        // Cancelling puts the duration back to 2 and clears the guides, so each case begins from
        // the same shape and no step is left.
        project->cancelLiveEdit();
        EXPECT_TRUE(project->trimGuides().times().empty()) << "guides go with the gesture";
        EXPECT_DOUBLE_EQ(project->state().shapes[0].duration, 2);
    }
    project->setSnappingEnabled(false);
    // A playhead at 3 and two shapes would all offer times; the list is still empty, since the
    // setting is checked before any are collected.
    project->setPlayheadTime(3);
    EXPECT_TRUE(project->snapTimes({}).empty()) << "no snap times with snapping off";
}

// MARK: - Drags

TEST_F(ProjectGestures, ClipDragPlansMoveWhatTheSelectionAndLinkageSay) {
    const platform::Uuid group = platform::Uuid::random();
    EditClip main = clipAt(0, 4), linked = clipAt(1, 2), other = clipAt(10, 2);
    // The pair spans the main track and the overlay lane, so the magnet, which holds only main
    // clips still, can take one partner out of the drag and leave the other in it.
    main.linkGroup = linked.linkGroup = group;
    ShapeAnnotation sh = shapeAt(20, 1);
    start([&](TimelineState& s) {
        s.mainClips = {main};
        s.overlayTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {linked, other};
        s.shapes = {sh};
    });
    EditSelection sel;
    sel.clipIDs = {other.id};
    sel.shapeIDs = {sh.id};
    project->setSelection(sel);

    // An unselected clip moves alone, whatever else is selected.
    EXPECT_EQ(project->clipDragIDs(linked.id), (std::unordered_set<platform::Uuid>{linked.id}));
    // Linkage on: the partner joins unless the magnet keeps the main track still.
    project->setLinkageEnabled(true);
    EXPECT_EQ(project->clipDragIDs(linked.id), (std::unordered_set<platform::Uuid>{linked.id, main.id}));
    project->setMagnetEnabled(true);
    EXPECT_EQ(project->clipDragIDs(linked.id), (std::unordered_set<platform::Uuid>{linked.id}));

    // A selected clip carries the selected shape along as a member.
    const std::optional<ClipDragPlan> plan = project->clipDragPlan(other.id, TrackSlot::overlay(0));
    ASSERT_TRUE(plan);
    // The magnet is switched on at this point, so the plan is without it because of the track the
    // drag starts from, not because of the setting.
    EXPECT_FALSE(plan->magnet) << "a drag from a lane never uses the magnet";
    EXPECT_TRUE(std::any_of(plan->members.begin(), plan->members.end(),
                            [&](const ClipDragPlan::Member& m) { return m.id == sh.id && m.kind == MemberKind::shape; }));
    EXPECT_TRUE(plan->candidates.empty()) << "snapping is off";

    // An id that is not in the timeline gives no plan at all, whichever kind of item is asked for.
    EXPECT_FALSE(project->clipDragPlan(platform::Uuid::random(), TrackSlot::main()));
    EXPECT_FALSE(project->shapeDragPlan(platform::Uuid::random()));
    EXPECT_FALSE(project->cueDragPlan(platform::Uuid::random()));
}

// Runs two drops, one that moves a shape alone and one that takes a clip along. Only the second
// changes what has to be rebuilt for playback, and the rebuild generation tells them apart.
TEST_F(ProjectGestures, ADropIsOneStepAndRebuildsOnlyWithClips) {
    EditClip a = clipAt(0, 4);
    ShapeAnnotation sh = shapeAt(1, 1), alone = shapeAt(6, 1);
    start([&](TimelineState& s) {
        s.overlayTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {a};
        s.shapes = {sh, alone};
    });
    EditSelection sel;
    sel.clipIDs = {a.id};
    sel.shapeIDs = {sh.id};
    project->setSelection(sel);

    // An unselected shape moves only itself.
    const TimelineState before = project->state();
    const std::optional<ClipDragPlan> shapes = project->shapeDragPlan(alone.id);
    ASSERT_TRUE(shapes);
    ASSERT_EQ(shapes->members.size(), 1u);
    // Taken before the first drop and used for both comparisons: it must still be the same after
    // the shape's drop and higher after the clip's.
    const std::uint64_t generation = project->rebuildGeneration();
    // A plan does not move anything itself. `resolve` turns the wanted move, here 2 s at 100
    // points per second, into the one allowed, and `applyDrag` writes it: 6 becomes 8.
    project->applyDrag(*shapes, shapes->resolve(2, 100), std::nullopt);
    EXPECT_DOUBLE_EQ(project->state().shapes[1].timelineStart, 8);
    EXPECT_EQ(project->rebuildGeneration(), generation) << "a drag of shapes only rebuilds nothing";
    expectOneStep(before);

    // A selected shape drags the selected clip along, and that drop rebuilds.
    project->removeAllUndoActions();
    const TimelineState beforeClip = project->state();
    const std::optional<ClipDragPlan> both = project->shapeDragPlan(sh.id);
    ASSERT_TRUE(both);
    // All members move by the same amount: the clip goes from 0 to 3 and the shape from 1 to 4.
    project->applyDrag(*both, both->resolve(3, 100), std::nullopt);
    EXPECT_DOUBLE_EQ(project->state().overlayTracks[0].clips[0].timelineStart, 3);
    EXPECT_DOUBLE_EQ(project->state().shapes[0].timelineStart, 4);
    EXPECT_GT(project->rebuildGeneration(), generation);
    expectOneStep(beforeClip);
}

// With magnet and snapping on, the plan must bring along the selected items, leave out the main
// clip although it is selected, and offer only times of items that stay where they are.
TEST_F(ProjectGestures, TextDragPlansCarryTheSelectionOnlyWhenTheTextIsSelected) {
    // The lane clip ends at 4 and the blocker starts at 5, so there is 1 s of room. The selection
    // moves as one, and this gap is the limit for all of it.
    EditClip lane = clipAt(2, 2), blocker = clipAt(5, 2), main = clipAt(0, 8);
    TextOverlay text, other;
    text.timelineStart = 1;
    text.duration = 2;
    text.row = 0;
    other.timelineStart = 9;
    other.row = 1;
    ShapeAnnotation sh = shapeAt(3, 1);
    FilterClip look;
    look.timelineStart = 4;
    look.duration = 0.5;
    project->setMagnetEnabled(true);
    project->setSnappingEnabled(true);
    start([&](TimelineState& s) {
        s.mainClips = {main};
        s.overlayTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {lane, blocker};
        s.textOverlays = {text, other};
        s.shapes = {sh};
        s.filters = {look};
    });
    EXPECT_FALSE(project->textDragPlan(platform::Uuid::random()));

    EditSelection sel;
    sel.clipIDs = {lane.id, main.id};
    sel.shapeIDs = {sh.id};
    sel.filterIDs = {look.id};
    sel.textIDs = {text.id};
    project->setSelection(sel);

    // An unselected text moves alone, whatever else is selected.
    const std::optional<ClipDragPlan> alone = project->textDragPlan(other.id);
    ASSERT_TRUE(alone);
    // With four other items selected, a single member shows that the selection is ignored for a
    // text outside it.
    ASSERT_EQ(alone->members.size(), 1u);
    EXPECT_EQ(alone->members[0].kind, MemberKind::text);
    EXPECT_FALSE(alone->magnet);

    // A selected text brings the selected lane clip (the magnet keeps the main track still),
    // the shape and the look; none of them is a snap target of the drag.
    const std::optional<ClipDragPlan> plan = project->textDragPlan(text.id);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->draggedID, text.id);
    EXPECT_EQ(plan->draggedSpan, (TimelineSpan{1, 3}));
    std::vector<std::pair<platform::Uuid, MemberKind>> members;
    // Only ids and kinds are compared, in a fixed order: the dragged text first, then clips, looks
    // and shapes.
    for (const ClipDragPlan::Member& m : plan->members) members.emplace_back(m.id, m.kind);
    EXPECT_EQ(members, (std::vector<std::pair<platform::Uuid, MemberKind>>{{text.id, MemberKind::text},
                                                                             {lane.id, MemberKind::clip},
                                                                             {look.id, MemberKind::filter},
                                                                             {sh.id, MemberKind::shape}}));
    // These are the edges of the moving items: 1 and 3 of the text, 2 and 4 of the clip, 3 and 4
    // of the shape, 4 and 4.5 of the look. If they were candidates, the drag would snap to its own
    // starting place.
    for (double own : {1.0, 2.0, 3.0, 4.0, 4.5})
        EXPECT_EQ(std::count(plan->candidates.begin(), plan->candidates.end(), own), 0) << "candidate " << own;
    EXPECT_EQ(std::count(plan->candidates.begin(), plan->candidates.end(), 5.0), 1) << "the clip that stays";

    // The lane clip stops at the clip after it on its lane: 1 s of the 3 asked for.
    const TimelineState before = project->state();
    // One blocked member holds back all others, so the distances between them are kept: text,
    // clip, shape and look each move by 1 instead of 3.
    const DragResolution r = plan->resolve(3, 100);
    EXPECT_DOUBLE_EQ(r.delta, 1);
    const std::uint64_t generation = project->rebuildGeneration();
    // The last argument is the aimed row. The text then covers 2 to 4 and the other text in row 1
    // starts at 9, so the row is free there.
    project->applyDrag(*plan, r, 1);
    const TimelineState& after = project->state();
    EXPECT_DOUBLE_EQ(after.textOverlays[0].timelineStart, 2);
    // The rows are compared with each other and not with 1, because the move empties row 0 and the
    // rows are numbered anew from 0.
    EXPECT_EQ(after.textOverlays[0].row, after.textOverlays[1].row) << "onto the other text's row";
    EXPECT_DOUBLE_EQ(after.overlayTracks[0].clips[0].timelineStart, 3);
    EXPECT_DOUBLE_EQ(after.shapes[0].timelineStart, 4);
    EXPECT_DOUBLE_EQ(after.filters[0].timelineStart, 5);
    // The main clip was selected too, but the magnet kept it out of the plan.
    EXPECT_DOUBLE_EQ(after.mainClips[0].timelineStart, 0);
    EXPECT_GT(project->rebuildGeneration(), generation) << "a clip moved";
    expectOneStep(before);
}

// A dragged text never lands over another one: it takes the first row, from the aimed one (or
// its own when it was not aimed at another row), where it overlaps no other text.
TEST_F(ProjectGestures, ADraggedTextTakesTheFirstFreeRow) {
    project->setSnappingEnabled(false);
    auto textAt = [](double start, int row) {
        TextOverlay t;
        t.timelineStart = start;
        t.duration = 2;
        t.row = row;
        return t;
    };
    struct Case {
        const char* what;
        std::vector<TextOverlay> texts;  // the first is dragged
        double by;
        std::optional<int> aimedRow;
        std::vector<int> rows;  // of every text afterwards
    };
    // The expected rows are those after empty ones have been closed up. In the first case the
    // dragged text covers 1 to 3, meets the text from 2.5 in row 1 and goes on to row 2; row 0 is
    // now empty, so rows 1 and 2 become 0 and 1. In the second both texts end in row 1, which
    // becomes 0.
    const Case cases[] = {
        {"aimed at a row whose text it would cover: a new row", {textAt(0, 0), textAt(2.5, 1)}, 1, 1, {1, 0}},
        {"aimed at a row that is free there", {textAt(0, 0), textAt(5, 1)}, 1, 1, {0, 0}},
        {"along its own row onto a text: the next free row", {textAt(0, 0), textAt(3, 0), textAt(10, 1)}, 2,
         std::nullopt, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        start([&](TimelineState& s) { s.textOverlays = c.texts; });
        // The first text starts at 0 in each case, so `by` is at once the distance dragged and the
        // start expected afterwards. Copies in the timeline keep their ids, so the id from the
        // table finds the right one.
        const std::optional<ClipDragPlan> plan = project->textDragPlan(c.texts[0].id);
        ASSERT_TRUE(plan) << c.what;
        project->applyDrag(*plan, plan->resolve(c.by, 100), c.aimedRow);
        const TimelineState& after = project->state();
        ASSERT_EQ(after.textOverlays.size(), c.texts.size()) << c.what;
        EXPECT_DOUBLE_EQ(after.textOverlays[0].timelineStart, c.by) << c.what;
        std::vector<int> rows;
        for (const TextOverlay& t : after.textOverlays) rows.push_back(t.row);
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

// Layers work like separate tracks: a look is stopped by others in its own layer and passes those
// in another. The plan stores these obstacles for each member, so looks from both layers can be
// dragged together.
TEST_F(ProjectGestures, LookDragPlansMoveTheSelectedLooksWithinTheirLayers) {
    auto lookAt = [](double start, double duration, int layer) {
        FilterClip f;
        f.timelineStart = start;
        f.duration = duration;
        f.layer = layer;
        return f;
    };
    FilterClip a = lookAt(0, 2, 0), b = lookAt(3, 1, 1), wall = lookAt(6, 2, 0), early = lookAt(-4, 1, 0),
               upper = lookAt(5, 1, 1);
    EditClip lane = clipAt(0, 1);
    TextOverlay text;
    text.timelineStart = 10;
    start([&](TimelineState& s) {
        // Neither sorted by start nor by layer, so that the checks can tell list order, used for
        // the members, from order by start, used for the obstacles.
        s.filters = {wall, a, b, upper, early};
        s.overlayTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {lane};
        s.textOverlays = {text};
    });
    EXPECT_FALSE(project->filterDragPlan(platform::Uuid::random()));
    EditSelection sel;
    sel.filterIDs = {a.id, b.id};
    sel.clipIDs = {lane.id};
    sel.textIDs = {text.id};
    project->setSelection(sel);

    // Unselected: the look alone, stopped by the looks of its own layer only.
    const std::optional<ClipDragPlan> single = project->filterDragPlan(upper.id);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->members.size(), 1u);
    // `b` is the only other look in layer 1. The looks in layer 0 do not appear, although `wall`
    // follows directly at 6.
    EXPECT_EQ(single->members[0].obstacles, (std::vector<TimelineSpan>{{3, 4}}));

    // Selected: both selected looks in list order, each with the staying looks of its layer
    // by start, then the selected clip and text; the looks are not added twice.
    const std::optional<ClipDragPlan> plan = project->filterDragPlan(b.id);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->magnet);
    EXPECT_EQ(plan->draggedSpan, (TimelineSpan{3, 4}));
    // Two looks, one clip and one text. The looks are selected and dragged at once, so a count of
    // 6 would mean that they had been added again with the rest of the selection.
    ASSERT_EQ(plan->members.size(), 4u);
    EXPECT_EQ(plan->members[0].id, a.id);
    // The one before time 0 comes first and keeps its negative span, although it is last in the
    // list.
    EXPECT_EQ(plan->members[0].obstacles, (std::vector<TimelineSpan>{{-4, -3}, {6, 8}}));
    EXPECT_EQ(plan->members[1].id, b.id);
    EXPECT_EQ(plan->members[1].obstacles, (std::vector<TimelineSpan>{{5, 6}}));
    EXPECT_EQ(plan->members[2].kind, MemberKind::clip);
    EXPECT_EQ(plan->members[3].kind, MemberKind::text);

    // A move into a look that stays ends at its near side: b at upper's start.
    const TimelineState before = project->state();
    // `b` ends at 4 and `upper` starts at 5, so 1 of the 1.8 s is left. `a` could go on to 6, but
    // it follows the tightest member.
    const DragResolution r = plan->resolve(1.8, 100);
    EXPECT_DOUBLE_EQ(r.delta, 1);
    project->applyDrag(*plan, r, std::nullopt);
    // The positions in the list do not change with a drag: `a` is still at index 1 and goes from 0
    // to 1, `b` at index 2 from 3 to 4.
    EXPECT_DOUBLE_EQ(project->state().filters[1].timelineStart, 1);
    EXPECT_DOUBLE_EQ(project->state().filters[2].timelineStart, 4);
    EXPECT_DOUBLE_EQ(project->state().textOverlays[0].timelineStart, 11);
    expectOneStep(before);
}

// MARK: - Named edits at the playhead

TEST_F(ProjectGestures, SplittingAtThePlayhead) {
    EditClip a = clipAt(0, 4), b = clipAt(4, 4), lane = clipAt(1, 6);
    struct Case {
        const char* name;
        double playhead;
        std::set<platform::Uuid> selected;
        std::vector<platform::Uuid> cut;  // clips that are split
    };
    // The lane clip runs from 1 to 7. At 5 it is the only selected clip under the playhead, since
    // `a` ends at 4, and `b` below it stays whole. At 7.5 both selected clips are over, so `b`,
    // from 4 to 8, is cut.
    const Case cases[] = {
        {"0.0005 s after a start splits nothing there", 4.0005, {}, {}},
        {"nothing selected: the main clip under the playhead", 2, {}, {a.id}},
        {"of two selected only the one under the playhead", 5, {a.id, lane.id}, {lane.id}},
        {"selected but none under the playhead: the main clip", 7.5, {a.id, lane.id}, {b.id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installing the timeline again undoes the cuts of the last case and empties the history,
        // which the check for no step depends on.
        start([&](TimelineState& s) {
            s.mainClips = {a, b};
            s.overlayTracks = {EditLane{}};
            s.overlayTracks.edit(0).clips = {lane};
        });
        const TimelineState before = project->state();
        EditSelection sel;
        sel.clipIDs = c.selected;
        project->setSelection(sel);
        project->setPlayheadTime(c.playhead);
        project->splitAtPlayhead();
        const std::size_t clips = project->state().allClips().size();
        // Three clips at the start, and each cut turns one into two.
        EXPECT_EQ(clips, 3 + c.cut.size());
        // The left part keeps the id of the clip that was cut, so looking up the old id must find
        // a clip ending at the playhead.
        for (const platform::Uuid& id : c.cut) EXPECT_NEAR(project->state().clip(id)->timelineEnd(), c.playhead, 1e-9);
        if (c.cut.empty()) EXPECT_FALSE(project->canUndo());
        else expectOneStep(before);
    }
}

// The main clip and its sound lie on different tracks with the same link group. With linkage on, a
// split or trim of one has to reach both in the same step, or picture and sound would come apart.
TEST_F(ProjectGestures, SplitClipAndTrimToPlayheadFollowLinkage) {
    const platform::Uuid group = platform::Uuid::random();
    EditClip a = clipAt(0, 4), sound = clipAt(0, 4);
    a.linkGroup = sound.linkGroup = group;
    sound.isAudioOnly = true;
    ShapeAnnotation sh = shapeAt(0, 1);
    start([&](TimelineState& s) {
        s.mainClips = {a};
        s.audioTracks = {EditLane{}};
        s.audioTracks.edit(0).clips = {sound};
        s.shapes = {sh};
    });
    const TimelineState before = project->state();
    project->setLinkageEnabled(true);
    project->splitClip(a.id, 0.0005);
    EXPECT_FALSE(project->canUndo()) << "a time at the clip's edge splits nothing";
    project->splitClip(a.id, 1);
    // Two clips have become four, although only one id was passed: the partner was cut at the same
    // time.
    EXPECT_EQ(project->state().allClips().size(), 4u);
    expectOneStep(before);
    // `expectOneStep` left the split redone, so it is undone here before the trims start from
    // whole clips.
    project->undo();

    // Only a shape is selected: the trim falls back to the main clip under the playhead.
    EditSelection sel;
    sel.shapeIDs = {sh.id};
    project->setSelection(sel);
    project->setPlayheadTime(3);
    project->trimToPlayhead(false);
    EXPECT_NEAR(project->state().clip(a.id)->timelineEnd(), 3, 1e-9);
    EXPECT_NEAR(project->state().clip(sound.id)->timelineEnd(), 3, 1e-9) << "the partner is trimmed too";
    // Back to the full length, so the leading trim below starts from 0 to 4 again and its result
    // can be compared with `before`.
    project->undo();
    project->setPlayheadTime(1);
    // `true` trims the leading edge. Start and source start both move to 1: the first second is
    // cut off, and what remains keeps its place in time.
    project->trimToPlayhead(true);
    EXPECT_NEAR(project->state().clip(a.id)->timelineStart, 1, 1e-9);
    EXPECT_NEAR(project->state().clip(a.id)->sourceStart, 1, 1e-9);
    expectOneStep(before);
}

TEST_F(ProjectGestures, ExportStateAndPlannedPlacement) {
    EditClip a = clipAt(0, 4), b = clipAt(4, 4), lane = clipAt(1, 2);
    start([&](TimelineState& s) {
        s.mainClips = {a, b};
        s.overlayTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {lane};
        s.textOverlays = {TextOverlay{}};
    });
    // Asking for the selection only falls back to the whole timeline when nothing is selected, so
    // an export is never empty for that reason.
    EXPECT_EQ(project->exportState(true), project->state()) << "nothing selected: the whole timeline";
    project->selectClips({b.id});
    // Returns a reduced copy and leaves the project as it is. The clip starting at 4 is moved to 0
    // in the copy, since otherwise the file would begin with 4 s of nothing.
    const TimelineState only = project->exportState(true);
    ASSERT_EQ(only.allClips().size(), 1u);
    EXPECT_EQ(only.mainClips[0].id, b.id);
    EXPECT_DOUBLE_EQ(only.mainClips[0].timelineStart, 0) << "the selection's file starts with it";
    EXPECT_TRUE(only.overlayTracks.empty()) << "the emptied lane goes";
    EXPECT_TRUE(only.textOverlays.empty()) << "only the selected clips, their lanes and looks";
    // With `false` the selection does not matter, although `b` is still selected.
    EXPECT_EQ(project->exportState(false), project->state());

    const TimelineState before = project->state();
    AITimelineEdits::PlannedClip planned{clipAt(0, 3), false, TrackDropTarget::main(), 4.0, false};
    // The new clip is 3 s long and goes to 4 on the main track, where `b` starts. `b` makes room
    // by that length, 4 + 3 = 7, and insertion and shift are undone together.
    project->applyPlannedPlacement({planned}, true, false);
    EXPECT_DOUBLE_EQ(project->state().clip(b.id)->timelineStart, 7);
    expectOneStep(before);
}
