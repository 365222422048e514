/*
 * Checks how an EditSelection counts its items, reports emptiness, reacts to selectFilter and
 * compares for equality. Tests fill the public fields directly and use random ids, so expectations
 * rest on set sizes and copied ids. Where a whole state matters, an expected selection is built
 * beside it and compared with ==, which also catches a field left over by mistake.
 */
#include "model/timeline/EditSelection.h"

#include <gtest/gtest.h>

using platform::Uuid;
using tavlen::EditSelection;
using tavlen::MarkerOwner;
using tavlen::MarkerRef;

TEST(SelectionTests, CountsItemsButNotMarkerSeamOrRuler) {
    struct Case {
        const char* name;
        EditSelection selection;
        int itemCount;
        bool isEmpty;
    };
    EditSelection rulerOnly;
    rulerOnly.rulerSelected = true;
    EditSelection markerOnly;
    markerOnly.markerRef = MarkerRef{MarkerOwner::ruler(), Uuid::random()};
    EditSelection seamOnly;
    seamOnly.transitionSeamID = Uuid::random();
    EditSelection mixed;
    mixed.clipIDs = {Uuid::random(), Uuid::random()};
    mixed.shapeIDs = {Uuid::random()};
    mixed.filterIDs = {Uuid::random()};
    EditSelection cuesAndTexts;
    cuesAndTexts.textIDs = {Uuid::random()};
    cuesAndTexts.subtitleCueIDs = {Uuid::random(), Uuid::random()};

    // A marker or a seam makes the selection non-empty while adding no items; the ruler flag does
    // neither. The mixed case adds 2 clips, 1 shape and 1 filter to get 4.
    const Case cases[] = {
        {"empty", EditSelection{}, 0, true},
        {"ruler only", rulerOnly, 0, true},
        {"marker only", markerOnly, 0, false},
        {"seam only", seamOnly, 0, false},
        {"two clips, a shape and a look", mixed, 4, false},
        {"a text and two cues", cuesAndTexts, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.selection.itemCount(), c.itemCount);
        EXPECT_EQ(c.selection.isEmpty(), c.isEmpty);
    }
}

TEST(SelectionTests, SelectingOneLookReplacesEverything) {
    EditSelection s;
    s.clipIDs = {Uuid::random(), Uuid::random(), Uuid::random()};
    // The owner is read from clipIDs, so the clips must be set first.
    s.markerRef = MarkerRef{MarkerOwner::clip(*s.clipIDs.begin()), Uuid::random()};
    s.transitionSeamID = Uuid::random();
    s.rulerSelected = true;
    s.filterIDs = {Uuid::random()};
    Uuid look = Uuid::random();

    s.selectFilter(look);

    EditSelection expected;
    expected.filterIDs = {look};
    EXPECT_EQ(s, expected);
}

TEST(SelectionTests, ClearingLooksKeepsTheRest) {
    EditSelection s;
    s.clipIDs = {Uuid::random(), Uuid::random()};
    s.filterIDs = {Uuid::random()};
    s.rulerSelected = true;
    EditSelection expected = s;
    expected.filterIDs.clear();

    // Passing nullopt empties filterIDs alone, so even the ruler flag survives, unlike selecting
    // an id.
    s.selectFilter(std::nullopt);

    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.itemCount(), 2);
}

TEST(SelectionTests, EqualityIgnoresInsertionOrderButNotMarkerOwner) {
    Uuid a = Uuid::random(), b = Uuid::random(), m = Uuid::random(), item = Uuid::random();
    EditSelection x, y;
    x.clipIDs.insert(a);
    x.clipIDs.insert(b);
    y.clipIDs.insert(b);
    y.clipIDs.insert(a);
    EXPECT_EQ(x, y);

    // Marker id and item id match here; the owner's kind alone makes the two differ.
    x.markerRef = MarkerRef{MarkerOwner::text(item), m};
    y.markerRef = MarkerRef{MarkerOwner::shape(item), m};
    EXPECT_NE(x, y);
    y.markerRef = MarkerRef{MarkerOwner::text(item), m};
    EXPECT_EQ(x, y);

    // Equality sees the ruler flag although isEmpty ignores it.
    y.rulerSelected = true;
    EXPECT_NE(x, y);
}
