/*
 * Checks how markers are placed, edited and hidden on what can own them: the ruler, clips, texts
 * and looks. An owner leads to a host through the timeline state; the host decides whether a
 * marker fits, and the helper below stores the changed host back. Times given to a host are
 * timeline seconds, while a marker keeps its owner's own time, so a clip's start, speed and source
 * start all enter the conversion.
 */
#include "model/timeline/EditSelection.h"
#include "model/timeline/MarkerHost.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {
// The length is media seconds, not timeline seconds: the window in the source runs from
// sourceStart to sourceStart + length, whatever the speed.
EditClip clip(double start, double length, double speed = 1, double sourceStart = 0) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    c.speed = speed;
    c.sourceStart = sourceStart;
    return c;
}

// Looks up the host, adds with the owner's own tolerance and stores the host back only if a marker
// was made. An unknown owner and a refused marker both come out as nullopt.
std::optional<platform::Uuid> addAt(TimelineState& s, const MarkerOwner& owner, double t) {
    auto host = s.markerHost(owner);
    if (!host) return std::nullopt;
    auto id = host->addMarker(t, MarkerColor::red, s.markerTolerance(owner));
    if (id) s.setMarkerHost(*host, owner);
    return id;
}
}  // namespace

TEST(Markers, ToleranceIsHalfAFrameInMarkerTime) {
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    const EditClip fast = clip(0, 10, 2), stopped = clip(0, 10, 0);
    s.mainClips = {fast, stopped};
    // Half a frame at 30 fps is 1/60 s of timeline, and at speed 2 that covers 1/30 s of media.
    EXPECT_NEAR(s.markerTolerance(MarkerOwner::clip(fast.id)), 2 * 0.5 / 30, 1e-15);
    // A speed of 0 would leave no tolerance at all, so a factor of 0.0001 is expected in its
    // place.
    EXPECT_NEAR(s.markerTolerance(MarkerOwner::clip(stopped.id)), 0.0001 * 0.5 / 30, 1e-18);
    EXPECT_NEAR(s.markerTolerance(MarkerOwner::ruler()), 0.5 / 30, 1e-15);
    EXPECT_NEAR(s.markerTolerance(MarkerOwner::clip(platform::Uuid::random())), 0.5 / 30, 1e-15);
}

TEST(Markers, AddRespectsWindowAndTolerance) {
    TimelineState s;
    const EditClip c = clip(10, 4, 1, 2);  // source window 2...6
    s.mainClips = {c};
    const auto owner = MarkerOwner::clip(c.id);
    const double tol = s.markerTolerance(owner);

    struct Case {
        double t;
        bool added;
    };
    const Case cases[] = {
        {12, true},                // source 4
        {12 + tol * 0.9, false},   // within the tolerance
        {12 + tol * 1.5, true},
        {14, true},                // the very end of the media window
        {14.0006, false},          // beyond the end by more than 0.5 ms
        {11, true},                // between others: the list stays sorted
    };
    // The cases share one state, so their order matters: each time is judged against the markers
    // added before it. The clip maps t to 2 + (t - 10), which puts 14 at source 6, the end of the
    // window.
    for (const auto& k : cases) EXPECT_EQ(addAt(s, owner, k.t).has_value(), k.added) << k.t;
    const auto& markers = s.mainClips[0].markers;
    ASSERT_EQ(markers.size(), 4u);
    for (std::size_t i = 1; i < markers.size(); ++i) EXPECT_LT(markers[i - 1].sourceTime, markers[i].sourceTime);
    EXPECT_EQ(markers[0].color, MarkerColor::red);
    EXPECT_TRUE(markers[0].text.empty());
}

TEST(Markers, ClipMarkerTimeUsesTheStoredSpeed) {
    // The clip's length takes the 0.05 floor; its marker time does not.
    struct Case {
        double speed;
        double t;
        std::optional<double> sourceTime;
    };
    // Marker time here is t times the stored speed: 10 * 0.01 = 0.1. At speed 0 the 5 s drop out
    // and the marker lands on the source start, 0.
    const Case cases[] = {{0.01, 10, 0.1}, {2, 1, 2}, {0, 5, 0}};
    for (const Case& k : cases) {
        TimelineState s;
        const EditClip c = clip(0, 4, k.speed);
        s.mainClips = {c};
        const auto owner = MarkerOwner::clip(c.id);
        const auto id = addAt(s, owner, k.t);
        ASSERT_EQ(id.has_value(), k.sourceTime.has_value()) << k.speed;
        if (id) {
            EXPECT_DOUBLE_EQ(s.mainClips[0].markers[0].sourceTime, *k.sourceTime) << k.speed;
        }
    }
}

TEST(Markers, RefusedAtExactlyTheTolerance) {
    MarkerHost ruler(RulerMarkerHost{});
    // Steps of 0.25 are exact in binary, so the distances to 1.25 and 0.75 equal the tolerance
    // exactly and the checks see how a tie is decided.
    ASSERT_TRUE(ruler.addMarker(1, MarkerColor::blue, 0.25));
    EXPECT_FALSE(ruler.addMarker(1.25, MarkerColor::red, 0.25));
    EXPECT_FALSE(ruler.addMarker(0.75, MarkerColor::red, 0.25));
    EXPECT_TRUE(ruler.addMarker(1.2500001, MarkerColor::red, 0.25));
    EXPECT_EQ(ruler.markers().front().color, MarkerColor::blue);
}

TEST(Markers, RulerAndOverlayHosts) {
    TimelineState s;
    EXPECT_TRUE(addAt(s, MarkerOwner::ruler(), -0.0004));
    EXPECT_TRUE(addAt(s, MarkerOwner::ruler(), 1e6));
    EXPECT_FALSE(addAt(s, MarkerOwner::ruler(), -0.001));
    EXPECT_EQ(s.rulerMarkers.size(), 2u);

    TextOverlay text;
    text.timelineStart = 5;
    text.duration = 2;
    s.textOverlays = {text};
    EXPECT_TRUE(addAt(s, MarkerOwner::text(text.id), 6));
    // Stored relative to the text's start: 6 - 5 = 1, and timelineTime adds the 5 back.
    EXPECT_EQ(s.textOverlays[0].markers[0].sourceTime, 1);
    const auto host = s.markerHost(MarkerOwner::text(text.id));
    EXPECT_EQ(host->timelineTime(1), 6);
    EXPECT_FALSE(s.markerHost(MarkerOwner::shape(platform::Uuid::random())));

    FilterClip look;
    look.duration = 0.1;  // written back through the look's own clamp
    s.filters = {look};
    EXPECT_TRUE(addAt(s, MarkerOwner::filter(look.id), 0.05));
    // Adding a marker stores the whole look, so a duration below the minimum of 0.2 changes with
    // it.
    EXPECT_EQ(s.filters[0].duration, 0.2);
}

TEST(Markers, RemoveUpdateAndLiveness) {
    TimelineState s;
    EditClip c = clip(0, 4);
    ClipMarker a, b;
    a.sourceTime = 1;
    b.sourceTime = 3;
    ClipMarker dup = a;
    dup.sourceTime = 2;  // same id as a
    c.markers = {a, b, dup};
    s.mainClips = {c};
    const MarkerRef refA{MarkerOwner::clip(c.id), a.id}, refB{MarkerOwner::clip(c.id), b.id};

    s.modifyMarkers(refB.owner, [&](auto& list) { ClipMarker::update(refB, list, [](ClipMarker& m) { m.text = "x"; }); });
    EXPECT_EQ(s.mainClips[0].markers[1].text, "x");
    EXPECT_TRUE(s.markerIsLive(refB));

    // Trimming the clip hides the marker; restoring the trim brings it back unchanged.
    s.mainClips.edit(0).sourceDuration = 2;
    EXPECT_FALSE(s.markerIsLive(refB));
    s.mainClips.edit(0).sourceDuration = 4;
    EXPECT_TRUE(s.markerIsLive(refB));

    // Both markers carrying a's id go, the one at 1 and the one at 2, so b is the single one left.
    s.modifyMarkers(refA.owner, [&](auto& list) { ClipMarker::remove(refA, list); });
    ASSERT_EQ(s.mainClips[0].markers.size(), 1u);
    EXPECT_EQ(s.mainClips[0].markers[0].id, b.id);
    EXPECT_FALSE(s.markerIsLive(refA));
    EXPECT_FALSE(s.markerIsLive({MarkerOwner::clip(platform::Uuid::random()), b.id}));
}

TEST(Markers, OwnersAtPlayhead) {
    TimelineState s;
    const EditClip main = clip(0, 10), overlay = clip(0, 5);
    s.mainClips = {main};
    EditLane lane;
    lane.clips = {overlay};
    s.overlayTracks = {lane};
    TextOverlay text;
    text.timelineStart = 2;
    text.duration = 2;
    s.textOverlays = {text};

    EditSelection sel;
    sel.clipIDs = {overlay.id};
    sel.textIDs = {text.id};
    struct Case {
        double t;
        std::vector<MarkerOwner> expected;
    };
    const Case cases[] = {
        {2, {MarkerOwner::clip(overlay.id), MarkerOwner::text(text.id)}},  // a text at its start counts
        {4, {MarkerOwner::clip(overlay.id)}},                               // ...not at its end
        {4.9995, {MarkerOwner::clip(main.id)}},  // selected clip within 1 ms of its end: main-track fallback
        {100, {}},
    };
    // Selected owners under the playhead are listed clips before texts, and the main clip counts
    // only when none of them is hit. The order within the vector is part of the check.
    for (const auto& c : cases) EXPECT_EQ(s.markerOwners(sel, c.t), c.expected) << c.t;

    sel.rulerSelected = true;
    EXPECT_EQ(s.markerOwners(sel, 3), std::vector<MarkerOwner>{MarkerOwner::ruler()});
    sel.rulerSelected = false;
    sel.markerRef = MarkerRef{MarkerOwner::ruler(), platform::Uuid::random()};
    EXPECT_EQ(s.markerOwners(sel, 3), std::vector<MarkerOwner>{MarkerOwner::ruler()});
}

TEST(Markers, OwnerEqualityAndHashing) {
    const platform::Uuid id = platform::Uuid::random();
    EXPECT_EQ(MarkerOwner::clip(id), MarkerOwner::clip(id));
    EXPECT_NE(MarkerOwner::clip(id), MarkerOwner::text(id));
    // A ruler's id takes no part in equality, so the hash must ignore it too, or equal owners
    // could land in different buckets.
    EXPECT_EQ(MarkerOwner::ruler(), (MarkerOwner{MarkerOwner::Kind::ruler, platform::Uuid::random()}));
    EXPECT_EQ(std::hash<MarkerOwner>{}(MarkerOwner::ruler()),
              std::hash<MarkerOwner>{}(MarkerOwner{MarkerOwner::Kind::ruler, id}));
}
