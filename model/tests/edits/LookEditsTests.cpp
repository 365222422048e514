/*
 * Checks where a new look goes, which layer it gets and how its stored values are kept in range.
 * Looks are the filters of the timeline state, and their layers are rows that may hold several
 * looks as long as these do not overlap in time. Searching for a layer only returns a number,
 * whereas removing, compacting and setting values change the state in place. Renumbering keeps the
 * list order, so a look can be followed by its index or its id.
 */
#include "model/edits/LookEdits.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TimelineTrim.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::testing;

namespace {
// The strength and preset keep their defaults, and tests that depend on them set them afterwards.
FilterClip look(double start, double duration, int layer) {
    FilterClip f;
    f.timelineStart = start;
    f.duration = duration;
    f.layer = layer;
    return f;
}
}  // namespace

// A hovered time wins over the playhead, and negative results become 0. A hovered time that is not
// a number also gives 0; it does not fall back to the playhead at 3.
TEST(LookEdits, ANewLookStartsAtTheHoveredTimeOrThePlayhead) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> peek;
        double playhead, start;
    } cases[] = {{12.4, 3, 12.4}, {std::nullopt, 3, 3}, {std::nullopt, -0.2, 0}, {nan, 3, 0}, {-1, 3, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(LookEdits::lookTime(c.peek, c.playhead), c.start);
}

// The new look would cover 5 to 8 s, while the other one is 3 s long on layer 0. Ending at 9 it
// overlaps, so the new look goes to layer 1. An overlap of 0.5 ms is tolerated and stays on layer
// 0, one of 2 ms is not.
TEST(LookEdits, ANewLookTakesTheLowestLayerWhereItFits) {
    struct Case {
        double otherEnd;
        int layer;
    } cases[] = {{9, 1}, {5.0005, 0}, {5.002, 1}, {4.9, 0}};
    for (const Case& c : cases) {
        TimelineState s;
        s.filters = {look(c.otherEnd - 3, 3, 0)};
        const FilterClip f = LookEdits::newFilter(s, FilterPreset::neon, 5);
        SCOPED_TRACE(c.otherEnd);
        EXPECT_EQ(f.layer, c.layer);
        EXPECT_DOUBLE_EQ(f.timelineStart, 5);
        EXPECT_DOUBLE_EQ(f.duration, 3);
        EXPECT_DOUBLE_EQ(f.strength, 1);
        EXPECT_EQ(f.preset, FilterPreset::neon);
        EXPECT_TRUE(f.markers.empty());
    }
    TimelineState s;
    s.filters = {look(0, 10, 0), look(0, 10, 1)};
    EXPECT_EQ(LookEdits::firstFreeFilterLayer(s, 2, 5), 2);
    // Leaving the first look out of the search makes its own layer count as free, so a look does
    // not collide with itself.
    EXPECT_EQ(LookEdits::firstFreeFilterLayer(s, 2, 5, s.filters[0].id), 0);
}

TEST(LookEdits, RemovingALookRenumbersTheLayersInUse) {
    TimelineState s;
    s.filters = {look(0, 3, 0), look(0, 3, 1), look(0, 3, 4)};
    // The id is kept because the index of this look changes once the one before it is removed.
    const platform::Uuid kept = s.filters[2].id;
    LookEdits::removeFilter(s, s.filters[1].id);
    ASSERT_EQ(s.filters.size(), 2u);
    EXPECT_EQ(s.filters[0].layer, 0);
    EXPECT_EQ(s.filters[1].id, kept);
    EXPECT_EQ(s.filters[1].layer, 1);

    // Even when the id matches no look, the layers are compacted: 2 and 7 become 0 and 1.
    s.filters = {look(0, 3, 2), look(5, 3, 7)};
    LookEdits::removeFilter(s, platform::Uuid::random());
    EXPECT_EQ(s.filters[0].layer, 0);
    EXPECT_EQ(s.filters[1].layer, 1);
}

TEST(LookEdits, StrengthAndPresetMakeTheLookSafe) {
    struct Case {
        double in, stored;
    } cases[] = {{1.4, 1}, {-0.3, 0}, {0.45, 0.45}, {std::numeric_limits<double>::quiet_NaN(), 0.7}};
    for (const Case& c : cases) {
        TimelineState s;
        // The look starts before 0 and is too short on purpose. Setting the strength also repairs
        // these fields, moving the start to 0 and raising the duration to the minimum of 0.2 s.
        s.filters = {look(-1, 0.1, 0)};
        s.filters[0].strength = 0.7;
        // Numbers outside 0...1 are clamped, but an input that is not a number leaves the stored
        // 0.7 in place.
        LookEdits::setFilterStrength(s, c.in, s.filters[0].id);
        EXPECT_DOUBLE_EQ(s.filters[0].strength, c.stored);
        EXPECT_DOUBLE_EQ(s.filters[0].timelineStart, 0);
        EXPECT_DOUBLE_EQ(s.filters[0].duration, 0.2);
    }
    TimelineState s;
    s.filters = {look(2, 3, 0)};
    LookEdits::setFilterPreset(s, FilterPreset::mistBlue, s.filters[0].id);
    EXPECT_EQ(s.filters[0].preset, FilterPreset::mistBlue);
    const TimelineState before = s;
    LookEdits::setFilterPreset(s, FilterPreset::neon, platform::Uuid::random());
    EXPECT_EQ(s, before);
}

// Exactly one selected filter id that the state holds is needed. Selected clips do not matter,
// while two filter ids or an unknown one give no look.
TEST(LookEdits, TheSelectedLookIsTheOneLookIDWhateverElseIsSelected) {
    TimelineState s;
    s.filters = {look(0, 3, 0), look(4, 3, 0)};
    EditSelection sel;
    sel.clipIDs = {platform::Uuid::random(), platform::Uuid::random()};
    sel.filterIDs = {s.filters[1].id};
    EXPECT_EQ(LookEdits::selectedFilter(s, sel), s.filters[1]);
    sel.filterIDs.insert(s.filters[0].id);
    EXPECT_EQ(LookEdits::selectedFilter(s, sel), std::nullopt);
    sel.filterIDs = {platform::Uuid::random()};
    EXPECT_EQ(LookEdits::selectedFilter(s, sel), std::nullopt);
}

namespace {
// Layers are listed in stored order and not sorted, so the tests also notice when looks change
// places.
std::vector<int> layersOf(const TimelineState& s) {
    std::vector<int> out;
    for (const FilterClip& f : s.filters) out.push_back(f.layer);
    return out;
}
}  // namespace

TEST(LookEdits, FreeLayersAreSearchedFromTheWantedOneAndNeverAboveTheLayersInUse) {
    TimelineState s;
    s.filters = {look(0, 10, 0), look(0, 10, 1), look(0, 10, 2)};
    s.filters[1].isHidden = true;  // a hidden look still takes its layer
    EXPECT_EQ(TimelineRows::filterLayerCount(s), 3);
    // Layers 0 to 2 are all taken from 0 to 10 s, so a look from 2 to 5 s needs the new layer 3.
    // Starting the search at 7 also gives 3, because the start is capped at the number of layers,
    // and a negative start is raised to 0.
    struct Case {
        int from;
        int layer;
    } cases[] = {{7, 3}, {-1, 3}, {1, 3}, {2, 3}};
    for (const Case& c : cases) EXPECT_EQ(LookEdits::freeFilterLayer(s, c.from, 2, 5), c.layer) << c.from;
    // Free on its own row: the row's layer; touching or overlapping by less than 1 ms is free.
    EXPECT_EQ(LookEdits::freeFilterLayer(s, 1, 10, 13), 1);
    EXPECT_EQ(LookEdits::freeFilterLayer(s, 1, 9.9995, 13), 1);
    EXPECT_EQ(LookEdits::freeFilterLayer(s, -1, 10, 13), 0);
    // An empty timeline has no layers, so a wanted layer of 4 comes down to 0 and leaves no empty
    // rows below.
    EXPECT_EQ(LookEdits::freeFilterLayer(TimelineState{}, 4, 0, 3), 0);
    EXPECT_EQ(TimelineRows::filterLayerCount(TimelineState{}), 0);
}

TEST(LookEdits, CompactionRenumbersTheLayersInUseNegativeOnesIncluded) {
    struct Case {
        // Each layer is replaced by its rank among the distinct layers in use. For 5, 5, 2 the
        // distinct ones are 2 and 5, which become 0 and 1, giving 1, 1, 0.
        std::vector<int> before, after;
    } cases[] = {
        {{0, 2, 5}, {0, 1, 2}},
        {{0, 1, 2}, {0, 1, 2}},
        {{5, 5, 2}, {1, 1, 0}},  // looks that shared a layer still share one; the list order stays
        {{-1, 1}, {0, 1}},       // highest = count - 1, yet not compact: -1 is no row
        {{-3, -3, 0}, {0, 0, 1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TimelineState s;
        for (std::size_t i = 0; i < c.before.size(); ++i) s.filters.push_back(look(static_cast<double>(i), 1, c.before[i]));
        LookEdits::compactFilterLayers(s);
        EXPECT_EQ(layersOf(s), c.after) << ::testing::PrintToString(c.before);
    }
    // The topmost layer a file can name still counts as one layer in use, without overflow.
    TimelineState top;
    top.filters = {look(0, 1, std::numeric_limits<int>::max())};
    // The count is normally the highest layer plus one. That sum does not fit in an int here, so
    // the count stays at the maximum.
    EXPECT_EQ(TimelineRows::filterLayerCount(top), std::numeric_limits<int>::max());
    LookEdits::compactFilterLayers(top);
    EXPECT_EQ(layersOf(top), std::vector<int>{0});
}

// A damaged file may hold any strength; the next edit of the look, a trim included, holds it
// within 0...1.
TEST(LookEdits, ATrimMakesADamagedStrengthSafe) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        // A stored value that is not a number becomes 0, since there is no earlier good one to
        // keep. This differs from setting a strength, where such an input is ignored.
        double stored, safe;
    } cases[] = {{nan, 0}, {-inf, 0}, {-2, 0}, {0.3, 0.3}, {1.4, 1}, {1e300, 1}, {inf, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TimelineState s;
        s.filters = {look(1, 3, 0)};
        s.filters[0].strength = c.stored;
        // The trim moves the end of the look by 0.5 s, so the duration grows from 3 to 3.5 while
        // the strength is repaired along the way.
        TimelineTrim::trimFilter(s, s.filters[0].id, false, 0.5);
        EXPECT_EQ(s.filters[0].strength, c.safe);
        EXPECT_DOUBLE_EQ(s.filters[0].duration, 3.5);
    }
}
