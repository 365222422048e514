/*
 * Checks the timeline's arithmetic as plain functions, without a window: how wide the content is,
 * where scrolling may stop, when playback turns the page, which ruler steps are drawn and what
 * lies under the pointer. Each test walks a table of named cases, and the name is printed when a
 * case fails. Positions are in points and times in seconds, joined by the zoom in points per
 * second (pps). No state passes between the tests, so they can run in any order.
 */
#include "model/rules/RulerScale.h"
#include "model/rules/TimelineViewRules.h"
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/timelineview/TimelineRuler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;

namespace {
// Not a number compares false with everything, itself included, so a plain min or max may let it
// through. The cases that use it ask for a definite answer instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// The width is duration * pps + 320 + tail, and at least 600. So 10 s at 100 gives 1320, a drag
// tail of 45 makes it 1365, and 2 s gives only 520 and is raised to 600. A zoom or duration that
// is not finite also falls back to 600.
TEST(TimelineContentWidth, FromDurationZoomAndDragTail) {
    struct Case {
        const char* name;
        double duration, pps, tail, width;
    };
    const Case cases[] = {
        {"empty timeline", 0, 100, 0, 600},
        {"10 s at 100 pps", 10, 100, 0, 1320},
        {"10 s at 100 pps during a drag past the end", 10, 100, 45, 1365},
        {"short timeline keeps the minimum", 2, 100, 0, 600},
        {"70 minutes at the top zoom", 4200, 4800, 0, 4200.0 * 4800 + 320},
        {"zoom not a number", 10, kNaN, 0, 600},
        {"endless duration", kInf, 100, 0, 600},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TimelineContent::width(c.duration, c.pps, c.tail), c.width) << c.name;
}

// The furthest origin is upper - visible, here 5000 - 800 = 4200. For a document of 400 in a view
// of 800 that would be -400, so the lower bound has to win and the origin stays at 0.
TEST(TimelineScrollClamping, KeepsTheOriginInsideTheDocument) {
    struct Case {
        const char* name;
        double wanted, lower, upper, visible, expected;
    };
    const Case cases[] = {
        {"inside", 1234, 0, 5000, 800, 1234},
        {"past the end", 4800, 0, 5000, 800, 4200},
        {"before the start", -50, 0, 5000, 800, 0},
        {"document narrower than the view", 300, 0, 400, 800, 0},
        {"document exactly the view", 10, 0, 800, 800, 0},
        {"not a number goes to the start", kNaN, 0, 5000, 800, 0},
        {"paging to -50 clamps to the left edge", -50, 0, 20000, 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TimelineScrollClamp::clamped(c.wanted, c.lower, c.upper, c.visible), c.expected) << c.name;
}

// In a view 1000 wide the playhead may move from 40 to 920 without a page. Outside that, the new
// left edge puts it 15% in from the left: 921 gives 921 - 150 = 771. The target is not clamped
// here, so a playhead at 100 gives -50, which the scroll clamp then has to bring to 0.
TEST(TimelineFollowPaging, PagesOnlyOutsideTheComfortableBand) {
    struct Case {
        const char* name;
        double x;  // playhead x at 100 pps
        double left, width;
        bool playing, follows;
        double lastFollow;
        std::optional<double> target;
    };
    // A last page at -1 is more than a second before every time in the table, so it holds nothing
    // back. The three cases at x 1500 play at 15 s: a last page 0.1 s away blocks the next one on
    // either side, also when time has gone back, while 0.2 s allows it.
    const Case cases[] = {
        {"x 39 pages", 39, 0, 1000, true, true, -1, 39 - 150},
        {"x 40 stays", 40, 0, 1000, true, true, -1, std::nullopt},
        {"x 920 stays", 920, 0, 1000, true, true, -1, std::nullopt},
        {"x 921 pages", 921, 0, 1000, true, true, -1, 921 - 150},
        {"scrolled to 200, x 100 pages back", 100, 200, 1000, true, true, -1, -50},
        {"80 pt wide never pages", 500, 0, 80, true, true, -1, std::nullopt},
        {"81 pt wide pages", 500, 0, 81, true, true, -1, 500 - 0.15 * 81},
        {"paused never pages", 1500, 0, 1000, false, true, -1, std::nullopt},
        {"following off", 1500, 0, 1000, true, false, -1, std::nullopt},
        {"0.1 s after the last page", 1500, 0, 1000, true, true, 14.9, std::nullopt},
        {"0.1 s before the last page", 1500, 0, 1000, true, true, 15.1, std::nullopt},
        {"0.2 s after the last page", 1500, 0, 1000, true, true, 14.8, 1500 - 150},
    };
    for (const Case& c : cases) {
        TimelineFollowPaging::Input in;
        in.time = c.x / 100;
        in.pixelsPerSecond = 100;
        in.visibleLeft = c.left;
        in.viewportWidth = c.width;
        in.isPlaying = c.playing;
        in.follows = c.follows;
        in.lastFollowTime = c.lastFollow;
        const std::optional<double> got = TimelineFollowPaging::pageTarget(in);
        // Stops the test before either optional is read, since one of them would be empty.
        ASSERT_EQ(got.has_value(), c.target.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.target, 1e-9) << c.name;
        }
    }
}

// A major step carries a label and minorCount divides it, so 5 means four dots between labels and
// 1 means none. At 100 pps the labels are 1 s and the dots 0.2 s, or 20 points, apart. At 0.1 pps
// a ten minute step is still 60 points wide. Once single frames are labelled, the text gains a
// last field that counts frames.
TEST(RulerTickChoice, ScaleLabelsAndDotsAtTheWorkedZooms) {
    struct Case {
        const char* name;
        double pps;
        double major;
        int minor;
        bool frames;
        const char* secondLabel;
    };
    const Case cases[] = {
        {"24 fps at 100 pps: every second, four dots", 100, 1, 5, false, "|00:01"},
        {"24 fps at 2000 pps: every frame, no dots", 2000, 1.0 / 24, 1, true, "|00:00:01"},
        {"24 fps at 0.1 pps: every ten minutes, four dots", 0.1, 600, 5, false, "|10:00"},
        {"zoom 0: the coarsest step", 0, 600, 5, false, "|10:00"},
    };
    for (const Case& c : cases) {
        const RulerScale s = RulerScale::choose(ProjectFrameRate::fps24, c.pps);
        EXPECT_NEAR(s.major, c.major, 1e-12) << c.name;
        EXPECT_EQ(s.minorCount, c.minor) << c.name;
        EXPECT_EQ(s.showsFrames, c.frames) << c.name;
        EXPECT_EQ(TimelineRulerItem::labelText(s.major, ProjectFrameRate::fps24, s.showsFrames).toStdString(),
                  c.secondLabel)
            << c.name;
    }
    EXPECT_EQ(TimelineRulerItem::labelText(0, ProjectFrameRate::fps24, false).toStdString(), "|00:00");
}

// The first step is floor(minX / step) - 1, not below 0, and the last comes from maxX cut to the
// ruler's width. For 1050 to 1600 by 100 that is 10 - 1 = 9 and 16; for 4500 to 9000 on a ruler of
// 5000 it is 44 and 50. A step that is zero, negative or not finite must give no range, as the
// division would have no usable result.
TEST(RulerTickChoice, StepsDrawnForARepaint) {
    struct Case {
        const char* name;
        double minX, maxX, width, step;
        std::optional<RulerTicks::Range> range;
    };
    const Case cases[] = {
        {"from the start", 0, 1000, 5000, 100, RulerTicks::Range{0, 10}},
        {"one step more on the left", 1050, 1600, 5000, 100, RulerTicks::Range{9, 16}},
        {"ends at the ruler's width", 4500, 9000, 5000, 100, RulerTicks::Range{44, 50}},
        {"zero step: nothing", 0, 1000, 5000, 0, std::nullopt},
        {"negative step: nothing", 0, 1000, 5000, -5, std::nullopt},
        {"step not a number: nothing", 0, 1000, 5000, kNaN, std::nullopt},
        {"endless step: nothing", 0, 1000, 5000, kInf, std::nullopt},
        {"clip not finite: nothing", -kInf, kInf, 5000, 100, std::nullopt},
        {"clip past the ruler: nothing", 6000, 7000, 5000, 100, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RulerTicks::visibleSteps(c.minX, c.maxX, c.width, c.step), c.range) << c.name;
}

TEST(TimelinePointerHitRule, TimeAndRowUnderAPoint) {
    TimelineRowSpec ruler;
    ruler.id = "ruler";
    ruler.isRuler = true;
    TimelineRowSpec main;
    main.id = "main";
    main.slot = TrackSlot::main();
    TimelineRowSpec audio;
    audio.id = "audio";
    audio.slot = TrackSlot::audio(0);
    // Each row gives its top, middle and bottom. Between the rows lie gaps of 5 points that belong
    // to none of them.
    const std::vector<TimelineRowLayout> rows{
        {ruler, 2, 15, 28}, {main, 33, 73, 113}, {audio, 118, 143, 168}};
    struct Case {
        const char* name;
        QPointF visible, document;
        double pps;
        bool answers;
        double time;
        const char* row;  // empty: no row
    };
    // The ruler is tested with the visible point and the rows with the document point, because the
    // ruler stays put while the rows scroll. The first case has document y 140, inside the audio
    // row, but visible y 20 is on the ruler, so there is no hit. A row holds its top but not its
    // bottom: 118 is audio, while 113 is already the gap. Time is x / max(pps, 1), not below 0, so
    // x 3 at zoom 0.25 is 3 s and not 12.
    const Case cases[] = {
        {"over the pinned ruler, whatever is below it", {50, 20}, {50, 140}, 100, false, 0, ""},
        {"just under the ruler", {50, 28}, {50, 40}, 100, true, 0.5, "main"},
        {"a row's lower edge belongs to the next row", {250, 60}, {250, 113}, 100, true, 2.5, ""},
        {"inside the audio row", {250, 60}, {250, 118}, 100, true, 2.5, "audio"},
        {"under the last row: time, no row", {100, 200}, {100, 400}, 100, true, 1, ""},
        {"a zoom under 1 counts as 1", {3, 50}, {3, 50}, 0.25, true, 3, "main"},
        {"left of the start is time 0", {0, 50}, {-40, 50}, 100, true, 0, "main"},
    };
    for (const Case& c : cases) {
        const std::optional<TimelinePointerHit> hit = TimelinePointerHit::at(c.visible, c.document, rows, c.pps);
        ASSERT_EQ(hit.has_value(), c.answers) << c.name;
        // No hit was expected either, so there is no time or row to compare.
        if (!hit) continue;
        EXPECT_DOUBLE_EQ(hit->time, c.time) << c.name;
        EXPECT_EQ(hit->row ? hit->row->id : std::string(), c.row) << c.name;
    }
}

TEST(TimelineHoverPeekRule, SeeksOnlyPastHalfAPoint) {
    struct Case {
        const char* name;
        double x, pps, duration;
        std::optional<double> peek;
        std::optional<double> target;
    };
    const Case cases[] = {
        {"first hover", 250, 100, 10, std::nullopt, 2.5},
        {"half a point from the peek: no seek", 250.5, 100, 10, 2.5, std::nullopt},
        {"more than half a point", 250.6, 100, 10, 2.5, 2.506},
        {"past the end: the end", 5000, 100, 10, std::nullopt, 10},
        {"left of the start: 0", -30, 100, 10, 1, 0},
        {"at 0 with no peek shown", 0, 100, 10, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = TimelineHoverPeek::target(c.x, c.pps, c.duration, c.peek);
        ASSERT_EQ(got.has_value(), c.target.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.target, 1e-9) << c.name;
        }
    }
}

