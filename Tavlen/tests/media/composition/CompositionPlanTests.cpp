// The composition's data builders, without decoding: fades, placement, seams, instructions
// and clip insertion.
#include "Tavlen/media/composition/CompositionClipInsert.h"
#include "Tavlen/media/composition/CompositionFade.h"
#include "Tavlen/media/composition/CompositionInstructions.h"
#include "Tavlen/media/composition/CoverStack.h"
#include "Tavlen/media/overlays/ExportGraphNumber.h"
#include "Tavlen/media/composition/PlacedClip.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "model/timeline/TimelineState.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>

#include <cmath>

using namespace tavlen;
using Curve = CompositionFade::Curve;
using platform::media::Composition;
using platform::media::CompositionTrack;
using platform::media::MediaTime;
using platform::media::SourceTrack;

namespace {
// The URL is only a label here, because the tests pass in picture sizes and tracks themselves. The
// transition length is preset, but a test must still set `transitionAfter` to get a transition.
// The media length is left unknown unless a test fills in `info`.
EditClip clipAt(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/a.mp4";
    c.sourceDuration = length;
    c.timelineStart = start;
    c.transitionDuration = 0.5;
    return c;
}
// The expected pixel positions below are worked out for this canvas size, so changing it means
// working them out again.
const RenderSize kHD{1920, 1080};
}  // namespace

TEST(CompositionFade, CurveLevels) {
    // For an incoming level `t` is the time since the fade began. For an outgoing one it is the
    // time still left, so an outgoing `t` equal to `d` is the start of the fade.
    struct Case { Curve curve; bool in; double t, d, level; };
    // A zero length acts as 0.001 s instead of dividing by zero: 0.0001 / 0.001 gives 0.1. The
    // halved curve moves in one half only: 1.5 s into 2 s is (1.5 - 1) / 1 = 0.5, and at 0.5 s the
    // incoming picture is still at 0. The outgoing xfade colour curve has already reached 0 with
    // 0.8 of its length left.
    const Case cases[] = {
        {Curve::linear, true, 0.5, 1, 0.5},   {Curve::linear, true, 0.0001, 0, 0.1},
        {Curve::linear, false, 0.25, 1, 0.25},
        {Curve::halved, true, 0.5, 2, 0},     {Curve::halved, true, 1.5, 2, 0.5}, {Curve::halved, true, 2, 2, 1},
        {Curve::halved, false, 1.5, 2, 0.5},  {Curve::halved, false, 0.5, 2, 0},
        {Curve::xfadeColor, true, 0, 1, 0},   {Curve::xfadeColor, true, 1, 1, 1},
        {Curve::xfadeColor, false, 1, 1, 1},  {Curve::xfadeColor, false, 0.8, 1, 0},
        {Curve::xfadeColor, false, 0.3, 1, 0},
    };
    for (const Case& c : cases) {
        const double level = c.in ? CompositionFade::incomingLevel(c.curve, c.t, c.d)
                                  : CompositionFade::outgoingLevel(c.curve, c.t, c.d);
        EXPECT_NEAR(level, c.level, 1e-9) << static_cast<int>(c.curve) << " " << c.in << " " << c.t;
    }
}

TEST(CompositionPlacement, FixedPlacementFitsCropsFlipsAndTurns) {
    EditClip c = clipAt(0, 4);
    // A 1280 × 720 source fitted into 1920 × 1080.
    auto r = CompositionPlacement::placement(c, 1280, 720, {}, kHD);
    // Both ratios, 1920 / 1280 and 1080 / 720, are 1.5, so the picture fills the canvas and needs
    // no offset.
    EXPECT_NEAR(r.transform.a, 1.5, 1e-12);
    EXPECT_NEAR(r.transform.tx, 0, 1e-9);
    EXPECT_FALSE(r.cropRect);
    EXPECT_FALSE(r.geometry);
    // A degenerate frame.
    EXPECT_EQ(CompositionPlacement::placement(c, 0, 720, {}, kHD).transform, AffineTransform::identity());
    // A crop of the left quarter: the crop rectangle is in natural pixels, the rest is scaled.
    c.crop = ClipCrop{0, 0, 0.25, 0};
    r = CompositionPlacement::placement(c, 1280, 720, {}, kHD);
    ASSERT_TRUE(r.cropRect);
    // A quarter of 1280 is 320 pixels cut from the left, which leaves 960. The transform still
    // takes coordinates of the uncropped picture, so the crop's corner is mapped from x 320 and
    // not from 0.
    EXPECT_NEAR(r.cropRect->x, 320, 1e-9);
    EXPECT_NEAR(r.cropRect->width, 960, 1e-9);
    double x, y;
    r.transform.map(320, 0, x, y);  // the crop's left edge lands on the fitted frame's left edge
    // The 960 × 720 rest is limited by its height, so the scale stays 1.5. It becomes 1440 pixels
    // wide and is centred with its left edge at 240.
    EXPECT_NEAR(x, (1920 - 960 * 1.5) / 2, 1e-6);
    // Tiny insets are no crop.
    c.crop = ClipCrop{1e-13, 0, 0, 0};
    EXPECT_FALSE(CompositionPlacement::placement(c, 1280, 720, {}, kHD).cropRect);
    // The same clip is used throughout, so each setting is undone before the next case; otherwise
    // the crop would shift the flip and turn results.
    c.crop.reset();
    // A flip lands on the same rectangle, mirrored.
    c.flippedHorizontally = true;
    r = CompositionPlacement::placement(c, 1280, 720, {}, kHD);
    r.transform.map(0, 0, x, y);
    EXPECT_NEAR(x, 1920, 1e-6);
    c.flippedHorizontally = false;
    // 0.01° adds no turn, 90° about the centre.
    c.rotationDegrees = 0.01;
    // `b` carries the sine of the turn, so a value of 0 shows that the small angle was dropped and
    // not merely made small.
    EXPECT_NEAR(CompositionPlacement::placement(c, 1280, 720, {}, kHD).transform.b, 0, 1e-12);
    c.rotationDegrees = 90;
    r = CompositionPlacement::placement(c, 1280, 720, {}, kHD);
    // (640, 360) is the middle of the source. A turn about any other point would move it away from
    // the canvas centre.
    r.transform.map(640, 360, x, y);
    EXPECT_NEAR(x, 960, 1e-6);
    EXPECT_NEAR(y, 540, 1e-6);
    // A quarter turn keeps the picture's edges parallel to the canvas and may be pushed; the 30°
    // turn below may not.
    EXPECT_TRUE(CompositionPlacement::canPush(c, r.transform));
    c.rotationDegrees = 30;
    EXPECT_FALSE(CompositionPlacement::canPush(c, CompositionPlacement::placement(c, 1280, 720, {}, kHD).transform));
    // A rotated source (preferred transform of 90°) is oriented first.
    c.rotationDegrees = 0;
    // This matrix turns the picture without moving it back, so the turned frame spans x -1080 to
    // 0. Placement has to make up for that as well as scale the now 1080 × 1920 picture by 0.5625.
    // It ends 607.5 pixels wide with its left edge at 656.25.
    r = CompositionPlacement::placement(c, 1920, 1080, AffineTransform{0, 1, -1, 0, 0, 0}, kHD);
    const MediaRect onCanvas = r.transform.map(MediaRect{0, 0, 1920, 1080});
    EXPECT_NEAR(onCanvas.height, 1080, 1e-6);
    EXPECT_NEAR(onCanvas.x, (1920 - 1080 * 1080.0 / 1920) / 2, 1e-6);
}

namespace {
// Fills in only the clip and its transform. Track, layer, crop and effects keep their defaults, so
// a test that depends on one must set it. The source is as large as the canvas, so an unturned,
// uncropped clip is drawn at scale 1.
PlacedClip placedOf(const EditClip& c) {
    PlacedClip p;
    p.clip = c;
    p.transform = CompositionPlacement::placement(c, 1920, 1080, {}, kHD).transform;
    return p;
}
}  // namespace

TEST(CompositionPlacement, SeamsPickTheirEffectsFromWhatTheClipsCover) {
    // An empty `out` or `in` means that side must get no fade. `otherOpacity` is given to the
    // incoming clip: when it is opaque, a cross fade only needs to fade the outgoing picture away
    // above it, but at half opacity both sides have to fade.
    struct Case { ClipTransition kind; double otherOpacity; bool pushes, wipes; std::optional<Curve> out, in; };
    const Case cases[] = {
        {ClipTransition::crossFade, 1, false, false, Curve::linear, std::nullopt},
        {ClipTransition::crossFade, 0.5, false, false, Curve::linear, Curve::linear},
        {ClipTransition::blackFade, 1, false, false, Curve::xfadeColor, Curve::xfadeColor},
        {ClipTransition::blackFade, 0.5, false, false, Curve::halved, Curve::halved},
        {ClipTransition::pushLeft, 1, true, false, std::nullopt, std::nullopt},
        {ClipTransition::wipeUp, 1, false, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EditClip a = clipAt(0, 3), b = clipAt(2.5, 10);
        a.transitionAfter = c.kind;
        // Asks for more than the clips allow, so the limit of 0.45 times the shorter clip applies.
        a.transitionDuration = 2;
        b.opacity = c.otherOpacity;
        std::vector<PlacedClip> placed{placedOf(a), placedOf(b)};
        std::vector<std::pair<double, double>> white;
        // The second argument gives each clip's index in `placed`, and the effects are written
        // into those entries. A clip without an entry is passed as `nullopt`, as the white fade
        // case further down does.
        CompositionPlacement::applySeams({a, b}, {0, 1}, placed, kHD, white);
        const PlacedClip &po = placed[0], &pi = placed[1];
        EXPECT_EQ(po.pushOut.has_value(), c.pushes) << static_cast<int>(c.kind);
        EXPECT_EQ(po.wipeOut.has_value(), c.wipes);
        EXPECT_EQ(po.fadeOut ? std::optional(po.fadeOut->curve) : std::nullopt, c.out) << static_cast<int>(c.kind);
        EXPECT_EQ(pi.fadeIn ? std::optional(pi.fadeIn->curve) : std::nullopt, c.in) << static_cast<int>(c.kind);
        if (po.fadeOut) {
            EXPECT_NEAR(po.fadeOut->duration, 1.35, 1e-12);  // 0.45 × 3 s
        }
        if (c.pushes) {
            // The outgoing picture leaves by one canvas width to the left while the incoming one
            // starts one width to the right. Halfway through the 1.35 s, counted from the incoming
            // clip's start at 2.5 s, it still has 960 pixels to go.
            EXPECT_EQ(po.pushOut->dx, -1920);
            EXPECT_EQ(pi.pushIn->dx, 1920);
            EXPECT_NEAR(pi.pushOffset(2.5 + 1.35 / 2).first, 960, 1e-9);
        }
    }
    // A white fade asks for the white base over the overlap; a missing side still fades.
    EditClip a = clipAt(0, 3), b = clipAt(2.5, 10);
    // The preset 0.5 s is below the limit of 1.35 s, so it is used as it stands and equals the
    // overlap from 2.5 s to 3 s.
    a.transitionAfter = ClipTransition::whiteFade;
    std::vector<PlacedClip> placed{placedOf(b)};
    std::vector<std::pair<double, double>> white;
    CompositionPlacement::applySeams({a, b}, {std::nullopt, 0}, placed, kHD, white);
    // With no outgoing picture placed there is no overlap to lay white under, and the incoming
    // clip takes the halved curve instead of the xfade one.
    EXPECT_TRUE(white.empty());
    EXPECT_EQ(placed[0].fadeIn->curve, Curve::halved);
    // Fresh entries are needed because the call before wrote its fade into the old one. `white` is
    // still empty at this point, so the single range checked next comes from the second call.
    placed = {placedOf(a), placedOf(b)};
    CompositionPlacement::applySeams({a, b}, {0, 1}, placed, kHD, white);
    ASSERT_EQ(white.size(), 1u);
    EXPECT_EQ(white[0], std::make_pair(2.5, 3.0));
}

TEST(CompositionPlacement, ClipFadesYieldToTransitionsAndLayersOrderDrawing) {
    EditClip a = clipAt(0, 4), b = clipAt(3.5, 4);
    a.transitionAfter = ClipTransition::crossFade;
    b.videoFadeInDuration = 1;
    b.videoFadeOutDuration = 1;
    EditClip lane = clipAt(0, 4);
    lane.videoFadeInDuration = 0.5;
    std::vector<PlacedClip> placed{placedOf(a), placedOf(b), placedOf(lane)};
    placed[2].layer = 1;
    // The first argument lists the main clips, whose transitions decide which of their own fades
    // give way. The lane clip is not in that list and keeps its fade.
    CompositionPlacement::applyClipFades({a, b}, placed);
    EXPECT_FALSE(placed[1].fadeIn);  // the transition before it replaces its own fade-in
    ASSERT_TRUE(placed[1].fadeOut);
    EXPECT_EQ(placed[1].fadeOut->duration, 1);
    ASSERT_TRUE(placed[2].fadeIn);
    EXPECT_EQ(placed[2].fadeIn->curve, Curve::linear);
    // Halfway through a 0.5 s linear fade. The lane clip starts at 0, so timeline time and time
    // within the clip are the same here.
    EXPECT_NEAR(placed[2].opacity(0.25, kHD), 0.5f, 1e-6);
    EXPECT_TRUE(CompositionPlacement::drawsAbove(placed[2], placed[0]));
    // Cross fades depend on this order: the outgoing clip has to lie on top so that fading it
    // reveals the incoming one.
    EXPECT_TRUE(CompositionPlacement::drawsAbove(placed[0], placed[1]));  // same layer: the earlier above
}

TEST(CompositionSlice, SampleTimesAndTickSlices) {
    EXPECT_EQ(CompositionSlice::sampleTimes(1.0, 1.1, 0.05), (std::vector<double>{1.0, 1.05, 1.1}));
    // Both ends are returned even for a span of no length, so a caller gets at least a start and
    // an end.
    EXPECT_EQ(CompositionSlice::sampleTimes(1.0, 1.0, 0.05), (std::vector<double>{1.0, 1.0}));
    // At 600 ticks a second, 1.0004 s is 600.24 ticks and rounds to the same tick as 1.0 s. The
    // two cuts merge, which leaves two slices of 600 ticks and no empty one between them.
    const auto slices = CompositionSlice::slices({0.0, 1.0004, 1.0, 2.0}, 2.0);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].end, 1.0);
    EXPECT_EQ(slices[0].range.duration, MediaTime{600});
    EXPECT_TRUE(CompositionSlice::slices({0.0}, 0).empty());
}

TEST(CompositionInstructions, RampsOnlyWhereTheLookChanges) {
    // Nothing placed: black over the whole timeline in one instruction.
    auto empty = CompositionInstructions::videoComposition({}, ProjectFrameRate::fps30, kHD, 5);
    ASSERT_EQ(empty->instructions.size(), 1u);
    EXPECT_TRUE(empty->instructions[0].layers.empty());
    EXPECT_EQ(empty->framesPerSecond, 30);

    PlacedClip p = placedOf(clipAt(0, 10));
    p.track = 7;
    // This curve is not a straight line, so a single ramp over the whole second could not follow
    // it; the fade is cut at each frame instead.
    p.fadeOut = CompositionFade{1, Curve::xfadeColor};
    const auto cuts = CompositionInstructions::cutSet({p}, ProjectFrameRate::fps30, kHD, 10);
    EXPECT_TRUE(cuts.count(9.0));
    // Thirty frames from 9 s to 10 s have 31 borders, counting both ends.
    EXPECT_EQ(std::count_if(cuts.begin(), cuts.end(), [](double t) { return t >= 9.0 && t <= 10.0; }), 31);
    auto video = CompositionInstructions::videoComposition({p}, ProjectFrameRate::fps30, kHD, 10);
    // One still instruction from 0 s to 9 s, then one for each of the 30 frames of the fade.
    ASSERT_EQ(video->instructions.size(), 31u);
    const auto& still = video->instructions[0].layers.at(0);
    EXPECT_EQ(still.trackID, 7);
    EXPECT_FALSE(still.opacity.range);
    EXPECT_FALSE(still.transform.range);
    // Instruction 5 runs from 9 + 4/30 s to 9 + 5/30 s, where the level is still falling. From
    // instruction 7 on, no more than 0.8 s is left and the curve stays at 0, so a later index
    // would not show a ramp.
    EXPECT_TRUE(video->instructions[5].layers.at(0).opacity.range);

    // A left wipe over a cropped clip: its crop follows the moving border.
    EditClip wiped = clipAt(0, 4);
    wiped.crop = ClipCrop{0, 0, 0.25, 0.25};
    // Built by hand because `placedOf` does not carry over the crop rectangle, which this case is
    // about.
    PlacedClip w;
    w.clip = wiped;
    const auto placement = CompositionPlacement::placement(wiped, 1920, 1080, {}, kHD);
    w.transform = placement.transform;
    w.cropRect = placement.cropRect;
    w.wipeOut = WipeMotion{1, ClipTransition::wipeLeft};
    // The wipe runs from 3 s to 4 s. The result is in source pixels, so it is mapped through the
    // transform before being compared with a canvas position.
    const auto crop = CompositionInstructions::cropAt(w, 3.5, kHD);
    ASSERT_TRUE(crop);
    const MediaRect onCanvas = w.transform.map(*crop);
    EXPECT_NEAR(onCanvas.maxX(), 960, 1e-6);  // half the wipe: the right half is gone
    std::set<double> wipeCuts;
    // The visible crop shrinks evenly only between these two moments. Before the first the border
    // has not reached the crop, and after the second nothing is left. Without cuts there, one ramp
    // would run across a bend.
    CompositionInstructions::addWipeCrossings(w, wipeCuts, kHD);
    // The border passes the crop's left edge (x 480) at 3.75 s and its right edge (x 1440) at 3.25 s.
    EXPECT_EQ(wipeCuts, (std::set<double>{3.25, 3.75}));
    // Rectangles that do not meet give a tiny positive width, not zero or a negative one.
    EXPECT_EQ(CompositionInstructions::intersection({0, 0, 1, 1}, {5, 5, 1, 1}).width, 0.001);
}

namespace {
// A source described only by its numbers; the path is a label and no file is read. The tests
// compare the returned pointers to see which media was used, so every call makes a separate
// object.
std::shared_ptr<const SourceTrack> track(double duration, const char* name = "src") {
    auto t = std::make_shared<SourceTrack>();
    t->path = name;
    t->duration = duration;
    t->naturalWidth = 64;
    t->naturalHeight = 36;
    t->minFrameDuration = 1.0 / 30;
    return t;
}
}  // namespace

// `insert` returns the media it used, or null when nothing fits, and writes `end` only on success.
// Each block starts with its own track, because inserted segments stay in it.
TEST(CompositionClipInsert, GapsHoldsSpeedAndChunks) {
    using namespace CompositionClipInsert;
    {
        CompositionTrack into(1, true);
        EditClip c = clipAt(2, 3);
        double end = -1;
        ASSERT_TRUE(insert(track(10), nullptr, c, into, end, 0, true));
        EXPECT_EQ(end, 5);
        ASSERT_EQ(into.segments().size(), 2u);
        EXPECT_TRUE(into.segments()[0].isEmpty());
        // The gap before the clip is 2 s, or 1200 ticks at 600 a second.
        EXPECT_EQ(into.segments()[0].target.duration, MediaTime{1200});
        // Within one tick after the end: appended at the end, no empty range.
        EditClip next = clipAt(5 + 0.001, 1);
        // 0.001 s is 0.6 of a tick, too short for a gap of its own. The three segments are the
        // first gap and the two clips.
        ASSERT_TRUE(insert(track(10), nullptr, next, into, end, 5.001, false));
        EXPECT_EQ(into.segments().size(), 3u);
    }
    {
        // A head hold at speed 2: one frame stretched to 0.5 s, then the live part from 1 s of source.
        CompositionTrack into(1, true);
        EditClip c = clipAt(0, 4);
        c.speed = 2;
        c.renderHoldHead = 0.5;
        double end = 0;
        ASSERT_TRUE(insert(track(10), nullptr, c, into, end, 0, true));
        ASSERT_EQ(into.segments().size(), 2u);
        EXPECT_NEAR(into.segments()[0].sourceDuration, 1.0 / 30, 1e-9);
        EXPECT_EQ(into.segments()[0].target.duration, MediaTime{300});
        // Half a second of hold at speed 2 uses up one second of source, so the live part starts
        // there. Starting at 0 would repeat what the hold stands for.
        EXPECT_NEAR(into.segments()[1].sourceStart, 1.0, 1e-9);
        EXPECT_EQ(into.end(), MediaTime{1200});  // 4 s of source at speed 2
    }
    {
        // Speed 1.0005 is not scaled; a window too close to the source's end inserts nothing.
        CompositionTrack into(1, true);
        EditClip c = clipAt(0, 2);
        c.speed = 1.0005;
        double end = 0;
        ASSERT_TRUE(insert(track(10), nullptr, c, into, end, 0, true));
        // Scaling would give 2 / 1.0005 s, about 1199.4 ticks, which rounds to 1199. The full 1200
        // shows that the speed was taken as 1.
        EXPECT_EQ(into.end(), MediaTime{1200});
        EditClip late = clipAt(0, 2);
        // Only 0.005 s of the 10 s source is left, less than one frame of 1/30 s.
        late.sourceStart = 9.995;
        // A marker value that must survive the failed call.
        end = 42;
        EXPECT_FALSE(insert(track(10), nullptr, late, into, end, 0, true));
        EXPECT_EQ(end, 42);
    }
    {
        // A window from 25 s to 37 s from chunks 2 and 3; without chunk 3 from the source.
        EditClip c = clipAt(0, 12);
        c.sourceStart = 25;
        auto src = track(60, "source");
        ChunkTracks chunks{{2, track(10, "chunk2")}, {3, track(10, "chunk3")}};
        CompositionTrack into(1, true);
        double end = 0;
        auto first = insert(src, &chunks, c, into, end, 0, true);
        // When several chunks are used, the first one is returned. Chunks are 10 s long and
        // counted from 0, so chunk 2 starts at 20 s: the window begins 5 s into it, takes its last
        // 5 s, and gets the other 7 s from the start of chunk 3.
        ASSERT_EQ(first, chunks[2]);
        ASSERT_EQ(into.segments().size(), 2u);
        EXPECT_NEAR(into.segments()[0].sourceStart, 5, 1e-9);
        EXPECT_NEAR(into.segments()[1].sourceStart, 0, 1e-9);
        EXPECT_NEAR(into.segments()[1].sourceDuration, 7, 1e-9);
        chunks.erase(3);
        CompositionTrack fromSource(2, true);
        // One missing chunk rules out all of them, so a clip does not mix chunks with its source.
        EXPECT_EQ(insert(src, &chunks, c, fromSource, end, 0, true), src);
        // A chunk too short to supply its part: the chunk media is removed and the source used.
        ChunkTracks shortChunk{{2, track(10, "chunk2")}, {3, track(3, "chunk3")}};
        CompositionTrack retried(3, true);
        EXPECT_EQ(insert(src, &shortChunk, c, retried, end, 0, true), src);
        // A single segment shows that the part already inserted from chunk 2 was taken out again
        // before the source was used.
        ASSERT_EQ(retried.segments().size(), 1u);
        EXPECT_EQ(retried.segments()[0].source, src);
    }
    {
        // A tail hold where the source ends 2 s early holds its last frame for the hold plus those 2 s.
        EditClip c = clipAt(0, 6);
        // The live part should last 5 s but the source has only 3 s. Its last frame is therefore
        // held for 1 + 2 = 3 s, or 1800 ticks, and the clip still fills its 6 s.
        c.renderHoldTail = 1;
        CompositionTrack into(1, true);
        double end = 0;
        ASSERT_TRUE(insert(track(3), nullptr, c, into, end, 0, true));
        EXPECT_EQ(into.end(), MediaTime{3600});
        EXPECT_EQ(into.segments().back().target.duration, MediaTime{1800});
    }
    {
        Composition composition;
        composition.addTrack(true).insertEmptyTimeRange({MediaTime{0}, MediaTime::fromSeconds(62)});
        composition.addTrack(true).insertEmptyTimeRange({MediaTime{0}, MediaTime::fromSeconds(50)});
        // Only cuts what lies beyond the limit; the shorter track is not padded.
        trimTracks(composition, MediaTime::fromSeconds(60));
        EXPECT_EQ(composition.tracks()[0]->end(), MediaTime::fromSeconds(60));
        EXPECT_EQ(composition.tracks()[1]->end(), MediaTime::fromSeconds(50));
    }
}

TEST(CoverStack, CollectsVisibleCoversActiveAtATimeAndTheirPixelRects) {
    TimelineState s;
    auto shape = [](ShapeKind kind, double start, double length) {
        return ShapeAnnotation(platform::Uuid::random(), kind, start, length, SubtitleColor::yellow, 6, 0.5, 0.5, 0.2, 0.1, 0);
    };
    ShapeAnnotation hidden = shape(ShapeKind::blur, 0, 10);
    hidden.isHidden = true;
    // The rectangle is active the whole time but is not a cover kind, and the hidden blur is
    // skipped, so neither may show up in the entries.
    s.shapes = {shape(ShapeKind::blur, 0, 2), shape(ShapeKind::mosaic, 2, 2), shape(ShapeKind::rectangle, 0, 10), hidden};
    const CoverStack at2(s, 2.0);
    ASSERT_EQ(at2.entries.size(), 1u);  // the blur ends at 2 s, the mosaic starts there
    EXPECT_EQ(at2.entries[0].kind, ShapeKind::mosaic);
    // Entries hold fractions of the canvas measured from the corner: centre 0.5 minus half the
    // width of 0.2 is 0.4.
    EXPECT_NEAR(at2.entries[0].rect.x, 0.4, 1e-12);
    EXPECT_NEAR(at2.entries[0].rect.height, 0.1, 1e-12);
    EXPECT_EQ(CoverStack(s, 1.0).entries.size(), 1u);

    // Even edges, cut to the canvas; nothing narrower than 2 pixels.
    ShapeAnnotation c = shape(ShapeKind::blur, 0, 1);
    c.centerX = 0.01;
    c.width = 0.05;
    // Edges move outwards to even pixels. Across, -1.5 to 3.5 is cut at 0 and widened to 4; down,
    // 45 to 55 becomes 44 to 56, a height of 12.
    EXPECT_EQ(CoverStack::pixelRect(c, 101, 100), (CoverPixelRect{0, 44, 4, 12}));
    c.centerX = 1.2;
    EXPECT_FALSE(CoverStack::pixelRect(c, 100, 100));

    // The preview's form changes only the covered area, and nothing at a strength of 0.
    QImage frame(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A checkerboard of 2 × 2 pixel squares, so every 4-pixel block is half black and half white.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) frame.setPixel(x, y, (x / 2 + y / 2) % 2 ? 0xFFFFFFFF : 0xFF000000);
    const QImage original = frame;
    CoverStack stack;
    // Cover strength is measured on a picture 1080 high. Scaled to 40 pixels, this amount gives
    // blocks of 4 pixels.
    stack.entries = {{ShapeKind::mosaic, {0, 0, 0.5, 0.5}, 4 * 1080.0 / 40}};
    stack.drawOnto(frame);
    EXPECT_EQ(frame.pixel(30, 30), original.pixel(30, 30));
    EXPECT_EQ(frame.pixel(0, 0), frame.pixel(3, 3));
    EXPECT_NEAR(qRed(frame.pixel(0, 0)), 128, 1);
    QImage untouched = original;
    stack.entries[0].amount = 0;
    stack.drawOnto(untouched);
    EXPECT_EQ(untouched, original);
}

TEST(CoverStack, GraphNumbersIgnoreTheProcessLocale) {
    // Copied into a string because the returned pointer may no longer be valid after the next
    // `setlocale` call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German numbers use a decimal comma, and in an ffmpeg filter graph a comma separates filters.
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    // At most three decimals and six significant digits are kept, without trailing zeros, which is
    // why 1234.5678 loses its third decimal.
    const std::pair<double, const char*> cases[] = {{2, "2"}, {-1, "-1"}, {4.5, "4.5"}, {0.1254, "0.125"},
                                                    {0.0004, "0"}, {1234.5678, "1234.57"}, {2.0005, "2.001"}};
    // A failed `EXPECT` lets the test go on, so the locale is still restored below. It belongs to
    // the whole process and would otherwise affect later tests.
    for (const auto& [value, text] : cases) EXPECT_EQ(VideoEditExportGraph::number(value), text) << value;
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(CompositionBuildTimeline, TransitionsResolveIntoOverlaps) {
    auto timeline = [](std::vector<EditClip> clips) {
        TimelineState s;
        s.mainClips = SharedList<EditClip>(std::move(clips));
        return s;
    };
    // Butted clips: each gives half the transition, from spare media or a held frame.
    EditClip a = clipAt(0, 4), b = clipAt(4, 4);
    a.transitionAfter = ClipTransition::crossFade;
    // Each side owes 0.5 s. The first clip has 0.2 s of spare media and holds a frame for 0.3 s;
    // the second has 0.3 s before its start and holds for 0.2 s.
    a.transitionDuration = 1;
    a.info = MediaInfo{};
    a.info.edit().duration = 4.2;  // 0.2 s of spare media after the clip
    b.sourceStart = 0.3;
    auto r = VideoEditCompositionBuilder::withResolvedTransitions(timeline({a, b}));
    EXPECT_NEAR(r.mainClips[0].timelineEnd(), 4.5, 1e-9);
    EXPECT_NEAR(r.mainClips[0].renderHoldTail, 0.3, 1e-9);
    EXPECT_NEAR(r.mainClips[1].timelineStart, 3.5, 1e-9);
    EXPECT_NEAR(r.mainClips[1].renderHoldHead, 0.2, 1e-9);
    // The second clip's source start becomes -0.2 s, before its media begins. The hold covers
    // exactly that part, so live pictures start at 0.
    EXPECT_NEAR(r.mainClips[1].sourceStart + r.mainClips[1].renderHoldHead, 0.0, 1e-9);
    // Clips already packed over their transition stay; a hidden neighbour or a gap drops it.
    EditClip c = clipAt(3, 4);
    r = VideoEditCompositionBuilder::withResolvedTransitions(timeline({a, c}));
    EXPECT_EQ(r.mainClips[0].transitionAfter, ClipTransition::crossFade);
    EXPECT_EQ(r.mainClips[1].timelineStart, 3);
    c.isHidden = true;
    EXPECT_EQ(VideoEditCompositionBuilder::withResolvedTransitions(timeline({a, c})).mainClips[0].transitionAfter,
              ClipTransition::none);
    EditClip late = clipAt(5, 4);
    EXPECT_EQ(VideoEditCompositionBuilder::withResolvedTransitions(timeline({a, late})).mainClips[0].transitionAfter,
              ClipTransition::none);
    // The working copy puts the main clips in start order first.
    const auto w = VideoEditCompositionBuilder::workingTimeline(timeline({late, clipAt(0, 1)}));
    EXPECT_EQ(w.mainClips[0].timelineStart, 0);
}
