/*
 * Checks how a timeline state becomes a stack of rows and how the rows' heights are kept.
 * TimelineRowSpec turns the state and the stored heights into an ordered list, TimelineRowLayout
 * gives that list vertical positions, and TimelineRowContent with TimelineRows finds the items a
 * row holds. Further tests cover lane colours, clip locations, and the reading, writing and
 * limiting of stored heights. Lane heights are keyed by lane id, so many checks depend on which
 * lane ends up at which row index.
 */
#include "model/tests/rules/RulesFixtures.h"

#include <nlohmann/json.hpp>

#include "model/timeline/TimelineRowHeights.h"
#include "model/rules/LaneColors.h"
#include "model/rules/TimelineRowSpec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::test;

namespace {

// Reduces rows to their ids so that one comparison covers order, presence and count together.
std::vector<std::string> ids(const std::vector<TimelineRowSpec>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

}  // namespace

// Fixes the order from top to bottom: looks, overlay lanes and text rows run from the highest
// number down, then come shapes, main and subtitles, and audio lanes run upwards. The ruler and
// main rows exist even for an empty timeline.
TEST(TimelineRows, OrderIdsAndPresence) {
    TimelineState empty;
    EXPECT_EQ(ids(TimelineRowSpec::rows(empty, {})), (std::vector<std::string>{"ruler", "main"}));

    TimelineState s;
    // Only layers 0 and 3 are used, yet rows for layers 1 and 2 are expected too, because small
    // gaps are filled.
    s.filters = {look(0, 1, 0), look(0, 1, 3)};
    EditLane a = lane(), b = lane(), c = lane(), d = lane();
    s.overlayTracks = {a, b};
    s.audioTracks = {c, d};
    // A single text on row 1 also brings up the empty row 0 beneath it.
    s.textOverlays = {text(0, 1, 1)};
    s.shapes = {shape(0, 1)};
    s.subtitle = SubtitleDocumentModel();
    s.subtitleCompanion = SubtitleCompanion{};
    s.subtitleCompanion->translation = SubtitleDocumentModel();
    const auto rows = TimelineRowSpec::rows(s, {});
    EXPECT_EQ(ids(rows), (std::vector<std::string>{
                             "ruler", "filter-3", "filter-2", "filter-1", "filter-0", "overlay-" + b.id.toString(),
                             "overlay-" + a.id.toString(), "text-1", "text-0", "shapes", "main", "subtitle-original",
                             "subtitle-translation", "audio-" + c.id.toString(), "audio-" + d.id.toString()}));
    // The indices below follow the list just compared: 1 is look layer 3, 5 the second overlay
    // lane, 10 main and 13 the first audio lane. Adding a kind of row above shifts them.
    EXPECT_EQ(rows[1].filterLayer, 3);
    EXPECT_EQ(rows[1].height, 26);
    EXPECT_EQ(rows[1].icon, "camera.filters");
    EXPECT_EQ(rows[5].slot, TrackSlot::overlay(1));
    // The height key holds the lane's id and not its position, so a stored height belongs to the
    // lane itself.
    EXPECT_EQ(rows[5].heightKey, TimelineRowHeightKey::forLane(b.id));
    EXPECT_EQ(rows[5].height, 54);
    EXPECT_EQ(rows[7].textRow, 1);
    EXPECT_TRUE(rows[9].isShapes);
    EXPECT_EQ(rows[10].heightKey, TimelineRowHeightKey::main());
    EXPECT_EQ(rows[11].height, 22);
    EXPECT_EQ(rows[12].subtitleKind, SubtitleTrack::translation);
    EXPECT_EQ(rows[13].height, 34);
    EXPECT_EQ(rows[14].icon, "music.note");
    EXPECT_TRUE(rows[0].isRuler);
    EXPECT_EQ(rows[0].icon, "");
    // The ruler id has 5 characters; the overlay id is its 8-character prefix followed by the 36
    // characters of a UUID in text form.
    EXPECT_EQ(rows[0].id.size() + rows[5].id.size(), 5u + 8u + 36u);

    // A translation without an original subtitle gets no row at all.
    TimelineState translationOnly;
    translationOnly.subtitleCompanion = SubtitleCompanion{};
    translationOnly.subtitleCompanion->translation = SubtitleDocumentModel();
    EXPECT_EQ(ids(TimelineRowSpec::rows(translationOnly, {})), (std::vector<std::string>{"ruler", "main"}));
    TimelineState originalOnly;
    originalOnly.subtitle = SubtitleDocumentModel();
    // A companion that holds no translation adds no row. Hiding the subtitle keeps its row in the
    // list and only marks it hidden, so it can still be shown again from there.
    originalOnly.subtitleCompanion = SubtitleCompanion{};
    originalOnly.subtitleHidden = true;
    const auto o = TimelineRowSpec::rows(originalOnly, {});
    EXPECT_EQ(ids(o), (std::vector<std::string>{"ruler", "main", "subtitle-original"}));
    EXPECT_TRUE(o[2].isHidden);
}

// A damaged file's far-away layer or text row gets one row of its own, not billions.
TEST(TimelineRows, AFarNumberedRowFromADamagedFileBuildsOnlyTheRowsInUse) {
    struct Case {
        std::string name;
        std::vector<int> layers, textRows;
        std::vector<std::string> expected;
    };
    const int far = 2'000'000'000;
    // The largest int has no successor, so a loop that counts up to and including this layer would
    // overflow. The case also has layer -5, which gets no row.
    const int top = std::numeric_limits<int>::max();
    const Case cases[] = {
        {"look layer", {0, far}, {}, {"ruler", "filter-2000000000", "filter-0", "main"}},
        {"topmost look layer", {top, -5, 2}, {}, {"ruler", "filter-2147483647", "filter-2", "main"}},
        {"text row", {}, {1, far}, {"ruler", "text-2000000000", "text-1", "main"}},
        {"topmost text row", {}, {top}, {"ruler", "text-2147483647", "main"}},
        // A gap of a few empty layers is shown as edits leave it.
        {"small gap", {0, 17}, {}, {"ruler", "filter-17", "filter-16", "filter-15", "filter-14", "filter-13", "filter-12",
                                   "filter-11", "filter-10", "filter-9", "filter-8", "filter-7", "filter-6", "filter-5",
                                   "filter-4", "filter-3", "filter-2", "filter-1", "filter-0", "main"}},
    };
    // Every empty row of a gap that edits can leave: 1,024 of them still show, one more does not.
    auto numbered = [](const char* prefix, int top) {
        // Lists each number from top down to 0 between the ruler and main, which is the result
        // when no row of the gap is left out.
        std::vector<std::string> out{"ruler"};
        for (int n = top; n >= 0; --n) out.push_back(prefix + std::to_string(n));
        out.push_back("main");
        return out;
    };
    // Copied into a vector because the next cases need their long expected lists generated and
    // appended.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"gap of 40 text rows", {}, {0, 41}, numbered("text-", 41)});
    // Layers 0 and 1025 have 1,024 empty ones between them. With one more, just the used layers
    // remain: a gap that is too large drops its empty rows together, not merely those beyond the
    // limit.
    all.push_back({"gap of 1024 layers", {0, 1025}, {}, numbered("filter-", 1025)});
    all.push_back({"gap of 1025 layers", {0, 1026}, {}, {"ruler", "filter-1026", "filter-0", "main"}});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        for (int layer : c.layers) s.filters.push_back(look(0, 1, layer));
        for (int row : c.textRows) s.textOverlays.push_back(text(0, 1, row));
        const auto rows = TimelineRowSpec::rows(s, {});
        EXPECT_EQ(ids(rows), c.expected);
        // Each row shows the items of its own number.
        std::size_t shown = 0;
        // Adds up the items found through the look and text rows. The ruler has no content, and
        // main, lanes and shapes are skipped because they are not addressed by number.
        for (const auto& r : rows)
            if (const auto content = TimelineRowContent::of(r); content && !r.slot.has_value() && !r.isShapes)
                shown += TimelineRows::itemIDs(s, *content).ids.size();
        // Negative numbers are left out since they have no row: of layers 2147483647, -5 and 2,
        // two items are expected.
        const auto onRows = std::count_if(c.layers.begin(), c.layers.end(), [](int n) { return n >= 0; }) +
                            std::count_if(c.textRows.begin(), c.textRows.end(), [](int n) { return n >= 0; });
        EXPECT_EQ(shown, static_cast<std::size_t>(onRows));
    }
}

// A row takes its own stored height first, then the uniform height, then the default for its kind.
// Lanes with 60 and 80 therefore ignore a uniform 40, while main and audio adopt it until main is
// given 90.
TEST(TimelineRows, TrackHeightsFromStoredHeights) {
    TimelineState s;
    EditLane a = lane(), b = lane(), c = lane();
    s.overlayTracks = {a, b};
    s.audioTracks = {c};
    TimelineRowHeights h;
    h.lanes[a.id] = 60;
    h.lanes[b.id] = 80;
    // The first default is for video rows and the second for audio rows. They differ from the 54
    // and 34 used when no defaults are passed, so the test shows that the argument is really
    // applied.
    const RowHeightRules::DefaultHeights defaults{50, 30};
    struct Case {
        const char* name;
        std::optional<double> uniform;
        std::optional<double> main;
        double a, b, main_, audio;
    };
    const Case cases[] = {
        {"own heights, defaults elsewhere", std::nullopt, std::nullopt, 60, 80, 50, 30},
        {"uniform fills rows without their own", 40, std::nullopt, 60, 80, 40, 40},
        {"main of its own", 40, 90, 60, 80, 90, 40},
    };
    for (const Case& k : cases) {
        // One heights object serves the whole table. The lane heights stay in place, and both
        // optional values are overwritten on each pass so that nothing carries over from the case
        // before.
        h.uniform = k.uniform;
        h.main = k.main;
        const auto rows = TimelineRowSpec::rows(s, h, defaults);
        ASSERT_EQ(rows.size(), 5u);
        // Overlay lanes are listed last to first, so row 1 is lane b with 80 and row 2 is lane a
        // with 60.
        EXPECT_EQ(rows[1].height, k.b) << k.name;
        EXPECT_EQ(rows[2].height, k.a) << k.name;
        EXPECT_EQ(rows[3].height, k.main_) << k.name;
        EXPECT_EQ(rows[4].height, k.audio) << k.name;
    }
    // The last case left the uniform height at 40, which is what makes this check meaningful.
    EXPECT_EQ(RowHeightRules::height(h, std::nullopt, 7), 7);  // no key: fallback even with uniform
}

// The ruler starts at 2 and ends at 28, and main follows after a space of 5, at 33. Main is 54
// high, so its middle lies at 33 + 27 = 60.
TEST(TimelineRows, LayoutsStackWithPendingGap) {
    TimelineState s;
    const auto rows = TimelineRowSpec::rows(s, {});
    const auto plain = TimelineRowLayout::resolve(rows);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].minY, 2);
    EXPECT_EQ(plain[0].maxY, 28);
    EXPECT_EQ(plain[1].minY, 33);
    EXPECT_EQ(plain[1].midY, 60);
    // Overlay seam 0 lies directly above main here. Opening it pushes main down by 23, from 33 to
    // 56, and its bottom moves along to 110 because the height does not change.
    const auto open = TimelineRowLayout::resolve(rows, TimelineSeam::overlay(0));
    EXPECT_EQ(open[1].minY, 56);
    EXPECT_EQ(open[1].maxY, 110);
    // The bottom audio seam has no row below it: no gap opens.
    EXPECT_EQ(TimelineRowLayout::resolve(rows, TimelineSeam::audio(0)), plain);
}

// Checks which items belong to a row when the row is selected as a whole. Hiding works differently
// by kind: a hidden lane or a hidden main track yields nothing, whereas a hidden text is still
// returned with its row.
TEST(TimelineRows, ItemsOfARowAndMergedSelection) {
    TimelineState s;
    EditClip m = clipOfLength(0, 1), o = clipOfLength(0, 1), au = clipOfLength(0, 1);
    s.mainClips = {m};
    s.overlayTracks = {lane({o})};
    EditLane hidden = lane({au});
    hidden.isHidden = true;
    s.audioTracks = {hidden};
    TextOverlay t1 = text(0, 1, 0), t2 = text(2, 1, 0);
    t2.isHidden = true;
    s.textOverlays = {t1, t2, text(0, 1, 1)};
    FilterClip f = look(0, 1, 2);
    s.filters = {f};
    s.subtitle = SubtitleDocumentModel();
    SubtitleCue c = cue(0, 1);
    s.subtitle.edit().cues = {c};
    using K = TimelineRowItems::Kind;
    using C = TimelineRowContent;
    struct Case {
        const char* name;
        C content;
        TimelineRowItems items;
    };
    // Contents are built by hand to reach cases the row list would not produce, such as overlay
    // lane 4 when only one lane exists. That one must give an empty list, not an access out of
    // range.
    C mainRow{C::Kind::track, TrackSlot::main()}, laneRow{C::Kind::track, TrackSlot::overlay(0)},
        hiddenRow{C::Kind::track, TrackSlot::audio(0)}, missing{C::Kind::track, TrackSlot::overlay(4)};
    // The third value is the text row or the look layer, depending on the kind; tracks are found
    // by their slot instead.
    C textRow{C::Kind::textRow, {}, 0}, lookRow{C::Kind::filterLayer, {}, 2};
    C subs{C::Kind::subtitle, {}, 0, SubtitleTrack::original}, trans{C::Kind::subtitle, {}, 0, SubtitleTrack::translation};
    const Case cases[] = {
        {"main", mainRow, {K::clip, {m.id}}},
        {"lane", laneRow, {K::clip, {o.id}}},
        {"hidden lane selects nothing", hiddenRow, {K::clip, {}}},
        {"lane out of range", missing, {K::clip, {}}},
        {"hidden text is still selected with its row", textRow, {K::text, {t1.id, t2.id}}},
        {"look layer", lookRow, {K::filter, {f.id}}},
        {"subtitles", subs, {K::subtitleCue, {c.id}}},
        {"no translation", trans, {K::subtitleCue, {}}},
        {"shapes", C{C::Kind::shapes, TrackSlot::main()}, {K::shape, {}}},
    };
    for (const Case& k : cases) EXPECT_EQ(TimelineRows::itemIDs(s, k.content), k.items) << k.name;
    // Hiding main is a flag on the whole timeline, not on the clip, and it empties the same row
    // that returned one clip above.
    s.mainHidden = true;
    EXPECT_TRUE(TimelineRows::itemIDs(s, mainRow).ids.empty());

    const auto rows = TimelineRowSpec::rows(s, {});
    // The ruler holds no items, so it has no content and callers must test the result before using
    // it. Row 1 is the look layer 2, the topmost row after the ruler.
    EXPECT_FALSE(TimelineRowContent::of(rows[0]));  // the ruler
    EXPECT_EQ(TimelineRowContent::of(rows[1])->kind, C::Kind::filterLayer);
}

// Overlay lanes count colours from 1 and audio lanes from 0, because 0 is also the answer for
// main. A slot that matches no lane falls back to 0 as well.
TEST(LaneColorIndex, SlotsAndAssignment) {
    TimelineState s;
    EXPECT_EQ(LaneColors::colorIndex(s, TrackSlot::main()), 0);
    // With no lanes present, assigning must not create one.
    LaneColors::assignMissing(s);
    EXPECT_TRUE(s.overlayTracks.empty());

    s.overlayTracks = {lane(), lane()};
    s.audioTracks = {lane(), lane()};
    EXPECT_EQ(LaneColors::colorIndex(s, TrackSlot::overlay(5)), 0);
    EXPECT_EQ(LaneColors::colorIndex(s, TrackSlot::overlay(-1)), 0);
    EXPECT_EQ(LaneColors::colorIndex(s, TrackSlot::overlay(1)), 2);
    EXPECT_EQ(LaneColors::colorIndex(s, TrackSlot::audio(1)), 1);

    struct Case {
        const char* name;
        std::vector<std::optional<int>> overlay, audio;
        std::vector<std::optional<int>> overlayAfter, audioAfter;
    };
    // A lane without an index gets the lowest free number in its own list, and stored numbers are
    // never changed. In 1, none, 3 the middle lane gets 2; in 2, 2, none the last gets 1 and the
    // duplicates stay. Overlay and audio lanes are numbered separately, so both lists may contain
    // 1 and 2.
    const Case cases[] = {
        {"new lanes count up", {{}, {}, {}}, {{}, {}, {}}, {1, 2, 3}, {0, 1, 2}},
        {"gap between stored indices", {1, {}, 3}, {}, {1, 2, 3}, {}},
        {"duplicates kept", {2, 2, {}}, {}, {2, 2, 1}, {}},
        {"stored 0 kept", {0, {}}, {}, {0, 1}, {}},
        {"negative counts as used", {-1, {}}, {{}}, {-1, 1}, {0}},
    };
    for (const Case& k : cases) {
        TimelineState t;
        for (auto i : k.overlay) {
            t.overlayTracks.push_back(lane());
            // A fresh lane is appended first and its index set afterwards through edit, so an
            // empty entry in the table explicitly stands for a lane with no stored colour.
            t.overlayTracks.edit(t.overlayTracks.size() - 1).colorIndex = i;
        }
        for (auto i : k.audio) {
            t.audioTracks.push_back(lane());
            t.audioTracks.edit(t.audioTracks.size() - 1).colorIndex = i;
        }
        LaneColors::assignMissing(t);
        std::vector<std::optional<int>> o, a;
        for (const auto& l : t.overlayTracks) o.push_back(l.colorIndex);
        for (const auto& l : t.audioTracks) a.push_back(l.colorIndex);
        EXPECT_EQ(o, k.overlayAfter) << k.name;
        EXPECT_EQ(a, k.audioAfter) << k.name;
    }
    EXPECT_EQ(LaneColors::textBlockTint, (HSBColor{0.58, 0.14, 0.66, 1}));
}

// An index means nothing without its track: clip 2 of an overlay lane and clip 2 of an audio lane
// must not compare equal.
TEST(ClipLocations, EqualityTakesTrackAndIndex) {
    EXPECT_NE((ClipLocation{TrackSlot::overlay(0), 2}), (ClipLocation{TrackSlot::audio(0), 2}));
    EXPECT_EQ((ClipLocation{TrackSlot::main(), 1}), (ClipLocation{TrackSlot::main(), 1}));
    EXPECT_NE(TrackSlot::main(), TrackSlot::overlay(0));
}

// The two sorts of height have different limits when read. The uniform one is brought into 28 to
// 200, whereas main and lane heights may lie anywhere from 0 to 16384 and keep values a resize
// would not allow, such as 5 or 999.
TEST(RowHeightsReading, KeepsOwnHeightsBoundsTheUniformOneAndDropsNonFinite) {
    const auto lane1 = platform::Uuid::random();
    const std::string id = lane1.toString();
    // An unfinished piece of JSON: each lane case appends its number and the closing brackets to
    // complete the array and object.
    const std::string lanes = "[{\"id\": \"" + id + "\", \"height\": ";
    struct Built {
        std::string name, json;
        // An empty value means the height must be absent after reading, not that it is 0.
        std::optional<double> main, uniform, lane;
    };
    const Built cases[] = {
        {"empty object", "{}", {}, {}, {}},
        {"uniform 500 reads as 200", R"({"uniform": 500})", {}, 200, {}},
        {"uniform 5 reads as 28", R"({"uniform": 5})", {}, 28, {}},
        {"main 5 stays 5", R"({"main": 5})", 5, {}, {}},
        {"main 999 stays 999", R"({"main": 999})", 999, {}, {}},
        {"main past what a widget can stack lowered to 16384", R"({"main": 1e308})", 16384, {}, {}},
        {"main below 0 raised to 0", R"({"main": -3})", 0, {}, {}},
        {"main in range kept", R"({"main": 70.5})", 70.5, {}, {}},
        {"lane 10 stays 10", "{\"lanes\": " + lanes + "10}]}", {}, {}, 10},
        {"lane below 0 raised to 0", "{\"lanes\": " + lanes + "-1}]}", {}, {}, 0},
        {"lane 999 stays 999", "{\"lanes\": " + lanes + "999}]}", {}, {}, 999},
        {"lane 16384 stays 16384", "{\"lanes\": " + lanes + "16384}]}", {}, {}, 16384},
        {"lane 20000 lowered to 16384", "{\"lanes\": " + lanes + "20000}]}", {}, {}, 16384},
        {"lane 44 kept", "{\"lanes\": " + lanes + "44}]}", {}, {}, 44},
    };
    for (const Built& c : cases) {
        const auto h = TimelineRowHeights::fromJson(nlohmann::ordered_json::parse(c.json));
        EXPECT_EQ(h.main, c.main) << c.name;
        EXPECT_EQ(h.uniform, c.uniform) << c.name;
        if (c.lane) {
            // Checked before at(), which would throw if the lane had not been read.
            ASSERT_EQ(h.lanes.count(lane1), 1u) << c.name;
            EXPECT_EQ(h.lanes.at(lane1), *c.lane) << c.name;
        } else {
            EXPECT_TRUE(h.lanes.empty()) << c.name;
        }
    }
    // A non-finite value (as a damaged in-memory document can hold) reads as absent.
    nlohmann::ordered_json bad = nlohmann::ordered_json::object();
    // JSON text has no way to write infinity or NaN, so this document has to be built in memory
    // instead of parsed.
    bad["uniform"] = std::numeric_limits<double>::infinity();
    bad["main"] = std::nan("");
    bad["lanes"] = nlohmann::ordered_json::array();
    bad["lanes"].push_back({{"id", id}, {"height", -std::numeric_limits<double>::infinity()}});
    const auto overflow = TimelineRowHeights::fromJson(bad);
    EXPECT_TRUE(overflow.lanes.empty());
    EXPECT_FALSE(overflow.uniform);
    EXPECT_FALSE(overflow.main);
    // A value of the wrong type is treated more strictly than a non-finite number: it makes the
    // whole read throw instead of dropping the one height.
    EXPECT_THROW(TimelineRowHeights::fromJson(nlohmann::ordered_json::parse(R"({"main": "tall"})")), std::exception);
}

// The lanes are saved as entries of id and height, in the ascending order of the ids' text;
// an entry that lacks a key, or whose id is no UUID, fails the whole record.
TEST(RowHeightsSavedForm, LaneEntriesInIdOrder) {
    // Fixed ids are used because the order of their text matters here: a sorts before b.
    const auto a = *platform::Uuid::fromString("0A000000-0000-4000-8000-000000000000");
    const auto b = *platform::Uuid::fromString("0B000000-0000-4000-8000-000000000000");
    // Heights that are not set are left out of the saved form, so an empty object and a default
    // value correspond in both directions.
    EXPECT_EQ(TimelineRowHeights{}.toJson().dump(), "{}");
    EXPECT_EQ(TimelineRowHeights::fromJson(nlohmann::ordered_json::object()), TimelineRowHeights{});
    TimelineRowHeights h;
    // The higher id is inserted first, so the expected order cannot come from the order of
    // insertion.
    h.lanes[b] = 80;
    h.lanes[a] = 60;
    h.uniform = 40;
    // The comparison is on exact text: keys within an entry and at the top level come in
    // alphabetical order, whole numbers are written with .0, and main is missing because it was
    // never set.
    EXPECT_EQ(h.toJson().dump(), "{\"lanes\":[{\"height\":60.0,\"id\":\"" + a.toString() +
                                     "\"},{\"height\":80.0,\"id\":\"" + b.toString() + "\"}],\"uniform\":40.0}");
    EXPECT_EQ(TimelineRowHeights::fromJson(h.toJson()), h);

    const std::string ida = "\"" + a.toString() + "\"";
    struct Case {
        std::string name, lanes;
        std::optional<double> heightOfA;  // none: the read fails
    };
    // Two layouts can be read, an array of entries and an object from id to height. When an id
    // appears twice, as with 60 and then 90, the later entry does not overwrite the first.
    const Case cases[] = {
        {"the first of two entries wins", "[{\"id\": " + ida + ", \"height\": 60}, {\"id\": " + ida + ", \"height\": 90}]", 60},
        {"an earlier build's object form", "{" + ida + ": 70}", 70},
        {"no height", "[{\"id\": " + ida + "}]", {}},
        {"no id", "[{\"height\": 60}]", {}},
        {"an id that is no UUID", "[{\"id\": \"lane-1\", \"height\": 60}]", {}},
        {"a height that is text", "[{\"id\": " + ida + ", \"height\": \"60\"}]", {}},
        {"an entry that is no object", "[60]", {}},
        {"lanes that are a number", "60", {}},
    };
    for (const Case& c : cases) {
        const auto j = nlohmann::ordered_json::parse("{\"lanes\": " + c.lanes + "}");
        // For these cases the throw is the expected result, and the loop moves on because there is
        // no record to look into.
        if (!c.heightOfA) {
            EXPECT_THROW(TimelineRowHeights::fromJson(j), std::exception) << c.name;
            continue;
        }
        const TimelineRowHeights read = TimelineRowHeights::fromJson(j);
        ASSERT_EQ(read.lanes.count(a), 1u) << c.name;
        EXPECT_EQ(read.lanes.at(a), *c.heightOfA) << c.name;
    }
}

// Covers the limits for resizing, which are tighter than those for reading. Video rows stay within
// 28 to 200, and audio rows may shrink to 20. A value that is not finite gives no height at all,
// so the caller must check the result before storing it.
TEST(RowHeightsStoring, ResizeAndZoomBounds) {
    EXPECT_EQ(RowHeightRules::clamped(10, TrackRowKind::audio), 20);
    EXPECT_EQ(RowHeightRules::clamped(10, TrackRowKind::video), 28);
    EXPECT_EQ(RowHeightRules::clamped(300, TrackRowKind::video), 200);
    EXPECT_FALSE(RowHeightRules::clamped(std::nan(""), TrackRowKind::video));
    // A uniform height of 12 is raised to 28, the lower limit of video rows, even though audio
    // rows alone could go down to 20.
    EXPECT_EQ(RowHeightRules::uniform(12)->uniform, 28);
    EXPECT_FALSE(RowHeightRules::uniform(INFINITY));

    TimelineState s;
    EditLane a = lane(), b = lane();
    s.overlayTracks = {a};
    s.audioTracks = {b};
    // The ids of overlay and audio lanes come back as one set, without order or a hint of which
    // list a lane is in.
    EXPECT_EQ(s.laneIDs(), (std::unordered_set<platform::Uuid>{a.id, b.id}));
    // There is one audio lane, so index 1 is just past the end and -1 is before the start. Neither
    // has a key, and a height looked up without a key is the fallback.
    EXPECT_EQ(RowHeightRules::key(s, TrackSlot::audio(1)), std::nullopt);
    EXPECT_EQ(RowHeightRules::key(s, TrackSlot::audio(-1)), std::nullopt);
}
