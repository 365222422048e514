// What each kind of header shows, the lane colours of its strip, where the headers stand, and
// the row-height drag's arithmetic with the project's limits.

#include "model/rules/RowHeightDrag.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TrackHeaderRules.h"
#include "model/timeline/TimelineRowHeights.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

namespace H = TrackHeaderRules;

// Checks the timeline header rules as plain calculations against literal expected values, without
// a window or a project. Rows are either filled in by hand, to isolate one kind, or derived from a
// TimelineState, so that row building and header placement are tested together. The drag cases
// chain two rule sets: RowHeightDrag proposes a height, RowHeightRules clamps it, and both the
// clamped height and the returned session feed the next step. No state is shared between the
// cases, so their order does not matter.
TEST(TrackHeaderParts, ByKindOfRow) {
    TimelineRowSpec ruler, overlay, main, audio, text, shapes, look, original, translation;
    ruler.isRuler = true;
    overlay.slot = TrackSlot::overlay(0);
    overlay.heightKey = TimelineRowHeightKey::forLane(platform::Uuid::random());
    overlay.icon = "film";
    main.slot = TrackSlot::main();
    main.heightKey = TimelineRowHeightKey::main();
    main.icon = "film";
    audio.slot = TrackSlot::audio(0);
    audio.heightKey = TimelineRowHeightKey::forLane(platform::Uuid::random());
    audio.icon = "music.note";
    text.textRow = 0;
    text.icon = "textformat";
    shapes.isShapes = true;
    shapes.icon = "square.on.square.dashed";
    look.filterLayer = 1;
    look.icon = "camera.filters";
    original.subtitleKind = SubtitleTrack::original;
    original.icon = "captions.bubble";
    translation.subtitleKind = SubtitleTrack::translation;
    translation.icon = "character.bubble";
    // Copied once the overlay row is complete, so the missing height key is the one difference
    // between the two. The expected parts then differ just in their last field, which becomes
    // empty, while the icon, flags and eye stay as they were.
    TimelineRowSpec noKey = overlay;
    noKey.heightKey.reset();

    using E = H::Eye;
    const std::pair<const char*, std::pair<TimelineRowSpec, H::Parts>> cases[] = {
        {"ruler", {ruler, {"speaker.wave.2", false, false, true, E::none, std::nullopt}}},
        {"overlay", {overlay, {"film", true, true, false, E::track, TrackRowKind::video}}},
        {"main", {main, {"film", true, true, false, E::track, TrackRowKind::video}}},
        {"audio", {audio, {"music.note", true, true, false, E::track, TrackRowKind::audio}}},
        {"text", {text, {"textformat", false, false, false, E::none, std::nullopt}}},
        {"shapes", {shapes, {"square.on.square.dashed", false, false, false, E::none, std::nullopt}}},
        {"look", {look, {"camera.filters", false, false, false, E::none, std::nullopt}}},
        {"original", {original, {"captions.bubble", false, false, false, E::originalSubtitles, std::nullopt}}},
        {"translation", {translation, {"character.bubble", false, false, false, E::translatedSubtitles, std::nullopt}}},
        {"track without a height key", {noKey, {"film", true, true, false, E::track, std::nullopt}}},
    };
    for (const auto& [name, c] : cases) {
        // Names the table row in a failure message, since the expectation below is the same line
        // for each kind.
        SCOPED_TRACE(name);
        EXPECT_EQ(H::parts(c.first), c.second);
    }
    EXPECT_EQ(H::eyeHelp(E::track), "Hide or show this track");
    EXPECT_EQ(H::eyeHelp(E::originalSubtitles), "Hide or show the original subtitle track");
    EXPECT_EQ(H::eyeHelp(E::translatedSubtitles), "Hide or show the translated subtitle track");
}

TEST(TrackHeaderColours, LaneIndexPicksThePaletteHue) {
    // The lanes must exist in the state because colorIndex looks a slot up against it: two overlay
    // lanes and one audio lane cover the slots in the table.
    TimelineState s;
    s.overlayTracks.push_back(EditLane{});
    s.overlayTracks.push_back(EditLane{});
    s.audioTracks.push_back(EditLane{});
    struct Case {
        const char* name;
        TrackSlot slot;
        double hue;
    } cases[] = {
        {"main track", TrackSlot::main(), 186},
        {"lowest overlay lane (index 0 counts as 1)", TrackSlot::overlay(0), 282},
        {"next overlay lane", TrackSlot::overlay(1), 232},
        {"first audio lane", TrackSlot::audio(0), 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HSBColor b = H::laneBaseColor(LaneColors::colorIndex(s, c.slot), c.slot.kind == TrackSlot::Kind::audio);
        // The hue is held as a fraction of a full turn, so it is multiplied by 360 to compare with
        // the table's degrees.
        EXPECT_DOUBLE_EQ(b.hue * 360, c.hue);
        EXPECT_DOUBLE_EQ(b.saturation, 0.72);
        EXPECT_DOUBLE_EQ(b.brightness, 0.7);
    }
    // Index 6 comes back to 186, the hue of the main track, and audio index 5 comes back to 34,
    // the hue of the first audio lane.
    EXPECT_DOUBLE_EQ(H::laneBaseColor(6, false).hue * 360, 186) << "six video hues wrap";
    EXPECT_DOUBLE_EQ(H::laneBaseColor(5, true).hue * 360, 34) << "five audio hues wrap";
    // The strip is 10 shorter than its row in both samples: 60 gives 50 and 20 gives 10.
    EXPECT_DOUBLE_EQ(H::colorStripHeight(60), 50);
    EXPECT_DOUBLE_EQ(H::colorStripHeight(20), 10);
}

TEST(TrackHeaderStack, HeadersFollowTheRowsAndTheGap) {
    TimelineState s;
    s.overlayTracks.push_back(EditLane{});
    s.audioTracks.push_back(EditLane{});
    const auto rows = TimelineRowSpec::rows(s, TimelineRowHeights{});  // ruler 26, overlay 54, main 54, audio 34
    // Has to stop the test on a mismatch, because rows[2] is read below.
    ASSERT_EQ(rows.size(), 4u);
    // The first top is 2, and each later one adds the previous row's height and the spacing of 5:
    // 2 + 26 + 5 = 33, 33 + 54 + 5 = 92, 92 + 54 + 5 = 151.
    EXPECT_EQ(H::stackTops(rows, 5, std::nullopt), (std::vector<double>{2, 33, 92, 151}));
    // A gap at the main row moves that row and the one after it down by 23 (92 to 115, 151 to
    // 174); the rows above keep their places.
    EXPECT_EQ(H::stackTops(rows, 5, rows[2].id), (std::vector<double>{2, 33, 115, 174}));
    // The same stacking as the rows themselves.
    const auto layouts = TimelineRowLayout::resolve(rows);
    const auto tops = H::stackTops(rows, 5, std::nullopt);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_DOUBLE_EQ(tops[i], layouts[i].minY);
}

TEST(RowHeightDrag, EveryStepStartsFromTheBaseAndTheLimitsNeverAccumulate) {
    const platform::Uuid lane = platform::Uuid::random();
    const TimelineRowHeightKey main = TimelineRowHeightKey::main(), laneKey = TimelineRowHeightKey::forLane(lane);
    const RowHeightRules::DefaultHeights defaults{54, 34};
    struct Case {
        const char* name;
        TimelineRowHeightKey key;
        TrackRowKind kind;
        std::optional<double> storedMain, storedUniform;
        // Each value is the total travel since the drag began, not an increment: 10 then 40 from
        // 54 gives 64 then 94, not 104.
        std::vector<double> translations;
        std::vector<double> heights;  // after each step, within the project's limits
    };
    const Case cases[] = {
        {"main from the default", main, TrackRowKind::video, {}, {}, {10, 40}, {64, 94}},
        {"audio lane up past its height stops at 20", laneKey, TrackRowKind::audio, {}, {}, {-10, -100}, {24, 20}},
        {"video row stops at 28", main, TrackRowKind::video, {}, {}, {-100}, {28}},
        {"every row stops at 200", laneKey, TrackRowKind::audio, {}, {}, {300}, {200}},
        {"down 40 and back ends at the start even past 200", main, TrackRowKind::video, 180, {}, {40, 0}, {200, 180}},
        {"a lane without its own height starts from the uniform one", laneKey, TrackRowKind::audio, {}, 70, {5}, {75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty at the start of a case, so the first step has to take its base from the stored
        // heights or the defaults.
        std::optional<RowHeightDragState> session;
        TimelineRowHeights heights;
        heights.main = c.storedMain;
        heights.uniform = c.storedUniform;
        for (std::size_t i = 0; i < c.translations.size(); ++i) {
            const auto step = RowHeightDrag::changed(session, c.key, c.kind, heights, defaults, c.translations[i]);
            ASSERT_TRUE(step);
            // Carries the base into the next step. Without it the base would be read from the
            // height just stored: in the 180 case, 220 is clamped to 200, and a return to 0 would
            // end at 200 instead of 180.
            session = step->session;
            const std::optional<double> h = RowHeightRules::clamped(step->wanted, c.kind);
            ASSERT_TRUE(h);
            // Stores the clamped height as a live drag would, so the next step sees changed
            // heights and has to rely on its session.
            if (c.key.isMain()) heights.main = *h;
            else heights.lanes[*c.key.lane] = *h;
            EXPECT_DOUBLE_EQ(*h, c.heights[i]) << "step " << i;
        }
    }
}

TEST(RowHeightDrag, ForeignSessionsAndUnstorableRows) {
    const TimelineRowHeightKey main = TimelineRowHeightKey::main();
    const RowHeightDragState other{TimelineRowHeightKey::forLane(platform::Uuid::random()), 120};
    // The session belongs to a lane, so its 120 does not apply to the main row, which falls back
    // to the default 54; with a matching key, 120 is used.
    EXPECT_DOUBLE_EQ(RowHeightDrag::baseHeight(other, main, TrackRowKind::video, {}, {}), 54)
        << "another row's leftover base is ignored";
    EXPECT_DOUBLE_EQ(RowHeightDrag::baseHeight(RowHeightDragState{main, 120}, main, TrackRowKind::video, {}, {}), 120);
    // There is no step without a height key, nor for a row of kind other even when it has one, so
    // callers must test the result before using it.
    EXPECT_FALSE(RowHeightDrag::changed(std::nullopt, std::nullopt, TrackRowKind::video, {}, {}, 10));
    EXPECT_FALSE(RowHeightDrag::changed(std::nullopt, main, TrackRowKind::other, {}, {}, 10));
}

}  // namespace
}  // namespace tavlen
