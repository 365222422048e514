/*
 * Checks the geometry behind rubber-band selection and zooming on the timeline. The marquee tests
 * build rows of items, turn seconds into points with a points-per-second scale and compare the ids
 * that a rectangle hits; a session then holds an anchor and a base selection over repeated
 * updates. The zoom tests turn a position into an anchor, change the scale or the row heights, and
 * check that the anchor stays where it was. Each test builds its own state, so their order does
 * not matter.
 */
#include "model/tests/rules/RulesFixtures.h"

#include "model/timeline/TimelineRowHeights.h"
#include "model/rules/TimelineMarquee.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TimelineZoom.h"
#include "model/timeline/EditSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::test;
using TimelineMarquee::Item;
using TimelineMarquee::Kind;

TEST(MarqueeHit, TouchingMinimumWidthsAndHiddenRows) {
    const auto c = platform::Uuid::random(), shortClip = platform::Uuid::random(), t = platform::Uuid::random(),
               q = platform::Uuid::random(), hiddenClip = platform::Uuid::random();
    // An item gives its start and end in seconds and a least width in points. The hidden row spans
    // the full height and 100 s, so every band in the table lies over it and hiddenClip would turn
    // up in hit.clips if hidden rows were not skipped.
    const std::vector<TimelineMarquee::Row> rows{
        {0, 50, false, {{c, 1, 2, Kind::clip, 6}, {shortClip, 10, 10.01, Kind::clip, 6}}},
        {60, 80, false, {{t, 3, 3.1, Kind::text, 24}}},
        {90, 100, false, {{q, 5, 5.01, Kind::subtitleCue, 2}}},
        {0, 100, true, {{hiddenClip, 0, 100, Kind::clip, 6}}},
    };
    struct Case {
        const char* name;
        TimelineRect rect;
        double pps;
        std::set<platform::Uuid> clips, texts, cues;
    };
    // At 10 points per second clip c spans x 10 to 20, so a band starting at 20 only touches it
    // and still hits. shortClip would be 0.1 points wide and is widened to 100 to 106, which a
    // band at 105 reaches. In the same way the text reaches from 30 to 54 and the cue from 50 to
    // 52. The rectangle at (25, 15) with size -10 covers x 15 to 25 and y 5 to 15.
    const Case cases[] = {
        {"band touching a clip's last point", {20, 10, 5, 5}, 10, {c}, {}, {}},
        {"short clip is 6 points wide", {105, 10, 1, 1}, 10, {shortClip}, {}, {}},
        {"text at least 24 points", {50, 70, 3, 3}, 10, {}, {t}, {}},
        {"band edge touching a row band", {30, 80, 1, 0}, 10, {}, {t}, {}},
        {"above the text band", {30, 55, 1, 4}, 10, {}, {}, {}},
        {"cue at least 2 points", {51.5, 95, 0.1, 1}, 10, {}, {}, {q}},
        {"negative size is normalised", {25, 15, -10, -10}, 10, {c}, {}, {}},
        {"pps below 1 scales by 1", {1.5, 0, 0, 10}, 0.5, {c}, {}, {}},
    };
    for (const Case& k : cases) {
        const auto hit = TimelineMarquee::hit(rows, k.rect, k.pps);
        EXPECT_EQ(hit.clips, k.clips) << k.name;
        EXPECT_EQ(hit.texts, k.texts) << k.name;
        EXPECT_EQ(hit.cues, k.cues) << k.name;
        EXPECT_TRUE(hit.shapes.empty() && hit.filters.empty()) << k.name;
    }
    EXPECT_TRUE(TimelineMarquee::hit({}, {0, 0, 1000, 1000}, 1).isEmpty());
}

TEST(MarqueeRows, BandsFollowTheItemBlocks) {
    TimelineState s;
    // The clip and the look are hidden as items, while the subtitles are hidden as a whole row;
    // the hit at the end depends on that difference.
    EditClip m = clipOfLength(0, 1);
    m.isHidden = true;
    s.mainClips = {m};
    FilterClip f = look(0, 1, 0);
    f.isHidden = true;
    s.filters = {f};
    s.textOverlays = {text(0, 1, 0)};
    s.subtitle = SubtitleDocumentModel();
    s.subtitle.edit().cues = {cue(0, 1)};
    s.subtitleHidden = true;
    const auto layouts = TimelineRowLayout::resolve(TimelineRowSpec::rows(s, {}));
    // ruler, filter-0, text-0, main, subtitle-original
    const auto rows = TimelineMarquee::rows(s, layouts);
    // Stops on a wrong count, because the lines below index rows directly. With the ruler left
    // out, rows[i] belongs to layouts[i + 1].
    ASSERT_EQ(rows.size(), 4u);  // the ruler has no row
    // A look's band is 20 points high, from 3 to 23 below the top of its row. Main clips fill
    // their row, and cues take 14 points, from 4 to 18.
    EXPECT_EQ(rows[0].minY, layouts[1].minY + 3);
    EXPECT_EQ(rows[0].maxY, layouts[1].minY + 23);
    EXPECT_EQ(rows[0].items.at(0).minimumWidth, 24);
    EXPECT_EQ(rows[2].minY, layouts[3].minY);
    EXPECT_EQ(rows[2].maxY, layouts[3].maxY);
    EXPECT_EQ(rows[2].items.at(0).minimumWidth, 6);
    EXPECT_EQ(rows[3].minY, layouts[4].minY + 4);
    EXPECT_EQ(rows[3].maxY, layouts[4].minY + 18);
    EXPECT_TRUE(rows[3].isHidden);

    // A band over everything: hidden looks and clips in visible rows are hit, the hidden
    // subtitle row is not.
    const auto hit = TimelineMarquee::hit(rows, {0, 0, 500, 500}, 100);
    EXPECT_EQ(hit.filters, (std::set<platform::Uuid>{f.id}));
    EXPECT_EQ(hit.clips, (std::set<platform::Uuid>{m.id}));
    EXPECT_TRUE(hit.cues.empty());
}

TEST(MarqueeSession, AdditiveKeepsItemsButDropsMarkerSeamAndRuler) {
    const auto old = platform::Uuid::random(), touched = platform::Uuid::random();
    EditSelection sel;
    // A clip, a seam and the ruler all start out selected, so the end of the test can tell what an
    // additive session carries over and what it drops.
    sel.clipIDs = {old};
    sel.transitionSeamID = old;
    sel.rulerSelected = true;
    const std::vector<TimelineMarquee::Row> rows{{0, 50, false, {{touched, 0, 1, Kind::clip, 6}}}};

    auto replace = TimelineMarquee::Session::begin({200, 10}, false, sel);
    // A replacing session starts from nothing, although sel holds a clip.
    EXPECT_TRUE(replace.hit.isEmpty());
    // The band runs from the anchor at x 200 back to x 50, and touched covers 0 to 100 at this
    // scale, so they overlap.
    replace.update({50, 20}, rows, 100);
    EXPECT_EQ(replace.hit.clips, (std::set<platform::Uuid>{touched}));
    EXPECT_EQ(replace.anchor, (TimelineMarquee::Point{200, 10}));

    // An additive hit is the base plus whatever the band touches now, worked out afresh on each
    // update. That is why touched can leave again while old cannot.
    auto add = TimelineMarquee::Session::begin({200, 10}, true, sel);
    add.update({50, 20}, rows, 100);
    EXPECT_EQ(add.hit.clips, (std::set<platform::Uuid>{old, touched}));
    add.update({300, 20}, rows, 100);  // band shrinks away: the base stays
    EXPECT_EQ(add.hit.clips, (std::set<platform::Uuid>{old}));
    const EditSelection result = add.hit.selection();
    EXPECT_EQ(result.clipIDs, (std::set<platform::Uuid>{old}));
    EXPECT_FALSE(result.transitionSeamID);
    EXPECT_FALSE(result.rulerSelected);
}

TEST(ZoomAnchors, RowPointsAndBack) {
    using TimelineZoomAnchor::RowPoint;
    // main is 54 points high, so y 60 is (60 - 33) / 54 = 0.5 of the way down it. Above the first
    // row the fraction goes negative: (-11 - 2) / 26 = -0.5 of the ruler. Below a row, or on one
    // without height where no fraction exists, the point keeps its distance in points from the
    // row's bottom.
    const std::vector<TimelineZoomAnchor::RowSpan> spans{{"ruler", 2, 28}, {"main", 33, 87}, {"flat", 92, 92}};
    struct Case {
        double y;
        std::optional<RowPoint> point;
    };
    const Case cases[] = {
        {60, RowPoint{"main", 0.5, 0}},
        {-11, RowPoint{"ruler", -0.5, 0}},
        {30, RowPoint{"ruler", std::nullopt, 2}},  // the gap under a row
        {92, RowPoint{"flat", std::nullopt, 0}},   // a row of no height
        {100, RowPoint{"flat", std::nullopt, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimelineZoomAnchor::rowPoint(c.y, spans), c.point) << c.y;
        // Turning the point back must give the same y while the rows are unchanged, for fractions
        // and fixed distances alike.
        EXPECT_DOUBLE_EQ(*TimelineZoomAnchor::y(*c.point, spans), c.y) << c.y;
    }
    // Without rows there is no point, and a point in a row that has gone has no y. Both come back
    // empty, not as 0.
    EXPECT_FALSE(TimelineZoomAnchor::rowPoint(5, {}));
    EXPECT_FALSE(TimelineZoomAnchor::y(RowPoint{"gone", 0.5, 0}, spans));
}

TEST(ZoomHorizontal, ClampAndAnchors) {
    // The scale is held between 4 and 4800 points per second. NaN has no nearest limit, so it
    // gives no value.
    EXPECT_EQ(TimelineZoom::clampedPixelsPerSecond(10000), 4800);
    EXPECT_EQ(TimelineZoom::clampedPixelsPerSecond(1), 4);
    EXPECT_FALSE(TimelineZoom::clampedPixelsPerSecond(std::nan("")));

    // A fixed anchor pins second 20 at x 300, so at 150 points per second the scroll position is
    // 20 * 150 - 300 = 2700.
    const auto fixed = TimelineZoom::resolve(TimelineZoom::HorizontalAnchor::fixed(20, 300), 100, 0, 800, 0);
    EXPECT_DOUBLE_EQ(TimelineZoom::scrollX(fixed, 150), 2700);

    // Playhead at 12 s, 100 pps, scrolled to 1000 with 800 visible: it shows at x 200.
    const auto onScreen = TimelineZoom::resolve(TimelineZoom::HorizontalAnchor::playheadOrCenter(), 100, 1000, 800, 12);
    EXPECT_DOUBLE_EQ(onScreen.time, 12);
    EXPECT_DOUBLE_EQ(onScreen.x, 200);
    // Off screen: the middle of the visible area stays put.
    const auto centre = TimelineZoom::resolve(TimelineZoom::HorizontalAnchor::playheadOrCenter(), 100, 1000, 800, 50);
    EXPECT_DOUBLE_EQ(centre.time, 14);
    EXPECT_DOUBLE_EQ(centre.x, 400);
    EXPECT_DOUBLE_EQ(TimelineZoom::scrollX(centre, 200), 2400);
}

TEST(ZoomVertical, UniformHeightFromTheReferenceRow) {
    TimelineState s;
    EditLane a = lane(), b = lane();
    s.overlayTracks = {a};
    s.audioTracks = {b};
    // Three different heights let the results show which row served as the reference.
    TimelineRowHeights h;
    h.main = 80;
    h.lanes[a.id] = 40;
    h.lanes[b.id] = 120;
    const auto rows = TimelineRowSpec::rows(s, h);
    const TimelineZoom::VerticalAnchor onMain{{"main", 0.5, 0}, 100};
    const TimelineZoom::VerticalAnchor onLane{{"overlay-" + a.id.toString(), 0.5, 0}, 100};
    struct Case {
        const char* name;
        double factor;
        std::optional<TimelineZoom::VerticalAnchor> anchor;
        // Empty when the factor is refused and no heights come back at all.
        std::optional<double> uniform;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The result is the reference row's height times the factor, held between 28 and 200: 80 *
    // 1.25 = 100 on main, 40 * 2 = 80 on the lane, 80 * 0.1 = 8 raised to 28, and 40 * 10 = 400
    // lowered to 200.
    const Case cases[] = {
        {"anchored on main", 1.25, onMain, 100},
        {"no anchor takes main", 1.25, std::nullopt, 100},
        {"anchored on a lane", 2, onLane, 80},
        {"clamped up", 0.1, onMain, 28},
        {"clamped down", 10, onLane, 200},
        {"zero factor", 0, onMain, std::nullopt},
        {"negative factor", -1, onMain, std::nullopt},
        {"infinite factor", inf, onMain, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto zoomed = TimelineZoom::zoomedRowHeights(rows, c.factor, c.anchor);
        ASSERT_EQ(zoomed.has_value(), c.uniform.has_value()) << c.name;
        if (!zoomed) continue;
        EXPECT_EQ(zoomed->uniform, c.uniform) << c.name;
        // The uniform height takes the place of the separate ones, so neither main nor a lane may
        // keep a height of its own.
        EXPECT_FALSE(zoomed->main) << c.name;
        EXPECT_TRUE(zoomed->lanes.empty()) << c.name;
    }

    // The anchor point half-way down a row stays half-way down it after the rows grow.
    const auto before = TimelineZoomAnchor::rowSpans(TimelineRowLayout::resolve(rows));
    // Row 2 is main, below the ruler and the overlay lane. 40 of its 80 points is the fraction
    // 0.5, which becomes 50 points once the row is 100 high.
    const auto point = TimelineZoomAnchor::rowPoint(before[2].minY + 40, before);
    const auto after = TimelineZoomAnchor::rowSpans(
        TimelineRowLayout::resolve(TimelineRowSpec::rows(s, *TimelineZoom::zoomedRowHeights(rows, 1.25, onMain))));
    EXPECT_DOUBLE_EQ(*TimelineZoomAnchor::y(*point, after), after[2].minY + 50);
}
