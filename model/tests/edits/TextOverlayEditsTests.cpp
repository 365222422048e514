/*
 * Checks how text overlays are created, given rows, removed, looked up by time and changed.
 * newText and newNumberRoll only build an overlay; appendTextOverlayOnNewRow puts it into the
 * state and picks its row. Removal renumbers the rows so that they stay free of holes, and lookup
 * returns overlays in row order. modifyTextChange returns a change that takes effect only when it
 * is called on a state.
 */
#include "model/edits/TextOverlayEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::testing;

// Both kinds share all defaults in the loop and differ in length and in the number part: a plain
// text has none. The number counts from 0 to 100 in 1.5 s of its 4 s, so the final value stays
// visible for the rest.
TEST(TextOverlayEdits, NewTextAndNumberDefaults) {
    const TextOverlay text = TextOverlayEdits::newText(12.5);
    const TextOverlay number = TextOverlayEdits::newNumberRoll(12.5);
    for (const TextOverlay* t : {&text, &number}) {
        EXPECT_EQ(t->text, "");
        EXPECT_DOUBLE_EQ(t->timelineStart, 12.5);
        EXPECT_DOUBLE_EQ(t->centerX, 0.5);
        EXPECT_DOUBLE_EQ(t->centerY, 0.5);
        EXPECT_DOUBLE_EQ(t->boxWidth, 0.8);
        EXPECT_DOUBLE_EQ(t->rotationDegrees, 0);
        EXPECT_EQ(t->style, TextStyle::defaultValue());
        EXPECT_EQ(t->animation.entrance, TextAnimationKind::none);
        EXPECT_EQ(t->animation.exit, TextAnimationKind::none);
        EXPECT_DOUBLE_EQ(t->animation.entranceDuration, 0.6);
        EXPECT_DOUBLE_EQ(t->animation.exitDuration, 0.6);
        EXPECT_EQ(t->animation.emphasis, TextEmphasisKind::none);
        EXPECT_DOUBLE_EQ(t->animation.intensity, 0.6);
        EXPECT_DOUBLE_EQ(t->animation.focusStartOpacity, 0.35);
        EXPECT_FALSE(t->isHidden);
        EXPECT_TRUE(t->markers.empty());
    }
    EXPECT_DOUBLE_EQ(text.duration, 3);
    EXPECT_FALSE(text.number);
    EXPECT_DOUBLE_EQ(number.duration, 4);
    ASSERT_TRUE(number.number);
    EXPECT_DOUBLE_EQ(number.number->from, 0);
    EXPECT_DOUBLE_EQ(number.number->to, 100);
    EXPECT_EQ(number.number->fractionDigits, 0);
    EXPECT_TRUE(number.number->groupsThousands);
    EXPECT_TRUE(number.number->prefix.empty() && number.number->suffix.empty());
    EXPECT_EQ(number.number->style, NumberRollStyle::count);
    EXPECT_DOUBLE_EQ(number.number->duration, 1.5);
    EXPECT_DOUBLE_EQ(number.number->delay, 0);
    EXPECT_NE(text.id, number.id);
}

// Negative and NaN playheads become 0, so a new text never starts before the timeline or at an
// undefined time.
TEST(TextOverlayEdits, APlayheadThatIsNoTimeStartsTheTextAtZero) {
    EXPECT_DOUBLE_EQ(TextOverlayEdits::newText(-3).timelineStart, 0);
    EXPECT_DOUBLE_EQ(TextOverlayEdits::newText(std::numeric_limits<double>::quiet_NaN()).timelineStart, 0);
}

// The row comes from the state, not from the overlay passed in: rows 0 and 1 are in use, so the
// new text gets 2.
TEST(TextOverlayEdits, ANewTextGetsARowBelowEveryRowInUse) {
    TimelineState s;
    EXPECT_EQ(TextOverlayEdits::textRowCount(s), 0);
    TextOverlay a = TextOverlayEdits::newText(0), b = TextOverlayEdits::newText(0);
    a.row = 0;
    b.row = 1;
    s.textOverlays = {a, b};
    TextOverlayEdits::appendTextOverlayOnNewRow(s, TextOverlayEdits::newText(12.5));
    ASSERT_EQ(s.textOverlays.size(), 3u);
    EXPECT_EQ(s.textOverlays[2].row, 2);
}

// Rows 0, 2 and 2 are left after the removal and become 0, 1 and 1: the hole closes, and overlays
// that shared a row still share one.
TEST(TextOverlayEdits, RemovingRenumbersTheRowsStillInUse) {
    TimelineState s;
    for (int row : {0, 1, 2, 2}) {
        TextOverlay t = TextOverlayEdits::newText(0);
        t.row = row;
        s.textOverlays.push_back(t);
    }
    TextOverlayEdits::removeTextOverlay(s, s.textOverlays[1].id);
    ASSERT_EQ(s.textOverlays.size(), 3u);
    EXPECT_EQ(s.textOverlays[0].row, 0);
    EXPECT_EQ(s.textOverlays[1].row, 1);
    EXPECT_EQ(s.textOverlays[2].row, 1);
    // Renumbering happens even when the id is unknown. Rows 5, 1 and 1 become 1, 0 and 0, because
    // the order follows the row numbers, not the positions in the list.
    s.textOverlays[0].row = 5;
    TextOverlayEdits::removeTextOverlay(s, platform::Uuid::random());
    EXPECT_EQ(s.textOverlays[0].row, 1);
    EXPECT_EQ(s.textOverlays[1].row, 0);
}

// The result is sorted by row, lowest number first, and hidden overlays are skipped. An overlay
// shows from its start up to but not including its end: 2 + 3 = 5, so 4.99 finds it and 5 doesn't.
TEST(TextOverlayEdits, OverlaysShownAtATime) {
    TimelineState s;
    TextOverlay low = TextOverlayEdits::newText(2), high = TextOverlayEdits::newText(2),
                hidden = TextOverlayEdits::newText(2);
    low.row = 3;
    high.row = 1;
    hidden.row = 0;
    hidden.isHidden = true;
    s.textOverlays = {low, high, hidden};
    struct Case {
        double t;
        std::vector<platform::Uuid> shown;
    } cases[] = {{2, {high.id, low.id}}, {4.99, {high.id, low.id}}, {5, {}}, {1.99, {}}};
    for (const Case& c : cases) {
        std::vector<platform::Uuid> ids;
        for (const TextOverlay& t : TextOverlayEdits::textOverlaysAt(s, c.t)) ids.push_back(t.id);
        SCOPED_TRACE(c.t);
        EXPECT_EQ(ids, c.shown);
    }
}

// The edit sets centerX to 7, and normalising afterwards brings it back to 1, so callers needn't
// limit values themselves. For an unknown id the state stays equal to the copy taken before.
TEST(TextOverlayEdits, AChangeFindsItsOverlayAndNormalisesIt) {
    TimelineState s;
    s.textOverlays = {TextOverlayEdits::newText(0)};
    TextOverlayEdits::modifyTextChange(s.textOverlays[0].id, [](TextOverlay& t) { t.centerX = 7; })(s);
    EXPECT_DOUBLE_EQ(s.textOverlays[0].centerX, 1);
    const TimelineState before = s;
    TextOverlayEdits::modifyTextChange(platform::Uuid::random(), [](TextOverlay& t) { t.text = "x"; })(s);
    EXPECT_EQ(s, before);
}
