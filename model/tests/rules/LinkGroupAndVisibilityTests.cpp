#include "model/rules/LinkGroups.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineRowsAndLayers.h"
#include "model/rules/VisibleItems.h"
#include "model/tests/rules/RulesFixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace tavlen;
using namespace tavlen::test;

namespace {
struct Span {
    double start, length;
};
}  // namespace

TEST(LinkGroups, ClustersAfterASplit) {
    // Clips of one group, listed main track first, then audio lane 0; expected group per clip:
    // 'G' keeps the group, 'x' leaves it, a digit names a fresh group shared by equal digits.
    struct Case {
        const char* name;
        std::vector<Span> main, audio;
        std::string expected;
    };
    const Case cases[] = {
        {"video and sound cut at 4 s: heads keep the group, tails share a new one", {{0, 4}, {4, 6}}, {{0, 4}, {4, 6}}, "G1G1"},
        {"only the video cut, sound ends at 3 s: the video tail leaves", {{0, 4}, {4, 6}}, {{0, 3}}, "GxG"},
        {"pieces that only touch never join", {{0, 4}}, {{4.0004, 2}}, "xx"},
        {"an earliest clip on its own leaves and the rest get a fresh id", {{0, 2}, {5, 5}}, {{6, 2}}, "x11"},
        {"a chain of overlaps is one cluster", {{0, 3}}, {{2, 3}, {4.5, 2}}, "GGG"},
    };
    for (const auto& c : cases) {
        TimelineState s;
        const auto group = platform::Uuid::random();
        for (auto sp : c.main) s.mainClips.push_back(clip(sp.start, 0, sp.length));
        EditLane sound;
        for (auto sp : c.audio) sound.clips.push_back(clip(sp.start, 0, sp.length, "sound"));
        s.audioTracks.push_back(sound);
        s.editEveryClip([&](EditClip& x) { x.linkGroup = group; });
        LinkGroups::reconcileAfterSplit(s, {group});
        const auto clips = s.allClips();
        std::map<char, std::optional<platform::Uuid>> fresh;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const char e = c.expected[i];
            if (e == 'G') EXPECT_EQ(clips[i].linkGroup, group) << c.name << " clip " << i;
            else if (e == 'x') EXPECT_FALSE(clips[i].linkGroup) << c.name << " clip " << i;
            else {
                ASSERT_TRUE(clips[i].linkGroup) << c.name;
                EXPECT_NE(*clips[i].linkGroup, group) << c.name;
                if (!fresh[e]) fresh[e] = clips[i].linkGroup;
                EXPECT_EQ(clips[i].linkGroup, fresh[e]) << c.name << " clip " << i;
            }
        }
        // Running it again changes nothing.
        const TimelineState once = s;
        std::unordered_set<platform::Uuid> groups{group};
        for (const auto& x : s.allClips())
            if (x.linkGroup) groups.insert(*x.linkGroup);
        LinkGroups::reconcileAfterSplit(s, groups);
        EXPECT_EQ(s, once) << c.name;
    }
}

TEST(LinkGroups, ClipsWithoutAGroupAreUntouched) {
    TimelineState s;
    s.mainClips = {clip(0, 0, 4), clip(4, 4, 6)};
    const TimelineState before = s;
    LinkGroups::reconcileAfterSplit(s, {});
    LinkGroups::reconcileAfterSplit(s, {platform::Uuid::random()});
    EXPECT_EQ(s, before);
}

TEST(VisibleItems, QueriesKeepTheirOrder) {
    TimelineState s;
    s.shapes = {shape(0, 1, ShapeKind::blur), shape(0, 1, ShapeKind::arc), shape(0, 1, ShapeKind::mosaic)};
    s.shapes[0].isHidden = true;
    EXPECT_EQ(VisibleItems::visibleCoverShapes(s), (std::vector<ShapeAnnotation>{s.shapes[2]}));
    EXPECT_EQ(VisibleItems::visibleDrawnShapes(s), (std::vector<ShapeAnnotation>{s.shapes[1]}));

    s.textOverlays = {text(0, 1, 2), text(0, 1, 0), text(1, 1, 2)};
    EXPECT_EQ(VisibleItems::visibleTextOverlays(s),
              (std::vector<TextOverlay>{s.textOverlays[1], s.textOverlays[0], s.textOverlays[2]}));

    s.filters = {look(1, 1, 0), look(1, 1, 0), look(0, 1, 1), look(0, 1, 0)};
    auto looks = VisibleItems::visibleFilters(s);
    ASSERT_EQ(looks.size(), 4u);
    EXPECT_EQ(looks[0], s.filters[3]);
    EXPECT_LT(looks[1].id.toString(), looks[2].id.toString());
    EXPECT_EQ(looks[3], s.filters[2]);

    std::vector<EditClip> clips = {clip(5, 0, 1, "x"), clip(2, 0, 1), clip(5, 0, 1, "y")};
    clips[1].isHidden = true;
    EXPECT_EQ(VisibleItems::visible(clips), (std::vector<EditClip>{clips[0], clips[2]}));
}

TEST(VisibleItems, TheLooksInForceStackByLayerThenStartThenIdWithinTheirSpan) {
    // Looks: a on layer 1 at 0...4 (neon 0.5), b on layer 0 at 2...6 (inkShadow 1), c on layer 0
    // at 1...3 (warmSun 0.0006), d on layer 1 at 2...4 (tealOrange 0.0004), e hidden on layer 0
    // at 0...10, f and g on layer 2 both at 3...5 (f's id sorts first). Expected at each time: the
    // stack's looks by letter.
    auto with = [](FilterClip f, FilterPreset p, double strength, const char* id) {
        f.preset = p;
        f.strength = strength;
        f.id = *platform::Uuid::fromString(id);
        return f;
    };
    TimelineState s;
    s.filters = {with(look(0, 4, 1), FilterPreset::neon, 0.5, "A0000000-0000-4000-8000-000000000000"),
                 with(look(2, 4, 0), FilterPreset::inkShadow, 1, "B0000000-0000-4000-8000-000000000000"),
                 with(look(1, 2, 0), FilterPreset::warmSun, 0.0006, "C0000000-0000-4000-8000-000000000000"),
                 with(look(2, 2, 1), FilterPreset::tealOrange, 0.0004, "D0000000-0000-4000-8000-000000000000"),
                 with(look(0, 10, 0), FilterPreset::coldIron, 1, "E0000000-0000-4000-8000-000000000000"),
                 with(look(3, 2, 2), FilterPreset::mistBlue, 0.25, "F0000000-0000-4000-8000-000000000001"),
                 with(look(3, 2, 2), FilterPreset::flatGrey, 0.75, "F0000000-0000-4000-8000-000000000000")};
    s.filters[4].isHidden = true;
    const std::map<char, FilterStack::Entry> entry = {
        {'a', {FilterPreset::neon, 0.5}},    {'b', {FilterPreset::inkShadow, 1}}, {'c', {FilterPreset::warmSun, 0.0006}},
        {'f', {FilterPreset::mistBlue, 0.25}}, {'g', {FilterPreset::flatGrey, 0.75}}};
    struct Case {
        double t;
        std::string looks;
    };
    const Case cases[] = {
        {-1, ""},
        {0, "a"},       // from a look's very start
        {1, "ca"},      // layer 0 before layer 1; 0.0006 is strong enough
        {2, "cba"},     // on one layer by start: c (1 s) before b (2 s); d is too weak
        {3, "bagf"},    // c ends at exactly 3 s; f and g share layer 2 and start, g's id first
        {3.9999, "bagf"},
        {4, "bgf"},     // a and d end
        {5, "b"},
        {6, ""},        // the hidden look never shows
        {12, ""},
    };
    for (const Case& c : cases) {
        std::vector<FilterStack::Entry> expected;
        for (char k : c.looks) expected.push_back(entry.at(k));
        EXPECT_EQ(VisibleItems::filterStack(s, c.t).entries, expected) << "at " << c.t;
    }
    // The clips in force, hidden and weak ones apart: d is listed although too weak to show.
    EXPECT_EQ(VisibleItems::activeFilters(s, 2).size(), 4u);
    EXPECT_TRUE(FilterStack({{FilterPreset::neon, 0}, {FilterPreset::neon, 0.0005}}).isEmpty());
    EXPECT_EQ(FilterStack(std::vector<FilterStack::Entry>{{FilterPreset::neon, 0.25}}),
              FilterStack(std::vector<FilterStack::Entry>{{FilterPreset::neon, 0.25}}));
    EXPECT_FALSE(FilterStack({{FilterPreset::neon, 0.25}}) == FilterStack({{FilterPreset::neon, 0.2500001}}));
}

TEST(VisibleItems, HideAndShowEveryKindById) {
    TimelineState s;
    s.overlayTracks.push_back(lane({clip(0, 0, 3, "logo")}));
    s.textOverlays = {text(0, 1)};
    s.shapes = {shape(0, 1)};
    s.filters = {look(0, 1)};
    addCues(s, {cue(0, 1)});
    const std::unordered_set<platform::Uuid> all{s.overlayTracks[0].clips[0].id, s.textOverlays[0].id,
                                                 s.shapes[0].id, s.filters[0].id, s.subtitle->cues[0].id};
    const TimelineState shown = s;
    EXPECT_TRUE(VisibleItems::hasVisibleItem(s, {s.subtitle->cues[0].id}));  // no companion: every cue visible

    VisibleItems::setHidden(s, true, all);
    EXPECT_TRUE(s.overlayTracks[0].clips[0].isHidden);
    EXPECT_FALSE(s.overlayTracks[0].isHidden);  // the clip, not its lane
    EXPECT_TRUE(s.textOverlays[0].isHidden && s.shapes[0].isHidden && s.filters[0].isHidden);
    EXPECT_TRUE(TimelineCues::isCueHidden(s, s.subtitle->cues[0].id));
    EXPECT_FALSE(VisibleItems::hasVisibleItem(s, all));
    EXPECT_FALSE(VisibleItems::hasVisibleItem(s, {s.subtitle->cues[0].id}));

    s.textOverlays[0].isHidden = false;
    EXPECT_TRUE(VisibleItems::hasVisibleItem(s, {s.overlayTracks[0].clips[0].id, s.textOverlays[0].id}));
    VisibleItems::setHidden(s, false, all);
    EXPECT_EQ(s, shown);  // the companion that only held the hidden cue is gone again
    EXPECT_FALSE(VisibleItems::hasVisibleItem(s, {}));
    EXPECT_FALSE(VisibleItems::hasVisibleItem(s, {platform::Uuid::random()}));
}

TEST(VisibleItems, SortByStartIsStableAndKeepsAnOrderedListShared) {
    SharedList<EditClip> clips = {clip(5, 0, 1, "x"), clip(2, 0, 1), clip(5, 0, 1, "y")};
    const auto first = clips[0].id, third = clips[2].id;
    TimelineRowsAndLayers::sortByTimelineStart(clips);
    EXPECT_DOUBLE_EQ(clips[0].timelineStart, 2);
    EXPECT_EQ(clips[1].id, first);
    EXPECT_EQ(clips[2].id, third);

    const SharedList<EditClip> before = clips;
    TimelineRowsAndLayers::sortByTimelineStart(clips);
    EXPECT_TRUE(clips.sharesStorageWith(before));
}
