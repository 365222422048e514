// Selecting, cycling, moving and resizing clips on the preview picture.
#include "Tavlen/media/tooltips/InstantTooltipController.h"
#include "Tavlen/tests/editor/canvas/CanvasFixture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

TEST(ClipCanvasVisibility, KeepsTheEdgeTolerancesAndSkipsAudioAndUnconvertedStills) {
    const EditClip ends = clipAt(0, 10);
    const EditClip starts = clipAt(5, 10);
    EXPECT_TRUE(ClipTransformCanvas::isVisible(ends, 9.9994));
    EXPECT_FALSE(ClipTransformCanvas::isVisible(ends, 9.9996));
    EXPECT_TRUE(ClipTransformCanvas::isVisible(starts, 4.9995));
    EXPECT_FALSE(ClipTransformCanvas::isVisible(starts, 4.998));
    EditClip fast = clipAt(0, 10);
    fast.speed = 2;
    // Ten seconds of source at double speed fill five seconds of timeline, so the clip has ended
    // by 5.2.
    EXPECT_FALSE(ClipTransformCanvas::isVisible(fast, 5.2));
    // A damaged speed counts as the slowest instead of hiding the clip.
    EditClip damaged = clipAt(0, 1);
    damaged.speed = std::nan("");
    // One second of source still shows at 10, so the slowest speed stretches a clip more than
    // tenfold.
    EXPECT_TRUE(ClipTransformCanvas::isVisible(damaged, 10));
    EditClip audio = clipAt(0, 10);
    audio.isAudioOnly = true;
    // Time 1 is well inside the clip, so nothing but the flag can hide it; the same goes for the
    // still below.
    EXPECT_FALSE(ClipTransformCanvas::isVisible(audio, 1));
    EditClip still = clipAt(0, 10);
    still.needsStillConversion = true;
    EXPECT_FALSE(ClipTransformCanvas::isVisible(still, 1));
}

TEST(ClipCanvasVisibility, OrdersLanesLastFirstThenOneMainClip) {
    TimelineState s;
    EditClip m1 = clipAt(0, 10), m2 = clipAt(0, 10);
    EditClip a = clipAt(0, 10), b = clipAt(0, 10), c = clipAt(0, 10), hiddenLaneClip = clipAt(0, 10);
    c.isHidden = true;  // the clip's own flag is not asked
    EditLane first, second, hidden;
    first.clips = {a};
    second.clips = {b, c};
    hidden.clips = {hiddenLaneClip};
    hidden.isHidden = true;
    s.mainClips = {m1, m2};
    // The hidden lane sits between the two others, so skipping it must not disturb their order.
    s.overlayTracks = {first, hidden, second};
    auto ids = [](const std::vector<EditClip>& v) {
        std::vector<platform::Uuid> out;
        for (const EditClip& x : v) out.push_back(x.id);
        return out;
    };
    // Topmost first: the last lane leads and keeps its own clip order, then the first lane. Of the
    // two overlapping main clips the first one stands for the track, so m2 is absent.
    EXPECT_EQ(ids(ClipTransformCanvas::visibleClips(s, 1)), (std::vector{b.id, c.id, a.id, m1.id}));
    s.mainHidden = true;
    EXPECT_EQ(ids(ClipTransformCanvas::visibleClips(s, 1)), (std::vector{b.id, c.id, a.id}));
}

TEST(ClipCanvasHits, FollowTheClipsRotation) {
    // A 200 × 200 frame centred at (500, 250).
    struct Case {
        std::string name;
        double rotation;
        QPointF p;
        bool hit;
    };
    const QRectF frame(400, 150, 200, 200);
    // Turned by 45 degrees, the square reaches 100 × √2, about 141 points, straight up and down
    // from its centre, so points 140 above and 135 below are hits. Its sides are then 100 points
    // from the centre along the diagonals, so (405, 155), about 134 points out, is a miss.
    for (const Case& c : std::vector<Case>{
             {"inside, unrotated", 0, {410, 160}, true},
             {"maximum edge is outside", 0, {600, 250}, false},
             {"minimum edge is inside", 0, {400, 250}, true},
             {"inside the turned picture, outside the frame", 45, {500, 250 - 140}, true},
             {"the frame's corner, outside the turned picture", 45, {405, 155}, false},
             {"below the frame, inside the turned picture", -45, {500, 385}, true},
             {"a hundredth of a degree counts as none", 0.01, {599.9, 349.9}, true},
         }) {
        ClipTransformCanvas::ClipFrame clip{platform::Uuid::random(), frame, c.rotation};
        EXPECT_EQ(ClipTransformCanvas::hits(clip, c.p), c.hit) << c.name;
    }
}

// The stack runs from top to bottom. At (60, 60) all three frames are hit; at (150, 10) just b is,
// since a ends at 100 and c begins at y 50.
TEST(ClipCanvasHits, CyclingStepsThroughTheHitsAndWraps) {
    const auto a = platform::Uuid::random(), b = platform::Uuid::random(), c = platform::Uuid::random();
    const std::vector<ClipTransformCanvas::ClipFrame> stack{
        {a, QRectF(0, 0, 100, 100), 0}, {b, QRectF(0, 0, 200, 200), 0}, {c, QRectF(50, 50, 100, 100), 0}};
    struct Case {
        std::string name;
        QPointF p;
        std::optional<platform::Uuid> selected;
        bool cycling;
        std::optional<platform::Uuid> want;
    };
    // A plain click ignores the selection. Cycling takes the hit after the selected one, so with b
    // as the single hit it wraps back to b itself.
    for (const Case& k : std::vector<Case>{
             {"plain click takes the top", {60, 60}, b, false, a},
             {"cycling moves on", {60, 60}, a, true, b},
             {"and on", {60, 60}, b, true, c},
             {"and wraps", {60, 60}, c, true, a},
             {"a selection that is not hit starts at the top", {60, 60}, platform::Uuid::random(), true, a},
             {"nothing selected starts at the top", {60, 60}, std::nullopt, true, a},
             {"only the hits count", {150, 10}, b, true, b},
             {"a miss chooses nothing", {300, 300}, a, true, std::nullopt},
         })
        EXPECT_EQ(ClipTransformCanvas::chosenClip(stack, k.p, k.selected, k.cycling), k.want) << k.name;
    EXPECT_TRUE(ClipTransformCanvas::isCyclingModifier(Qt::AltModifier));
    EXPECT_TRUE(ClipTransformCanvas::isCyclingModifier(Qt::ControlModifier));
    EXPECT_FALSE(ClipTransformCanvas::isCyclingModifier(Qt::ShiftModifier));
}

// Source time is sourceStart plus the time since the clip's start: at 3 it is 1 + (3 - 2) = 2.
// That is halfway between the keys at 1 and 3, hence 45 of 90 degrees.
TEST(ClipCanvasFrames, UseTheKeyedRotationAtTheSourceTime) {
    EditClip c = clipAt(2, 10, ClipPlacement{0.5, 0.5, 0.5, 0.5});
    c.sourceStart = 1;
    c.rotationDegrees = 5;
    EXPECT_DOUBLE_EQ(ClipTransformCanvas::rotationDegrees(c, 3), 5);
    // An animation without rotation keys must fall back to the clip's own 5 degrees rather than to
    // zero.
    c.animation = ClipAnimation{};
    EXPECT_DOUBLE_EQ(ClipTransformCanvas::rotationDegrees(c, 3), 5);  // an empty track yields nothing
    c.animation.edit().rotation = KeyframeTrack({Keyframe{1, 0}, Keyframe{3, 90}});
    EXPECT_DOUBLE_EQ(ClipTransformCanvas::rotationDegrees(c, 3), 45);  // source time 2
    // Half of 1000 × 500 centred at (500, 250) puts the top left corner at (250, 125); rotation is
    // kept apart and doesn't widen the frame.
    EXPECT_EQ(ClipTransformCanvas::frame(c, 3, QSizeF(1000, 500)), QRectF(250, 125, 500, 250));
}

// Two clips stacked under one playhead: the main clip fills the picture, and the overlay covers
// 200 × 100 points centred at (300, 200).
class ClipCanvas : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        main = clipAt(0, 10, ClipPlacement{0.5, 0.5, 1, 1});
        overlay = clipAt(0, 10, ClipPlacement{0.3, 0.4, 0.2, 0.2});
        start([&](TimelineState& s) {
            s.mainClips = {main};
            EditLane lane;
            lane.clips = {overlay};
            s.overlayTracks = {lane};
        });
        clock->seek(1);
    }
    // Needs a clip that is still in the project and has a placement, as both are dereferenced
    // unchecked; the copy stays valid through later edits.
    ClipPlacement placement(const platform::Uuid& id) { return *project->state().clip(id)->placement; }
    EditClip main, overlay;
};

// Each click builds on the selection left by the one before: the overlay is selected, Alt steps
// down to the main clip, and Control wraps back up to the overlay.
TEST_F(ClipCanvas, ClickingSelectsTheTopClipAndCyclingReachesTheOneBeneath) {
    clickAt(host.get(), at(300, 200));
    EXPECT_EQ(project->selection().clipIDs, std::set{overlay.id});
    clickAt(host.get(), at(300, 200), Qt::AltModifier);
    EXPECT_EQ(project->selection().clipIDs, std::set{main.id});
    clickAt(host.get(), at(300, 200), Qt::ControlModifier);
    EXPECT_EQ(project->selection().clipIDs, std::set{overlay.id});
    // A plain click selects the top clip also while the other one is selected.
    project->selectClips({main.id});
    clickAt(host.get(), at(300, 200));
    EXPECT_EQ(project->selection().clipIDs, std::set{overlay.id});
    // With two items selected, cycling is a plain click.
    project->selectClips({overlay.id, main.id});
    // Two selected clips give no single place to step on from, so the choice starts again at the
    // top of the stack.
    clickAt(host.get(), at(300, 200), Qt::AltModifier);
    EXPECT_EQ(project->selection().clipIDs, std::set{overlay.id});
}

TEST_F(ClipCanvas, TheHelpForStackedClipsHangsUnderTheSelectedFrame) {
    // The help is placed in screen coordinates, so the preview has to be on screen before the
    // pointer moves over it.
    host->show();
    project->selectClips({overlay.id});
    InstantTooltipController& tips = InstantTooltipController::shared();
    // The overlay's frame is (200, 150, 200, 100) on the picture, over the main clip.
    send(host.get(), QEvent::MouseMove, at(300, 200), Qt::NoButton);
    ASSERT_TRUE(tips.isShowing());
    const QRect panel = tips.panel()->geometry();
    // The middle of the frame's bottom edge, 150 + 100 down the picture; the panel must start 6
    // points below it.
    const QPoint frameBottom = host->mapToGlobal(at(300, 250).toPoint());
    EXPECT_NEAR(panel.center().x(), frameBottom.x(), 1) << "centred under the frame, not under the preview";
    EXPECT_EQ(panel.top(), frameBottom.y() + 6);
    // This point is still on the main clip, which shows that the help follows the selected frame
    // and not just any clip under the pointer.
    send(host.get(), QEvent::MouseMove, at(900, 450), Qt::NoButton);
    EXPECT_FALSE(tips.isShowing()) << "off the frame";
}

TEST_F(ClipCanvas, AClickOnNoClipClearsTheWholeSelection) {
    // The main clip fills the picture, so without hiding it every click would land on a clip. The
    // overlay ends at (400, 250), well short of the click.
    start([&](TimelineState& s) { s.mainHidden = true; });
    EditSelection sel;
    sel.clipIDs = {overlay.id};
    // A ruler selection set beside the clip shows that the click empties more than the clip IDs.
    sel.rulerSelected = true;
    project->setSelection(sel);
    clickAt(host.get(), at(900, 450));
    EXPECT_EQ(project->selection(), EditSelection{});
}

TEST_F(ClipCanvas, ADragMovesTheSelectedClipSnapsToTheCentreAndIsOneUndoStep) {
    project->selectClips({overlay.id});
    const auto generation = project->preview().generation();
    // Frame centre (300, 200); dragged to within 6 points of (500, 250).
    press(host.get(), at(300, 200));
    // This move brings the centre to (350, 210), 150 points from the vertical guide and too far to
    // snap.
    drag(host.get(), at(350, 210));
    EXPECT_FALSE(clipCanvas->centerGuides().vertical);
    // Unsnapped, the centre would be (495, 246), 5 and 4 points off the middle, so both axes snap.
    drag(host.get(), at(495, 246));
    EXPECT_TRUE(clipCanvas->centerGuides().vertical);
    EXPECT_TRUE(clipCanvas->centerGuides().horizontal);
    release(host.get(), at(495, 246));
    // The guides belong to the gesture and must be gone once the button is up.
    EXPECT_EQ(clipCanvas->centerGuides(), ClipTransformCanvas::CenterGuides{});
    const ClipPlacement p = placement(overlay.id);
    // Exactly 0.5 rather than 0.495: the snapped position is what gets stored, not the pointer's.
    EXPECT_DOUBLE_EQ(p.centerX, 0.5);
    EXPECT_DOUBLE_EQ(p.centerY, 0.5);
    EXPECT_DOUBLE_EQ(p.width, 0.2);
    // A clip drag ends with a preview rebuild, not one per step.
    EXPECT_EQ(project->preview().generation(), generation + 1);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(ClipCanvas, ACornerResizeKeepsTheAspectAndAnUnchangedDragAddsNoStep) {
    project->selectClips({overlay.id});
    // The bottom-trailing corner of the 200 × 100 frame lies at (400, 250).
    dragFromTo(host.get(), at(400, 250), at(500, 250));
    const ClipPlacement p = placement(overlay.id);
    // The pointer moves 100 points right and none down, yet the height follows: 200 × 100 becomes
    // 300 × 150, which is 0.3 of the picture both ways. The top left corner stays at (200, 150),
    // so the centre moves to (350, 225), or 0.35 and 0.45.
    EXPECT_NEAR(p.width, 0.3, 1e-12);
    EXPECT_NEAR(p.height, 0.3, 1e-12);
    EXPECT_NEAR(p.centerX, 0.35, 1e-12);
    EXPECT_NEAR(p.centerY, 0.45, 1e-12);
    EXPECT_EQ(undoSteps(), 1);
    // There and back again changes nothing and adds no step.
    press(host.get(), at(350, 225));
    drag(host.get(), at(380, 225));
    drag(host.get(), at(350, 225));
    release(host.get(), at(350, 225));
    // The count is still the one step of the resize above.
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(ClipCanvas, PeekedFramesAreDrawnAtThePeekButKeysGoToThePlayhead) {
    start([&](TimelineState& s) {
        EditClip& c = s.overlayTracks.edit(0).clips.edit(0);
        c.animation = ClipAnimation{};
        // The centre travels from x 300 to 700 over 8 seconds, so peek and playhead show the
        // overlay in different places. The clip starts at 0 at normal speed, so source and
        // timeline times agree.
        c.animation.edit().centerX = KeyframeTrack({Keyframe{0, 0.3}, Keyframe{8, 0.7}});
    });
    clock->seek(2);
    clock->setPeekTime(8);
    project->selectClips({overlay.id});
    // At the peek the frame's centre lies at x 700.
    const auto frames = ClipTransformCanvas::clipFrames(project->state(), clipCanvas->displayTime(), box());
    ASSERT_EQ(frames.front().id, overlay.id);
    EXPECT_NEAR(frames.front().frame.center().x(), 700, 1e-9);
    // The drag has to start where the frame is drawn, at the peek's x 700; at the playhead the
    // overlay lies elsewhere.
    dragFromTo(host.get(), at(700, 200), at(720, 200));
    const EditClip& c = *project->state().clip(overlay.id);
    ASSERT_TRUE(c.animation);
    // A key was written at the playhead's source time (2 s), none at the peek.
    bool atPlayhead = false;
    for (const Keyframe& k : c.animation->centerX.keys) atPlayhead = atPlayhead || std::abs(k.time - 2) < 1e-9;
    EXPECT_TRUE(atPlayhead);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(ClipCanvas, ASelectedClipOffTheDisplayedTimeHasNoFrameBox) {
    // Starting at 5 puts the overlay past the playhead at 1, so it stays selected without being on
    // the picture.
    start([&](TimelineState& s) { s.overlayTracks.edit(0).clips.edit(0).timelineStart = 5; });
    project->selectClips({overlay.id});
    // Its frame area is empty canvas now: a click there selects the main clip beneath.
    clickAt(host.get(), at(300, 200));
    EXPECT_EQ(project->selection().clipIDs, std::set{main.id});
    project->selectClips({overlay.id});
    // At 6 the clip is on the picture again and still selected, so the press takes hold of it.
    clock->seek(6);
    press(host.get(), at(300, 200));
    drag(host.get(), at(320, 200));
    release(host.get(), at(320, 200));
    // 20 points of 1000 add 0.02 to 0.3; the centre at (320, 200) is too far from the middle to
    // snap.
    EXPECT_NEAR(placement(overlay.id).centerX, 0.32, 1e-12);
}
