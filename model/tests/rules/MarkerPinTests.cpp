/*
 * Checks how markers become pins, each with a time on the timeline and an x in points from the
 * left edge of its ruler or item. Ruler markers count from zero, clip markers go through the
 * clip's source window and speed, and markers of looks, shapes and texts count from the item's
 * start. In each case a marker up to half a millisecond outside its range keeps its pin.
 */
#include "model/rules/MarkerPins.h"
#include "model/timeline/MarkerHost.h"
#include "RulesFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace tavlen;

namespace {

ClipMarker marker(double at, std::string text = {}) {
    ClipMarker m;
    m.sourceTime = at;
    m.text = std::move(text);
    return m;
}

// Keeps the order of the pins, so one comparison checks both order and position.
std::vector<double> xs(const std::vector<MarkerPin>& pins) {
    std::vector<double> out;
    for (const MarkerPin& p : pins) out.push_back(p.x);
    return out;
}

}  // namespace

TEST(MarkerPins, RulerKeepsMarkersFromHalfAMillisecondBeforeZeroInTimeOrder) {
    struct Case {
        double at;
        bool shown;
    };
    // The limit lies between -0.0005, which is kept, and -0.001. NaN fails every ordered
    // comparison and gets no pin.
    for (const Case& c : std::vector<Case>{{-0.0005, true}, {-0.0004, true}, {-0.001, false}, {0, true}, {3600, true},
                                           {std::nan(""), false}}) {
        const auto pins = MarkerPin::rulerPins({marker(c.at)}, 100);
        ASSERT_EQ(pins.size(), c.shown ? 1u : 0u) << c.at;
        if (c.shown) {
            // A pin kept from before zero is not clamped: -0.0005 s at scale 100 gives x = -0.05.
            EXPECT_DOUBLE_EQ(pins[0].x, c.at * 100);
            EXPECT_DOUBLE_EQ(pins[0].time, c.at);
        }
    }
    // Sorted by time; equal times keep their stored order (the later one draws on top).
    const ClipMarker a = marker(2, "a"), b = marker(1), c = marker(2, "c");
    const auto pins = MarkerPin::rulerPins({a, b, c}, 50);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[0].marker, b);
    EXPECT_EQ(pins[1].marker, a);
    EXPECT_EQ(pins[2].marker, c);
    EXPECT_EQ(xs(pins), (std::vector<double>{50, 100, 100}));
    EXPECT_TRUE(MarkerPin::rulerPins({}, 100).empty());
}

TEST(MarkerPins, ClipMarkersFollowTheSourceAndTheStoredSpeed) {
    struct Case {
        const char* what;
        double speed;
        double at;  // source time; the clip reads source 10 … 14 from timeline 5
        bool shown;
        double time;
    };
    // The time is 5 + (at - 10) / speed, so source 12 at speed 2 gives 5 + 2 / 2 = 6. A small
    // positive speed is used as stored: 0.02 / 0.02 = 1 s. Zero and negative speeds use the floor
    // of 0.05: 0.05 / 0.05 = 1 s.
    const std::vector<Case> cases{
        {"start", 1, 10, true, 5},
        {"end of the source window", 1, 14, true, 9},
        {"half a millisecond past the end", 1, 14.0005, true, 9.0005},
        {"a millisecond past the end", 1, 14.001, false, 0},
        {"0.4 ms before the start", 1, 9.9996, true, 4.9996},
        {"a millisecond before the start", 1, 9.999, false, 0},
        {"speed 2: two source seconds are one timeline second", 2, 12, true, 6},
        {"0.4 ms before the start at speed 2", 2, 9.9996, true, 4.9998},
        {"a stored speed below the floor divides as it is", 0.02, 10.02, true, 6},
        {"speed 0 never divides: the clip's floor", 0, 10.05, true, 6},
        {"a negative speed takes the floor too", -1, 10.05, true, 6},
    };
    for (const Case& c : cases) {
        EditClip clip = test::clip(5, 10, 4, "a", c.speed);
        clip.markers.edit() = {marker(c.at)};
        const auto pins = markerPins(clip, 100);
        ASSERT_EQ(pins.size(), c.shown ? 1u : 0u) << c.what;
        if (!c.shown) continue;
        EXPECT_NEAR(pins[0].time, c.time, 1e-9) << c.what;
        // x counts from the clip's left edge at 5 s, not from the start of the timeline.
        EXPECT_NEAR(pins[0].x, 100 * (c.time - 5), 1e-7) << c.what;
        EXPECT_TRUE(std::isfinite(pins[0].x)) << c.what;
    }
    // A trim keeps a pin on its frame of the source, and drops it once that frame is gone.
    EditClip clip = test::clip(5, 10, 4);
    // Source 11 is 1 s into the clip, hence x = 100. After the trim it is 0.5 s in: time 5.5 + 0.5
    // = 6 and x = 50. With the source starting at 11.5 it lies before the window.
    clip.markers.edit() = {marker(11)};
    EXPECT_DOUBLE_EQ(markerPins(clip, 100)[0].x, 100);
    clip.sourceStart = 10.5;
    clip.sourceDuration = 3.5;
    clip.timelineStart = 5.5;
    EXPECT_DOUBLE_EQ(markerPins(clip, 100)[0].time, 6);
    EXPECT_DOUBLE_EQ(markerPins(clip, 100)[0].x, 50);
    clip.sourceStart = 11.5;
    EXPECT_TRUE(markerPins(clip, 100).empty());
}

TEST(MarkerPins, LooksShapesAndTextsCountFromTheirStart) {
    struct Case {
        double at;
        bool shown;
    };
    // The items are 3 s long, so the range is 0...3 with the same half millisecond of slack at
    // both ends.
    const std::vector<Case> cases{{0, true}, {-0.0005, true}, {-0.001, false}, {3, true}, {3.0005, true}, {3.001, false}};
    for (const Case& c : cases) {
        FilterClip look = test::look(2, 3);
        ShapeAnnotation shape = test::shape(2, 3);
        TextOverlay text = test::text(2, 3);
        look.markers = shape.markers = text.markers = {marker(c.at)};
        // The last list reaches the text through MarkerHost and has to give the same pins as the
        // direct call.
        for (const auto& pins : {markerPins(look, 40), markerPins(shape, 40), markerPins(text, 40),
                                 markerPins(MarkerHost(text), 40)}) {
            ASSERT_EQ(pins.size(), c.shown ? 1u : 0u) << c.at;
            if (!c.shown) continue;
            EXPECT_DOUBLE_EQ(pins[0].time, 2 + c.at);
            EXPECT_NEAR(pins[0].x, 40 * c.at, 1e-9);
        }
    }
    EXPECT_EQ(xs(markerPins(MarkerHost(RulerMarkerHost{{marker(1.5)}}), 10)), (std::vector<double>{15}));
}

TEST(MarkerPins, EqualPinsHashAlike) {
    const ClipMarker m = marker(1, "note");
    const MarkerPin a{m, 10, 1}, b{m, 10, 1};
    // Only the marker's colour differs, which is enough to make the pins unequal.
    MarkerPin recoloured = a;
    recoloured.marker.color = MarkerColor::blue;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MarkerPin>{}(a), std::hash<MarkerPin>{}(b));
    EXPECT_NE(a, recoloured);
    // b is dropped as a duplicate of a, which works only because equal pins have equal hashes; the
    // recoloured pin stays as the second entry.
    std::unordered_set<MarkerPin> set{a, b, recoloured};
    EXPECT_EQ(set.size(), 2u);
}
