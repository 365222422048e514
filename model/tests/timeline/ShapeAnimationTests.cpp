/*
 * Checks how animated shapes turn time into an appearance, and an appearance into paths to draw.
 * The tests follow that flow: easing of a single kind, the entrance and exit windows, the
 * appearance at a timeline time, the outline for a given fraction, and the final drawing with its
 * clip, fill and cap. Coordinates have y growing downwards, so positive angles run clockwise and
 * 12 o'clock is -90 degrees. Curved results are flattened into points by figures() and measured
 * against exact circles. Non-finite and out-of-range inputs are mixed into the tables, because
 * they must yield a usable result too.
 */
#include "model/timeline/ShapeAnnotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using platform::Uuid;
using tavlen::ShapeAnimation;
using tavlen::ShapeAnimationKind;
using tavlen::ShapeAnnotation;
using tavlen::ShapeAppearance;
using tavlen::ShapeDrawing;
using tavlen::ShapeKind;
using tavlen::ShapeLineCap;
using tavlen::ShapePath;
using tavlen::ShapePoint;
using tavlen::ShapeRect;
using tavlen::SubtitleColor;
using Kind = ShapeAnimationKind;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Absolute tolerance for values that pass through a few floating-point steps, such as times offset
// by the 10 s start.
constexpr double kEps = 1e-9;

// The shape starts at 10 s, so tests that ask for an appearance add 10 to their local time. A NaN
// duration is passed through on purpose by one test.
ShapeAnnotation shape(ShapeKind kind, double duration = 3, ShapeAnimation animation = {}) {
    ShapeAnnotation s(Uuid::random(), kind, 10, duration, SubtitleColor::white, 6, 0.5, 0.5, 0.3, 0.3, 0);
    s.animation = animation;
    return s;
}

// Points along the path, curves sampled finely; one list per figure.
std::vector<std::vector<ShapePoint>> figures(const ShapePath& path) {
    // A path must open with a moveTo, because the other elements append to the latest figure. A
    // close adds no point, so a closed figure doesn't repeat its start.
    std::vector<std::vector<ShapePoint>> out;
    // Curve elements hold two control points and an end but not their start, so the pen position
    // has to be carried from one element to the next.
    ShapePoint current{};
    for (const auto& e : path.elements()) {
        switch (e.kind) {
            case ShapePath::ElementKind::moveTo:
                out.push_back({e.points[0]});
                current = e.points[0];
                break;
            case ShapePath::ElementKind::lineTo:
                out.back().push_back(e.points[0]);
                current = e.points[0];
                break;
            case ShapePath::ElementKind::curveTo:
                for (int i = 1; i <= 16; ++i) {
                    // This evaluates the cubic Bézier polynomial. The loop starts at 1 because the
                    // curve's start is already in the list, and at i = 16 u is 0, so the last
                    // sample is exactly the end point.
                    double t = i / 16.0, u = 1 - t;
                    out.back().push_back(
                        {u * u * u * current.x + 3 * u * u * t * e.points[0].x + 3 * u * t * t * e.points[1].x +
                             t * t * t * e.points[2].x,
                         u * u * u * current.y + 3 * u * u * t * e.points[0].y + 3 * u * t * t * e.points[1].y +
                             t * t * t * e.points[2].y});
                }
                current = e.points[2];
                break;
            case ShapePath::ElementKind::close: break;
        }
    }
    return out;
}

void expectPoint(ShapePoint actual, ShapePoint expected, double tolerance = kEps) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Every sampled point of the figure lies on the circle, within a small fraction of the radius.
void expectOnCircle(const std::vector<ShapePoint>& points, ShapePoint c, double r) {
    // Cubic curves can't trace a circle exactly; a quarter turn strays by roughly 0.027 percent of
    // the radius. The factor 3e-4 allows just that, which is 0.0135 for a radius of 45, and kEps
    // keeps the check meaningful for a radius near 0.
    for (const auto& p : points) EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), r, r * 3e-4 + kEps);
}

// The result lies between -180 and 180 degrees, so callers must compare angles modulo 360.
double angleOf(ShapePoint p, ShapePoint c) { return std::atan2(p.y - c.y, p.x - c.x) * 180 / std::numbers::pi; }

}  // namespace

TEST(ShapeAnimationTests, KindAppearanceAtProgress) {
    struct Case {
        const char* name;
        Kind kind;
        double progress;
        bool entering;
        ShapeAppearance expected;
    };
    // Pop eases from scale 0.79 to 1 with an overshoot. At progress 0.5 the distance to the end is
    // -0.5, whose cube is -0.125 and square 0.25, so the eased value is 1 - 0.3377 + 0.4254 =
    // 1.0877 and the scale 0.79 + 0.21 * 1.0877 = 1.0184.
    double popIn = 0.79 + (1 - 0.79) * (1 + 2.70158 * -0.125 + 1.70158 * 0.25);
    // Expected values are opacity, scale, wipe and draw. Half-way opacity is 0.875 because the
    // easing is 1 - (1 - 0.5)^3, while wipe and draw pass their progress on without easing.
    const Case cases[] = {
        {"none", Kind::none, 0.3, true, {}},
        {"fade half", Kind::fade, 0.5, true, {0.875, 1, {}, {}}},
        {"fade NaN acts as 0", Kind::fade, kNaN, true, {0, 1, {}, {}}},
        {"fade infinity acts as 0", Kind::fade, kInf, false, {0, 1, {}, {}}},
        {"fade past the end acts as 1", Kind::fade, 1.5, true, {1, 1, {}, {}}},
        {"fade negative acts as 0", Kind::fade, -2, true, {0, 1, {}, {}}},
        {"pop in half overshoots", Kind::pop, 0.5, true, {0.875, popIn, {}, {}}},
        {"pop out half", Kind::pop, 0.5, false, {0.875, 0.79 + (1 - 0.79) * 0.875, {}, {}}},
        {"pop in start", Kind::pop, 0, true, {0, 0.79, {}, {}}},
        {"pop in end", Kind::pop, 1, true, {1, 1, {}, {}}},
        {"wipe", Kind::wipe, 0.4, true, {1, 1, 0.4, {}}},
        {"draw", Kind::draw, 0.7, false, {1, 1, {}, 0.7}},
    };
    EXPECT_NEAR(popIn, 1.0184, 1e-4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeAppearance a = tavlen::appearance(c.kind, c.progress, c.entering);
        EXPECT_DOUBLE_EQ(a.opacity, c.expected.opacity);
        EXPECT_DOUBLE_EQ(a.scale, c.expected.scale);
        EXPECT_EQ(a.wipe, c.expected.wipe);
        EXPECT_EQ(a.draw, c.expected.draw);
    }
    // On the way out pop uses the plain cubic without overshoot: 0.79 + 0.21 * 0.875 = 0.97375.
    EXPECT_DOUBLE_EQ(tavlen::appearance(Kind::pop, 0.5, false).scale, 0.97375);
}

TEST(ShapeAnimationTests, FadeWindowOfAnAnimation) {
    struct Case {
        ShapeAnimation animation;
        double duration;
        double fadeIn, fadeOut;
    };
    // Two windows of 0.6 s need 1.2 s, so in a 1 s shape they shrink to 0.5 each. A side whose
    // kind is none gets 0 whatever length is stored for it, as with the 2 s entrance, and a shape
    // of no length has no windows at all.
    const Case cases[] = {
        {{Kind::fade, Kind::fade, 0.6, 0.6}, 1, 0.5, 0.5},
        {{Kind::fade, Kind::none, 0.6, 0.6}, 3, 0.6, 0},
        {{Kind::none, Kind::wipe, 2, 0.8}, 3, 0, 0.8},
        {{Kind::draw, Kind::pop, 5, 5}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto w = c.animation.fadeWindow(c.duration);
        EXPECT_NEAR(w.fadeIn, c.fadeIn, kEps);
        EXPECT_NEAR(w.fadeOut, c.fadeOut, kEps);
    }
}

TEST(ShapeAnimationTests, ShapeAppearanceAtTimes) {
    struct Case {
        const char* name;
        ShapeAnnotation shape;
        double secondsIntoShape;  // the shapes start at 10 s
        double opacity;
        std::optional<double> draw;
    };
    ShapeAnnotation shortFade = shape(ShapeKind::circle, 1, {Kind::fade, Kind::fade, 0.6, 0.6});
    ShapeAnnotation fadeOut = shape(ShapeKind::rectangle, 3, {Kind::none, Kind::fade, 0.6, 0.6});
    ShapeAnnotation coverFade = shape(ShapeKind::blur, 3, {Kind::fade, Kind::fade, 0.6, 0.6});
    ShapeAnnotation drawn = shape(ShapeKind::line, 2, {Kind::draw, Kind::draw, 1, 0.5});
    ShapeAnnotation nanLength = shape(ShapeKind::line, kNaN, {Kind::fade, Kind::fade, 1, 1});
    // Exit progress counts down to the end. For shortFade at 0.75 s, 0.25 s of a 0.5 s window
    // remain, so progress is 0.5 and opacity 0.875. The exit of fadeOut covers its last 0.6 s,
    // from 2.4 to 3, which is why 2.39 is still fully opaque.
    const Case cases[] = {
        {"windows shrink to fit, half-way through the entrance", shortFade, 0.25, 0.875, {}},
        {"between windows", shortFade, 0.5, 1, {}},
        {"half-way through the exit", shortFade, 0.75, 0.875, {}},
        {"before the start, entrance at 0", shortFade, -1, 0, {}},
        {"after the end, exit at 0", shortFade, 2, 0, {}},
        {"no entrance", fadeOut, 0, 1, {}},
        {"until the exit window", fadeOut, 2.39, 1, {}},
        {"exit half", fadeOut, 2.7, 0.875, {}},
        {"exit end", fadeOut, 3, 0, {}},
        {"covers never animate", coverFade, 0.1, 1, {}},
        {"covers never animate at the end", coverFade, 3, 1, {}},
        {"draw in", drawn, 0.5, 1, 0.5},
        {"draw out runs backwards", drawn, 1.75, 1, 0.5},
        {"a NaN duration leaves no window", nanLength, 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeAppearance a = c.shape.appearance(10 + c.secondsIntoShape);
        EXPECT_NEAR(a.opacity, c.opacity, kEps);
        // Stop here on a mismatch, since the next step dereferences the optional.
        ASSERT_EQ(a.draw.has_value(), c.draw.has_value());
        if (c.draw) {
            EXPECT_NEAR(*a.draw, *c.draw, kEps);
        }
        EXPECT_TRUE(std::isfinite(a.scale));
    }
    EXPECT_EQ(shape(ShapeKind::line).appearance(10.1), ShapeAppearance::identity());
    // A time that isn't a number falls back to the unanimated look, so the shape stays visible
    // rather than vanishing.
    EXPECT_EQ(shortFade.appearance(kNaN), ShapeAppearance::identity());
}

TEST(ShapeAnimationTests, PartialRectangleOutline) {
    struct Case {
        double fraction;
        ShapePoint end;
        std::size_t lines;
    };
    // The outline runs from (0, 0) along the top and then clockwise, 400 units in all. A fraction
    // of 0.625 is 250 units: two whole edges and 50 back along the bottom, ending at (50, 100). At
    // 0.99, 396 units leave 4 to go on the left edge, hence (0, 4).
    const Case cases[] = {
        // An edge used up exactly still adds the next edge's first point.
        {0.125, {50, 0}, 1},  {0.25, {100, 0}, 2}, {0.5, {100, 100}, 3},
        {0.625, {50, 100}, 3}, {0.99, {0, 4}, 4},
    };
    ShapeAnnotation rect = shape(ShapeKind::rectangle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        // A stroke of 0 insets nothing, so the box is the frame.
        ShapePath p = rect.outline(100, 100, 0, c.fraction);
        // The extra element is the opening moveTo.
        ASSERT_EQ(p.elements().size(), c.lines + 1);
        expectPoint(p.elements().front().points[0], {0, 0});
        expectPoint(*p.currentPoint(), c.end);
    }
    // An empty box does not divide by zero.
    ShapePath point;
    ShapeAnnotation::appendRectangleOutline({5, 5, 0, 0}, 0.5, point);
    expectPoint(*point.currentPoint(), {5, 5});
}

TEST(ShapeAnimationTests, OutlinesByKind) {
    // Stroked rectangle: inset by half the stroke; closed when fully drawn.
    ShapePath rect = shape(ShapeKind::rectangle).outline(200, 100, 10, 1);
    EXPECT_EQ(rect.boundingBoxOfPoints(), (ShapeRect{5, 5, 190, 90}));
    EXPECT_EQ(rect.elements().back().kind, ShapePath::ElementKind::close);

    // Filled rectangle: no inset.
    ShapeAnnotation filled = shape(ShapeKind::rectangle);
    filled.isFilled = true;
    EXPECT_EQ(filled.outline(200, 100, 10, 1).boundingBoxOfPoints(), (ShapeRect{0, 0, 200, 100}));

    // Circle: the inscribed circle of the inset box, and a partial one from 12 o'clock.
    ShapeAnnotation circle = shape(ShapeKind::circle);
    // The frame of 100 less 5 on each side leaves a circle of radius 45 around (50, 50). One
    // figure means the outline has a single moveTo.
    auto full = figures(circle.outline(100, 100, 10, 1));
    ASSERT_EQ(full.size(), 1u);
    expectOnCircle(full[0], {50, 50}, 45);
    auto quarter = figures(circle.outline(100, 100, 10, 0.25));
    ASSERT_EQ(quarter.size(), 1u);
    expectOnCircle(quarter[0], {50, 50}, 45);
    expectPoint(quarter[0].front(), {50, 5});
    expectPoint(quarter[0].back(), {95, 50});

    // Line: the round caps end exactly at the frame's width.
    ShapeAnnotation line = shape(ShapeKind::line);
    // A round cap reaches half the stroke past its end point, so the path runs from 5 to 95 to
    // fill a width of 100.
    ShapePath flat = line.outline(100, 0, 10, 1);
    expectPoint(flat.elements()[0].points[0], {5, 0});
    expectPoint(*flat.currentPoint(), {95, 0});
    line.rotationDegrees = 90;
    // Rotation turns the line about the frame's centre (50, 0), giving a run from (50, -45) to
    // (50, 45). Half of it ends at the centre.
    ShapePath down = line.outline(100, 0, 10, 0.5);
    expectPoint(down.elements()[0].points[0], {50, -45});
    expectPoint(*down.currentPoint(), {50, 0});

    // Covers have no outline; nothing drawn gives nothing.
    EXPECT_TRUE(shape(ShapeKind::mosaic).outline(100, 100, 4, 1).isEmpty());
    EXPECT_TRUE(shape(ShapeKind::blur).outline(100, 100, 4, 1).isEmpty());
    EXPECT_TRUE(circle.outline(100, 100, 4, 0).isEmpty());
    // A NaN fraction counts as nothing drawn, so no NaN coordinates reach the path.
    EXPECT_TRUE(circle.outline(100, 100, 4, kNaN).isEmpty());
}

TEST(ShapeAnimationTests, ArcSweepAndStart) {
    struct Case {
        double sweep, rotation;
        double startAngle, endAngle;
    };
    // The start is -90 plus the rotation, and the end adds the sweep after it is held between 1
    // and 359 degrees. A sweep of 400 therefore ends at -90 + 359 = 269, and NaN takes the lower
    // bound.
    const Case cases[] = {
        {270, 0, -90, 180},   // from the top, clockwise
        {0, 0, -90, -89},     // at least one degree
        {kNaN, 0, -90, -89},
        {400, 0, -90, 269},   // at most 359 degrees
        {90, 90, 0, 90},      // rotation moves the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sweep);
        ShapeAnnotation arc = shape(ShapeKind::arc);
        arc.arcSweep = c.sweep;
        arc.rotationDegrees = c.rotation;
        auto f = figures(arc.outline(100, 100, 10, 1));
        ASSERT_EQ(f.size(), 1u);
        expectOnCircle(f[0], {50, 50}, 45);
        // The remainder drops whole turns: an end expected at 269 is measured as -91, a difference
        // of -360, which counts as 0.
        EXPECT_NEAR(std::remainder(angleOf(f[0].front(), {50, 50}) - c.startAngle, 360.0), 0, 1e-9);
        EXPECT_NEAR(std::remainder(angleOf(f[0].back(), {50, 50}) - c.endAngle, 360.0), 0, 1e-9);
    }
}

TEST(ShapeAnimationTests, StrokesWiderThanTheFrameCollapse) {
    // Insetting 10 by 15 on each side would give a size of -20; the box shrinks to a point at the
    // frame's centre instead. The line and the arc below follow the same rule.
    ShapePath box = shape(ShapeKind::square).outline(10, 10, 30, 1);
    EXPECT_EQ(box.boundingBoxOfPoints(), (ShapeRect{5, 5, 0, 0}));
    ShapePath line = shape(ShapeKind::line).outline(10, 0, 30, 1);
    expectPoint(line.elements()[0].points[0], {5, 0});
    expectPoint(*line.currentPoint(), {5, 0});
    auto arc = figures(shape(ShapeKind::arc).outline(10, 10, 30, 1));
    for (const auto& p : arc[0]) expectPoint(p, {5, 5});
    // A negative frame does not fail either.
    EXPECT_NO_THROW(shape(ShapeKind::rectangle).outline(-10, 10, 2, 0.5));
}

TEST(ShapeAnimationTests, DrawingPlans) {
    ShapeAnnotation rect = shape(ShapeKind::rectangle);
    ShapeAnnotation filledRect = rect;
    filledRect.isFilled = true;
    ShapeAnnotation filledCircle = shape(ShapeKind::circle);
    filledCircle.isFilled = true;
    ShapeAnnotation line = shape(ShapeKind::line);

    // Caps and fill flags.
    EXPECT_EQ(rect.path({}, 100, 100, 4).lineCap, ShapeLineCap::butt);
    EXPECT_EQ(shape(ShapeKind::square).path({}, 100, 100, 4).lineCap, ShapeLineCap::butt);
    EXPECT_EQ(shape(ShapeKind::circle).path({}, 100, 100, 4).lineCap, ShapeLineCap::round);
    EXPECT_EQ(line.path({}, 100, 0, 4).lineCap, ShapeLineCap::round);
    EXPECT_TRUE(filledRect.path({}, 100, 100, 4).fills);
    ShapeAnnotation filledLine = line;
    filledLine.isFilled = true;
    // A line has no inside to fill, so its isFilled flag has no effect.
    EXPECT_FALSE(filledLine.path({}, 100, 0, 4).fills);

    // A full wipe draws without a clip; a closed wipe draws nothing.
    ShapeDrawing open = rect.path({1, 1, 1.0, {}}, 100, 100, 4);
    EXPECT_FALSE(open.path.isEmpty());
    EXPECT_FALSE(open.clip);
    ShapeDrawing closed = rect.path({0.5, 1, 0.0, {}}, 100, 100, 4);
    EXPECT_TRUE(closed.path.isEmpty());
    EXPECT_FALSE(closed.clip);
    // The opacity is still passed on when there is nothing to draw.
    EXPECT_EQ(closed.opacity, 0.5);

    // A part-way wipe clips to the reveal box from the left, with a margin.
    ShapeDrawing half = rect.path({1, 1, 0.5, {}}, 100, 80, 4);
    // The right edge of the clip is 50, exactly half of 100. The margins of 1 on the left and 2
    // above and below don't move that revealing edge.
    EXPECT_EQ(half.clip->boundingBoxOfPoints(), (ShapeRect{-1, -2, 51, 84}));
    // A sloping line's reveal box follows the line, not its flat frame.
    ShapeAnnotation sloped = line;
    sloped.rotationDegrees = 90;
    // Turned by 90 degrees, the length of 100 becomes the height and the stroke of 10 the width. A
    // tolerance is needed because the cosine of 90 degrees isn't exactly 0 in floating point.
    EXPECT_NEAR(sloped.revealBounds(100, 0, 10).width, 10, kEps);
    EXPECT_NEAR(sloped.revealBounds(100, 0, 10).height, 100, kEps);
    // The flat frame has no height, so the box takes half the stroke on either side of y = 0.
    EXPECT_EQ(line.revealBounds(100, 0, 10), (ShapeRect{0, -5, 100, 10}));

    // A filled circle drawn to a quarter is revealed as a pie from 12 to 3 o'clock.
    ShapeDrawing pie = filledCircle.path({1, 1, {}, 0.25}, 100, 100, 4);
    ASSERT_TRUE(pie.clip);
    auto pieFigures = figures(*pie.clip);
    ASSERT_EQ(pieFigures.size(), 1u);
    // The wedge's radius is the frame's diagonal, about 141, far beyond the circle's 50. Its
    // curved edge thus never cuts the fill, and only the two straight sides show.
    double r = std::hypot(100, 100);
    expectPoint(pieFigures[0][0], {50, 50});
    expectPoint(pieFigures[0][1], {50, 50 - r});
    expectPoint(pieFigures[0].back(), {50 + r, 50});
    EXPECT_EQ(pie.clip->elements().back().kind, ShapePath::ElementKind::close);
    // The fill itself stays whole.
    expectOnCircle(figures(pie.path)[0], {50, 50}, 50);

    // Other filled kinds are revealed from the left; nothing drawn shows nothing.
    EXPECT_EQ(filledRect.path({1, 1, {}, 0.25}, 100, 100, 4).clip->boundingBoxOfPoints(),
              (ShapeRect{-1, -2, 26, 104}));
    EXPECT_TRUE(filledRect.path({1, 1, {}, 0.0}, 100, 100, 4).path.isEmpty());
    // A stroked shape traces its outline instead of clipping.
    ShapeDrawing traced = rect.path({1, 1, {}, 0.5}, 100, 100, 0);
    EXPECT_FALSE(traced.clip);
    // Half of the 400 outline is 200 units, which ends at the corner opposite the start.
    expectPoint(*traced.path.currentPoint(), {100, 100});

    // Scale applies about the frame's centre.
    ShapeDrawing popped = filledRect.path({1, 0.5, {}, {}}, 100, 100, 4);
    // Around the centre (50, 50), half size spans 25 to 75 on both axes.
    EXPECT_EQ(popped.path.boundingBoxOfPoints(), (ShapeRect{25, 25, 50, 50}));
    // An infinite scale is ignored, and the path keeps its full size.
    ShapeDrawing badScale = filledRect.path({1, kInf, {}, {}}, 100, 100, 4);
    EXPECT_EQ(badScale.path.boundingBoxOfPoints(), (ShapeRect{0, 0, 100, 100}));
}

TEST(ShapeAnimationTests, PathCopiesUnderTransforms) {
    ShapePath p;
    p.addRect({0, 0, 10, 20});
    auto moved = p.applying(tavlen::ShapeTransform::translation(5, -5));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->boundingBoxOfPoints(), (ShapeRect{5, -5, 10, 20}));
    auto scaled = p.applying(tavlen::ShapeTransform::scale(2, ShapePoint{5, 10}));
    // Each coordinate is moved away from the fixed point (5, 10): x = 0 becomes 5 + 2 * (0 - 5) =
    // -5 and y = 20 becomes 10 + 2 * (20 - 10) = 30.
    EXPECT_EQ(scaled->boundingBoxOfPoints(), (ShapeRect{-5, -10, 20, 40}));
    // A transform that isn't finite gives no path at all, so callers have to test the result
    // before using it.
    EXPECT_FALSE(p.applying(tavlen::ShapeTransform::scale(kNaN, kNaN)));

    // An ellipse stays an ellipse under a scale.
    ShapePath e;
    e.addEllipse({0, 0, 20, 20});
    auto bigger = e.applying(tavlen::ShapeTransform::scale(3, ShapePoint{10, 10}));
    // The fixed point is the ellipse's own centre, so the radius grows from 10 to 30 and the
    // centre stays put.
    expectOnCircle(figures(*bigger)[0], {10, 10}, 30);
}
