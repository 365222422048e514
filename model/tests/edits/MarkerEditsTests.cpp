/*
 * Covers adding, editing, deleting and selecting markers on clips and on the ruler. Clip markers
 * are stored in source time, so a timeline time is converted through the clip's start, source
 * start and speed before it is compared or saved. Adding returns a reference made of the owner and
 * the marker id, and the later edits use it to find the marker again. It is empty when nothing was
 * added. Selections are handled as values: the functions return a new one and leave the argument
 * as it was.
 */
#include "model/edits/MarkerEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

// Half a frame is scaled by the clip's speed, because the gap is measured in source time. At speed
// 1 a gap of 0.025 s is already enough, while at speed 2 even 0.03 s is too close and 0.05 s is
// accepted.
TEST(MarkerEdits, AMarkerWithinHalfAFrameOfAnotherIsNotAdded) {
    struct Case {
        double gap;
        double speed;
        bool added;
    } cases[] = {{0.01, 1, false}, {1.0 / 40, 1, true}, {0.03, 2, false}, {0.05, 2, true}};
    for (const Case& c : cases) {
        TimelineState s;
        EditClip clip = makeClip(0, 10, c.speed);
        ClipMarker existing;
        existing.sourceTime = 2;
        clip.markers = {existing};
        s.mainClips = {clip};
        // Timeline time whose source time lies `gap` after the existing marker.
        const double t = (2 + c.gap) / c.speed;
        const auto ref = MarkerEdits::addMarker(s, MarkerOwner::clip(clip.id), t);
        SCOPED_TRACE(std::to_string(c.gap) + " at speed " + std::to_string(c.speed));
        EXPECT_EQ(ref.has_value(), c.added);
        EXPECT_EQ(s.mainClips[0].markers.size(), c.added ? 2u : 1u);
    }
}

TEST(MarkerEdits, ANewMarkerIsRedWithoutTextAndKeepsTheListSorted) {
    TimelineState s;
    EditClip clip = makeClip(1, 10, 1, 5);
    ClipMarker late;
    late.sourceTime = 9;
    clip.markers = {late};
    s.mainClips = {clip};
    // The clip starts at 1 s with source start 5, so timeline 2 becomes 5 + 1 = 6. That is before
    // the existing marker at 9, and the new one must therefore come first in the list.
    const auto ref = MarkerEdits::addMarker(s, MarkerOwner::clip(clip.id), 2);  // source 6
    ASSERT_TRUE(ref);
    const auto& markers = s.mainClips[0].markers;
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].id, ref->markerID);
    EXPECT_DOUBLE_EQ(markers[0].sourceTime, 6);
    EXPECT_EQ(markers[0].color, MarkerColor::red);
    EXPECT_TRUE(markers[0].text.empty());
    // Outside the clip, and on a gone owner, nothing is added.
    EXPECT_FALSE(MarkerEdits::addMarker(s, MarkerOwner::clip(clip.id), 30));
    EXPECT_FALSE(MarkerEdits::addMarker(s, MarkerOwner::text(platform::Uuid::random()), 2));
}

TEST(MarkerEdits, AddingToSeveralOwnersAnswersTheLastOneAdded) {
    TimelineState s;
    const EditClip main = makeClip(0, 10), over = makeClip(0, 10);
    s.mainClips = {main};
    s.overlayTracks = {laneOf({over})};
    // The last owner does not exist and is skipped. The answer is the marker on the overlay clip,
    // the last one really added, and not an empty result.
    const auto ref = MarkerEdits::addMarkers(
        s, {MarkerOwner::clip(main.id), MarkerOwner::clip(over.id), MarkerOwner::clip(platform::Uuid::random())}, 4);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->owner, MarkerOwner::clip(over.id));
    EXPECT_EQ(s.mainClips[0].markers.size(), 1u);
    EXPECT_EQ(s.overlayTracks[0].clips[0].markers.size(), 1u);
}

TEST(MarkerEdits, TargetsAtThePlayhead) {
    TimelineState s;
    const EditClip first = makeClip(0, 5), second = makeClip(5, 5), over = makeClip(2, 6);
    s.mainClips = {first, second};
    s.overlayTracks = {laneOf({over})};
    struct Case {
        const char* what;
        EditSelection selection;
        double at;
        std::vector<MarkerOwner> owners;
    };
    // At 3 s the first main clip and the overlay both lie under the playhead. Without a selection
    // only the main clip is a target; selecting both yields both.
    EditSelection both;
    both.clipIDs = {first.id, over.id};
    EditSelection ruler = both;
    ruler.rulerSelected = true;
    // At 5.0005 s the playhead is only 0.5 ms past the cut, which counts as being on it, so
    // neither neighbour is chosen. The unselected overlay does not step in, although it covers
    // that time.
    const Case cases[] = {
        {"nothing selected", {}, 3, {MarkerOwner::clip(first.id)}},
        {"at the cut", {}, 5.0005, {}},
        {"past the end", {}, 11, {}},
        {"two selected clips", both, 3, {MarkerOwner::clip(first.id), MarkerOwner::clip(over.id)}},
        {"the ruler wins", ruler, 3, {MarkerOwner::ruler()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MarkerEdits::markerTargets(s, c.selection, c.at), c.owners);
    }
}

TEST(MarkerEdits, ColourTextAndDelete) {
    TimelineState s;
    const auto ref = MarkerEdits::addMarker(s, MarkerOwner::ruler(), 3);
    ASSERT_TRUE(ref);
    MarkerEdits::setMarkerColor(s, MarkerColor::blue, *ref);
    MarkerEdits::setMarkerText(s, "Chorus", *ref);
    EXPECT_EQ(s.rulerMarkers[0].color, MarkerColor::blue);
    EXPECT_EQ(s.rulerMarkers[0].text, "Chorus");
    const TimelineState before = s;
    // The owner is right but the marker id is unknown, so the edit must leave the whole state as
    // it was.
    MarkerEdits::setMarkerText(s, "x", MarkerRef{MarkerOwner::ruler(), platform::Uuid::random()});
    EXPECT_EQ(s, before);
    MarkerEdits::deleteMarker(s, *ref);
    EXPECT_TRUE(s.rulerMarkers.empty());
}

TEST(MarkerEdits, DeletingClearsOnlyTheSameSelectedMarker) {
    // Both references name the ruler and differ only in the marker id, so comparing owners alone
    // would clear the wrong selection.
    const MarkerRef a{MarkerOwner::ruler(), platform::Uuid::random()};
    const MarkerRef b{MarkerOwner::ruler(), platform::Uuid::random()};
    EditSelection sel;
    sel.markerRef = a;
    EXPECT_EQ(MarkerEdits::selectionAfterDeleting(sel, b), sel);
    EXPECT_FALSE(MarkerEdits::selectionAfterDeleting(sel, a).markerRef);

    EditSelection many;
    many.clipIDs = {platform::Uuid::random()};
    many.rulerSelected = true;
    // Selecting a marker replaces the previous selection instead of adding to it: the clips and
    // the ruler are no longer selected.
    const EditSelection only = MarkerEdits::selectingMarker(a, many);
    EXPECT_EQ(only.markerRef, a);
    EXPECT_TRUE(only.clipIDs.empty());
    EXPECT_FALSE(only.rulerSelected);
}
