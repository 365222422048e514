/*
 * Checks the numbers behind transition previews: the layers of a small picture stage, the progress
 * that animates a card, and the mask drawn on a timeline row. A kind and a progress go into stage,
 * which returns an ordered list of layers, each with a side, an opacity, an offset and an optional
 * mask rectangle. The mask tests turn a time range into a frame in points, then turn edge drags
 * and clicks back into seconds.
 */
#include "model/rules/TransitionPreviewRules.h"
#include "model/tests/rules/RulesFixtures.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::test;
namespace R = TransitionPreviewRules;
using Side = R::Layer::Side;

namespace {

// The defaults describe an opaque, unmoved, uncut picture, so a case spells out just what the
// transition changes.
R::Layer layer(Side side, double opacity = 1, double dx = 0, double dy = 0,
               std::optional<TimelineRect> mask = std::nullopt) {
    R::Layer l;
    l.side = side;
    l.opacity = opacity;
    l.dx = dx;
    l.dy = dy;
    l.mask = mask;
    return l;
}

}  // namespace

TEST(TransitionMiniPreviewLayout, LayersAt160By90) {
    using K = ClipTransition;
    // A push moves the outgoing picture by p × 160 or p × 90, and the incoming one follows a full
    // size behind: −40 and 160 − 40 = 120. Black and white fades pass through the background:
    // outgoing 1 − 2p up to 0.5, incoming 2p − 1 after it, so at 0.5 both are 0. A wipe lists the
    // whole incoming picture first and cuts the outgoing one to the share 1 − p that is left, 0.75
    // × 160 = 120 wide for wipeLeft.
    struct Case {
        K kind;
        double p;
        std::vector<R::Layer> want;
    } cases[] = {
        // Pushes at p = 0.25: the outgoing picture a quarter out, the incoming one edge to edge.
        {K::pushLeft, 0.25, {layer(Side::outgoing, 1, -40, 0), layer(Side::incoming, 1, 120, 0)}},
        {K::pushRight, 0.25, {layer(Side::outgoing, 1, 40, 0), layer(Side::incoming, 1, -120, 0)}},
        {K::pushUp, 0.25, {layer(Side::outgoing, 1, 0, -22.5), layer(Side::incoming, 1, 0, 67.5)}},
        {K::pushDown, 0.25, {layer(Side::outgoing, 1, 0, 22.5), layer(Side::incoming, 1, 0, -67.5)}},
        // Pushes use p unchanged, also outside 0...1.
        {K::pushLeft, 1.5, {layer(Side::outgoing, 1, -240, 0), layer(Side::incoming, 1, -80, 0)}},
        {K::none, 0.49, {layer(Side::outgoing)}},
        {K::none, 0.5, {layer(Side::incoming)}},
        {K::crossFade, 0, {layer(Side::outgoing), layer(Side::incoming, 0)}},
        {K::crossFade, 1, {layer(Side::outgoing), layer(Side::incoming, 1)}},
        {K::blackFade, 0.25, {layer(Side::outgoing, 0.5), layer(Side::incoming, 0)}},
        {K::blackFade, 0.5, {layer(Side::outgoing, 0), layer(Side::incoming, 0)}},
        {K::whiteFade, 0.75, {layer(Side::outgoing, 0), layer(Side::incoming, 0.5)}},
        {K::wipeDown, 0.25, {layer(Side::incoming), layer(Side::outgoing, 1, 0, 0, TimelineRect{0, 22.5, 160, 67.5})}},
        {K::wipeLeft, 0.25, {layer(Side::incoming), layer(Side::outgoing, 1, 0, 0, TimelineRect{0, 0, 120, 90})}},
        {K::wipeRight, 0.25, {layer(Side::incoming), layer(Side::outgoing, 1, 0, 0, TimelineRect{40, 0, 120, 90})}},
        {K::wipeUp, 0.25, {layer(Side::incoming), layer(Side::outgoing, 1, 0, 0, TimelineRect{0, 0, 160, 67.5})}},
        // Wipes clamp the progress.
        {K::wipeUp, -1, {layer(Side::incoming), layer(Side::outgoing, 1, 0, 0, TimelineRect{0, 0, 160, 90})}},
        {K::wipeUp, 2, {layer(Side::incoming), layer(Side::outgoing, 1, 0, 0, TimelineRect{0, 0, 160, 0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " at " + std::to_string(c.p));
        const R::Stage s = R::stage(c.kind, c.p, 160, 90);
        EXPECT_EQ(s.whiteBackground, c.kind == K::whiteFade);
        // Layer order is part of the comparison, and so are layers with opacity 0 or a mask of
        // height 0: they stay in the list instead of being dropped.
        EXPECT_EQ(s.layers, c.want);
    }
    // The two pushed pictures meet at x = 120.
    const R::Stage s = R::stage(K::pushLeft, 0.25, 160, 90);
    // The outgoing picture's right edge, −40 + 160, has to equal the incoming one's left edge, or
    // a gap or overlap would show between them.
    EXPECT_DOUBLE_EQ(s.layers[0].dx + 160, s.layers[1].dx);
}

TEST(TransitionMiniPreviewLayout, CardProgressLoopsByTheClock) {
    // A hovered card runs a 1.8 s cycle: it rests at 0 until 0.36 s, climbs for 1.08 s and rests
    // at 1 from 1.44 s on. At 0.9 s that gives (0.9 − 0.36) / 1.08 = 0.5, and the same 1000 cycles
    // later. Without hovering the clock is ignored, and `none` rests at 0.25, where its stage
    // still shows the outgoing picture.
    struct Case {
        ClipTransition kind;
        bool hovering;
        double t;
        double want;
    } cases[] = {
        {ClipTransition::crossFade, false, 123, 0.5},
        {ClipTransition::none, false, 123, 0.25},
        {ClipTransition::crossFade, true, 0, 0},
        {ClipTransition::crossFade, true, 0.36, 0},
        {ClipTransition::crossFade, true, 0.9, 0.5},
        {ClipTransition::crossFade, true, 1.44, 1},
        {ClipTransition::crossFade, true, 1.7, 1},
        {ClipTransition::crossFade, true, 1.8 * 1000 + 0.9, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(R::cardProgress(c.kind, c.hovering, c.t), c.want, 1e-9) << c.t;
}

TEST(TransitionMask, FrameOnTheRow) {
    // The range is a start and a length, so 9.85 + 0.15 puts the centre at 10 s, which is 500
    // points at 50 pps. A 60-point row gives up 5 points at the top and at the bottom; the same in
    // a 20-point row would leave 10, but the frame is 14 tall and stays centred, (20 − 14) / 2 =
    // 3.
    struct Case {
        TransitionRange range;
        double pps, rowHeight;
        R::MaskFrame want;
    } cases[] = {
        // 0.3 s at 50 pps: 15 points by its length, drawn 18 wide on the same centre, no symbol.
        {{9.85, 0.3}, 50, 60, {500 - 9, 5, 18, 50, false}},
        {{9.85, 0.3}, 100, 60, {985, 5, 30, 50, true}},
        // A 20-point row: 14 points tall, 3 from the top.
        {{9.85, 0.3}, 100, 20, {985, 3, 30, 14, true}},
    };
    for (const Case& c : cases) {
        const R::MaskFrame f = R::maskFrame(c.range, c.pps, c.rowHeight);
        EXPECT_NEAR(f.x, c.want.x, 1e-9);
        EXPECT_NEAR(f.y, c.want.y, 1e-9);
        EXPECT_NEAR(f.width, c.want.width, 1e-9);
        EXPECT_NEAR(f.height, c.want.height, 1e-9);
        EXPECT_EQ(f.showsSymbol, c.want.showsSymbol);
    }
}

TEST(TransitionMask, EdgeDragLength) {
    TimelineState touching;
    touching.mainClips = {clipOfLength(0, 10), clipOfLength(10, 10)};
    TimelineState overlapping;
    overlapping.mainClips = {clipOfLength(0, 10), clipOfLength(9, 10)};
    TimelineState apart;  // exactly 0.02 s: not touching
    apart.mainClips = {clipOfLength(0, 4.02), clipOfLength(4.04, 10)};
    // Factor 2 makes the length change by twice the edge's travel, as for a range that grows on
    // both sides of its cut. An overlap or a gap of 0.02 s gives 1, so the length follows the
    // pointer one to one.
    EXPECT_EQ(R::maskDragFactor(touching, 0), 2);
    EXPECT_EQ(R::maskDragFactor(overlapping, 0), 1);
    EXPECT_EQ(R::maskDragFactor(apart, 0), 1);
    EXPECT_EQ(R::maskDragFactor(touching, 1), 2);  // no incoming clip

    // The new length is start ± translation / pps × factor, with minus for the leading edge: 0.5 +
    // 10 / 100 × 2 = 0.7. The 0.1 s floor outranks the maximum, which matters when that is 0.048;
    // std::clamp alone can't express this, as its behaviour is undefined when the lower bound
    // exceeds the upper.
    struct Case {
        const char* what;
        double start, translation, pps, factor;
        bool trailing;
        double maximum, want;
    } cases[] = {
        {"trailing 10 pt right at 100 pps, touching: +0.2 s", 0.5, 10, 100, 2, true, 2, 0.7},
        {"leading 10 pt right: -0.2 s", 0.5, 10, 100, 2, false, 2, 0.3},
        {"leading outward lengthens", 0.5, -10, 100, 2, false, 2, 0.7},
        {"overlapping: factor 1", 0.5, 10, 100, 1, true, 2, 0.6},
        {"never above the maximum", 0.5, 1000, 100, 2, true, 2, 2},
        {"never below 0.1 s", 0.5, -1000, 100, 2, true, 2, 0.1},
        {"a maximum under 0.1 s gives 0.1 s", 0.5, 10, 100, 2, true, 0.048, 0.1},
        {"a maximum under 0.1 s gives 0.1 s, shrinking too", 0.5, -100, 100, 2, true, 0.048, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(R::draggedLength(c.start, c.translation, c.pps, c.factor, c.trailing, c.maximum), c.want, 1e-12)
            << c.what;
}

TEST(TransitionMask, ClickSeeksInsideTheMask) {
    // The time is (x + offset) / pps, here (900 + 100) / 100 = 10, kept between the mask's left
    // edge and one frame before its right edge, and within 0 and the duration. Offset 199 gives
    // 10.99, which is later than 11 − 1/30 and is cut back to it. In the narrow mask the left edge
    // wins, because 10.01 − 1/24 lies before 10.
    struct Case {
        const char* what;
        double x, width, offset, pps, fps, duration, want;
    } cases[] = {
        {"the middle", 900, 200, 100, 100, 30, 20, 10},
        {"the last frame's width seeks one frame before the right edge", 900, 200, 199, 100, 30, 20, 11 - 1.0 / 30},
        {"left of the mask counts as its left edge", 900, 200, -5, 100, 30, 20, 9},
        {"a mask before time 0 seeks no earlier than 0", -9, 18, 2, 100, 24, 20, 0},
        {"never after the timeline's end", 900, 200, 150, 100, 60, 10, 10},
        {"a mask narrower than a frame seeks its left edge", 1000, 1, 1, 100, 24, 20, 10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(R::clickTime(c.x, c.width, c.offset, c.pps, c.fps, c.duration), c.want, 1e-9) << c.what;
}
