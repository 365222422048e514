/*
 * Checks the functions that read a selection and build new ones from it. They take the timeline
 * state or an EditSelection and return their result, so a test chains calls by passing one result
 * to the next. Most tests run on a fixture holding an item or more of each selectable kind; the
 * row clicks need only ids. A recurring rule is that a non-empty choice replaces the whole
 * selection, while an empty one leaves the other kinds alone.
 */
#include "model/edits/SelectionEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// One clip on the main track, one in an overlay lane, a shape, three texts, a look and two cues,
// one of them only in the translation. The members keep the ids of what is stored in the state, so
// tests name items through them.
struct SelectionFixture : ::testing::Test {
    TimelineState state;
    EditClip clip = makeClip(0, 5), laneClip = makeClip(1, 2);
    ShapeAnnotation shape;
    TextOverlay text, text2, text3;
    FilterClip look;
    SubtitleCue cue, translated;

    // The lists copy the members, so times must be set before an item is put into the state; a
    // later change to a member would not reach the timeline.
    void SetUp() override {
        state.mainClips = {clip};
        state.overlayTracks = {laneOf({laneClip})};
        shape.timelineStart = 1;
        shape.duration = 2;
        text.timelineStart = 3;
        text.duration = 1;
        state.shapes = {shape};
        state.textOverlays = {text, text2, text3};
        look.timelineStart = 4;
        look.duration = 3;
        state.filters = {look};
        cue.start = 1;
        cue.end = 2;
        translated.start = 1;
        translated.end = 2.5;
        state.subtitle = SubtitleDocumentModel{};
        state.subtitle.edit().cues = {cue};
        // The translated cue lives in the companion's document, apart from the main subtitle, so
        // it shows whether a function searches both.
        state.subtitleCompanion = SubtitleCompanion{};
        state.subtitleCompanion->translation = SubtitleDocumentModel{};
        state.subtitleCompanion->translation->cues = {translated};
    }
};

}  // namespace

// The three lookups return an item only if it is the whole selection. A clip together with a shape
// gives neither of them, a marker or seam alone gives nothing, and an id that is not in the
// timeline gives nothing instead of failing.
TEST_F(SelectionFixture, TheSingleSelectedItemNeedsExactlyOneItem) {
    struct Case {
        const char* what;
        EditSelection sel;
        bool clip, shape, text;
    };
    EditSelection oneClip, clipAndShape, marker, seam, ghostText, oneText;
    // Uses the overlay clip, so the lookup must search beyond the main track.
    oneClip.clipIDs = {laneClip.id};
    clipAndShape.clipIDs = {clip.id};
    clipAndShape.shapeIDs = {shape.id};
    marker.markerRef = MarkerRef{MarkerOwner::ruler(), platform::Uuid::random()};
    seam.transitionSeamID = clip.id;
    ghostText.textIDs = {platform::Uuid::random()};
    oneText.textIDs = {text.id};
    const Case cases[] = {
        {"one lane clip", oneClip, true, false, false},   {"clip and shape", clipAndShape, false, false, false},
        {"only a marker", marker, false, false, false},   {"only a seam", seam, false, false, false},
        {"unknown text", ghostText, false, false, false}, {"one text", oneText, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SelectionEdits::selectedClip(state, c.sel).has_value(), c.clip);
        EXPECT_EQ(SelectionEdits::selectedShape(state, c.sel).has_value(), c.shape);
        EXPECT_EQ(SelectionEdits::selectedTextOverlay(state, c.sel).has_value(), c.text);
    }
    EXPECT_EQ(SelectionEdits::selectedClip(state, oneClip)->id, laneClip.id);
}

// Cues from the translation are taken along with those of the main subtitle. Markers, seams and
// the ruler stay out, and an empty timeline gives a selection equal to a default one.
TEST_F(SelectionFixture, SelectAllTakesEveryItemAndNothingElse) {
    const EditSelection all = SelectionEdits::selectAll(state);
    EXPECT_EQ(all.clipIDs, (std::set<platform::Uuid>{clip.id, laneClip.id}));
    EXPECT_EQ(all.shapeIDs.size(), 1u);
    EXPECT_EQ(all.textIDs.size(), 3u);
    EXPECT_EQ(all.subtitleCueIDs, (std::set<platform::Uuid>{cue.id, translated.id}));
    EXPECT_EQ(all.filterIDs.size(), 1u);
    EXPECT_FALSE(all.markerRef || all.transitionSeamID || all.rulerSelected);
    EXPECT_EQ(SelectionEdits::selectAll(TimelineState{}), EditSelection{});
}

TEST_F(SelectionFixture, ChoosingOneKindReplacesTheRest) {
    EditSelection sel;
    sel.clipIDs = {clip.id};
    sel.rulerSelected = true;
    sel.transitionSeamID = clip.id;
    const EditSelection texts = SelectionEdits::selecting(sel, SelectionKind::text, {text.id});
    EXPECT_EQ(texts.textIDs, (std::set<platform::Uuid>{text.id}));
    EXPECT_TRUE(texts.clipIDs.empty());
    EXPECT_FALSE(texts.rulerSelected || texts.transitionSeamID);
    // Choosing no clips empties only the clip ids: the ruler and the seam stay selected, whereas
    // the non-empty choice above cleared them.
    const EditSelection none = SelectionEdits::selecting(sel, SelectionKind::clip, {});
    EXPECT_TRUE(none.clipIDs.empty());
    EXPECT_TRUE(none.rulerSelected);
    EXPECT_EQ(none.transitionSeamID, clip.id);
}

// The last argument tells a plain click from an extending one. A plain click selects the row
// alone; an extending click adds the row, or removes it when all its ids are already selected.
TEST(SelectionRows, HeaderClicksSelectToggleAndAdd) {
    const platform::Uuid a = platform::Uuid::random(), b = platform::Uuid::random(), c = platform::Uuid::random(),
                         other = platform::Uuid::random(), d = platform::Uuid::random();
    const std::set<platform::Uuid> row{a, b, c};
    EditSelection sel;
    sel.clipIDs = {other};
    sel.shapeIDs = {d};
    EditSelection clicked = SelectionEdits::selectingRow(sel, SelectionKind::clip, row, false);
    EXPECT_EQ(clicked.clipIDs, row);
    EXPECT_TRUE(clicked.shapeIDs.empty());

    // None of a, b and c is selected yet, so they join the other clip. The same click on the
    // result finds the full row selected and takes it out again, leaving only the other clip.
    EditSelection extended = SelectionEdits::selectingRow(sel, SelectionKind::clip, row, true);
    EXPECT_EQ(extended.clipIDs, (std::set<platform::Uuid>{a, b, c, other}));
    EditSelection toggled = SelectionEdits::selectingRow(extended, SelectionKind::clip, row, true);
    EXPECT_EQ(toggled.clipIDs, (std::set<platform::Uuid>{other}));
    // Toggling out the last ids clears only that kind.
    EditSelection mixed;
    mixed.clipIDs = row;
    mixed.rulerSelected = true;
    EditSelection emptied = SelectionEdits::selectingRow(mixed, SelectionKind::clip, row, true);
    EXPECT_TRUE(emptied.clipIDs.empty());
    EXPECT_TRUE(emptied.rulerSelected);
    // A plain click on an empty row changes nothing, not even the clip ids, unlike selecting()
    // with an empty set.
    EXPECT_EQ(SelectionEdits::selectingRow(sel, SelectionKind::clip, {}, false), sel);
}

// Companions are the selected items that travel with a drag, grouped by kind, each with its start
// and end time. If the dragged item is neither selected nor among the moving clips, the result is
// empty and the drag moves nothing else.
TEST_F(SelectionFixture, DragCompanionsComeOnlyWhenTheDraggedItemIsSelected) {
    EditSelection sel;
    sel.textIDs = {text.id, text2.id, text3.id};
    sel.shapeIDs = {shape.id};
    sel.subtitleCueIDs = {translated.id};
    sel.filterIDs = {look.id};
    const ShapeAnnotation loose;
    EXPECT_TRUE(SelectionEdits::selectedCompanions(state, sel, loose.id, {}).empty());

    const DragCompanions all = SelectionEdits::selectedCompanions(state, sel, text.id, {});
    EXPECT_EQ(all.texts.size(), 3u);
    // The third value is an end, not a length: the text starts at 3 and lasts 1, giving 4; the
    // look starts at 4 and lasts 3, giving 7. Cues store their end already.
    EXPECT_EQ(all.texts[0], (DragCompanions::Item{text.id, 3, 4}));
    EXPECT_EQ(all.shapes, (std::vector<DragCompanions::Item>{{shape.id, 1, 3}}));
    EXPECT_EQ(all.cues, (std::vector<DragCompanions::Item>{{translated.id, 1, 2.5}}));
    EXPECT_EQ(all.filters, (std::vector<DragCompanions::Item>{{look.id, 4, 7}}));
    // Three texts, one shape, one cue and one look make six; the dragged text itself is among
    // them.
    EXPECT_EQ(all.ids.size(), 6u);

    // A dragged clip among the moving clips brings the selection along too.
    EXPECT_EQ(SelectionEdits::selectedCompanions(state, sel, clip.id, {clip.id}), all);
    // The clip is not in the selection, so without the list of moving clips nothing links the drag
    // to the selected items.
    EXPECT_TRUE(SelectionEdits::selectedCompanions(state, sel, clip.id, {}).empty());
}

// An unknown id gives false, just like a clip that sits in an overlay lane.
TEST_F(SelectionFixture, OnlyMainTrackClipsAreMainTrackClips) {
    EXPECT_TRUE(SelectionEdits::isMainTrackClip(state, clip.id));
    EXPECT_FALSE(SelectionEdits::isMainTrackClip(state, laneClip.id));
    EXPECT_FALSE(SelectionEdits::isMainTrackClip(state, platform::Uuid::random()));
}
