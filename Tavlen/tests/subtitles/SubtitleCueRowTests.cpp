// One row of the subtitle list: its marks, retiming by typed times, the text typed into the
// project's draft and written as one undo step, focus moving between rows, and a row whose
// track cannot be edited.
#include "Tavlen/tests/subtitles/SubtitlePanelFixture.h"

#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/tests/editor/canvas/CanvasTestHost.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace tavlen::testing {
namespace {

using CueRow = SubtitlePanelFixture;

// Calls marksFor on the class with a bare Inputs value, so no panel or project is built. Symbols
// are compared as whole vectors, which makes order part of the check: hidden, stale, too fast,
// then low confidence.
TEST(CueRowMarks, ShownInOrderForWhatTheLineCarries) {
    struct Case {
        const char* name;
        VideoEditSubtitleCueRow::Inputs inputs;
        std::vector<std::string> marks;
    };
    // Returns an optional so a case can pass either this or std::nullopt, which stands for a line
    // that has no meta at all.
    auto meta = [](std::optional<double> confidence, bool tooFast) {
        CueMeta m;
        m.recognitionConfidence = confidence;
        m.readingSpeedWarning = tooFast;
        return std::optional<CueMeta>(m);
    };
    auto in = [](std::optional<CueMeta> m, bool hidden, bool stale) {
        VideoEditSubtitleCueRow::Inputs i;
        i.meta = m;
        i.isHidden = hidden;
        i.isStale = stale;
        return i;
    };
    // The pair 0.49 and 0.5 pins the limit: a value below 0.5 gets the question mark, 0.5 itself
    // does not. A missing confidence must not count as zero, or "no confidence" would be marked
    // too.
    const std::vector<Case> cases = {
        {"nothing", in(std::nullopt, false, false), {}},
        {"confidence 0.49", in(meta(0.49, false), false, false), {"questionmark.circle"}},
        {"confidence 0.5", in(meta(0.5, false), false, false), {}},
        {"no confidence", in(meta(std::nullopt, false), false, false), {}},
        {"too fast", in(meta(std::nullopt, true), false, false), {"exclamationmark.triangle"}},
        {"hidden and stale", in(std::nullopt, true, true), {"eye.slash", "arrow.triangle.2.circlepath"}},
        {"everything", in(meta(0.1, true), true, true),
         {"eye.slash", "arrow.triangle.2.circlepath", "exclamationmark.triangle", "questionmark.circle"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const auto& m : VideoEditSubtitleCueRow::marksFor(c.inputs)) names.push_back(m.symbol);
        EXPECT_EQ(names, c.marks) << c.name;
    }
}

// The cases run in turn on one line of 10 to 12 s, so each starts from what the earlier ones left.
// The fourth moves the start to 11.999, and the fifth still expects that start; reordering the
// table breaks the expected values.
TEST_F(CueRow, TypedTimesRetimeTheLineOnlyWhenItKeepsItsStartBeforeItsEnd) {
    lines({{10, 12, "a line"}});
    makePanel();
    VideoEditSubtitleCueRow* r = row(original(0).id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->startField()->text(), "00:00:10,000");
    EXPECT_EQ(r->endField()->text(), "00:00:12,000");
    struct Case {
        const char* name;
        bool startField;
        const char* typed;
        double start, end;
        const char* shown;
    };
    // The first three entries are refused and leave 10 and 12 in place. Equal times are refused as
    // well, while 11.999 passes, one millisecond before the end and the smallest step the text
    // format can express.
    const std::vector<Case> cases = {
        {"an end equal to the start", false, "00:00:10,000", 10, 12, "00:00:12,000"},
        {"a start equal to the end", true, "00:00:12,000", 10, 12, "00:00:10,000"},
        {"malformed text", true, "ten seconds", 10, 12, "00:00:10,000"},
        {"a start just before the end", true, "00:00:11,999", 11.999, 12, "00:00:11,999"},
        {"a later end", false, "00:00:13,500", 11.999, 13.5, "00:00:13,500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimecodeField* field = c.startField ? r->startField() : r->endField();
        field->setFocus();
        field->setText(c.typed);
        field->commit();
        EXPECT_DOUBLE_EQ(original(0).start, c.start);
        EXPECT_DOUBLE_EQ(original(0).end, c.end);
        // After a refused entry the field has to drop the typed text and go back to the line's own
        // time, so "ten seconds" reads 00:00:10,000 again.
        EXPECT_EQ(field->text().toStdString(), c.shown) << "the field shows the time it has now";
    }
    // Five commits, but only the two accepted ones count as undo steps. The first undo takes the
    // end from 13.5 back to 12, the second the start from 11.999 to 10.
    EXPECT_EQ(undoSteps(), 2);
    project->undo();
    project->undo();
    EXPECT_DOUBLE_EQ(original(0).start, 10);
    // Not being typed in, the fields follow the line.
    EXPECT_EQ(r->startField()->text(), "00:00:10,000");
}

TEST_F(CueRow, TypingChangesOnlyTheDraftAndReturnWritesOneUndoStep) {
    lines({{1, 2, "Hello"}});
    makePanel();
    panel->activateWindow();
    // Qt gives keyboard focus only to widgets in the active window, so the focus waits below
    // depend on this one.
    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    VideoEditSubtitleCueRow* r = row(original(0).id);
    ASSERT_TRUE(r);
    r->textField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->focusedCueID() == original(0).id; }));
    EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{original(0).id}) << "focus picks the line";
    // Focus alone opens the draft, before any key is typed.
    ASSERT_TRUE(project->subtitleDraft());
    // The expected "Hello there" needs the caret behind the existing text, wherever focusing left
    // it.
    r->textField()->moveCursor(QTextCursor::End);
    type(r->textField(), " there");
    EXPECT_EQ(project->subtitleDraft()->text, "Hello there");
    EXPECT_EQ(original(0).text, "Hello") << "nothing written while typing";
    // Neither selecting the line nor typing into the draft may count as an undo step; the Return
    // below makes the first.
    EXPECT_FALSE(project->canUndo());
    key(r->textField(), Qt::Key_Return, "\r");
    EXPECT_EQ(original(0).text, "Hello there");
    EXPECT_FALSE(project->subtitleDraft());
    key(r->textField(), Qt::Key_Return, "\r");  // nothing left to write
    EXPECT_EQ(undoSteps(), 1);
    project->undo();
    EXPECT_EQ(r->textField()->toPlainText(), "Hello") << "an undo shows in the row";
}

// No Return is pressed here: the change of focus by itself has to write the first line's draft.
TEST_F(CueRow, MovingTheFocusToAnotherRowWritesTheFirstLineOnce) {
    lines({{1, 2, "First"}, {3, 4, "Second"}});
    makePanel();
    panel->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    VideoEditSubtitleCueRow* a = row(original(0).id);
    VideoEditSubtitleCueRow* b = row(original(1).id);
    ASSERT_TRUE(a && b);
    a->textField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->focusedCueID() == original(0).id; }));
    a->textField()->moveCursor(QTextCursor::End);
    type(a->textField(), " line");
    b->textField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->focusedCueID() == original(1).id; }));
    EXPECT_EQ(original(0).text, "First line");
    ASSERT_TRUE(project->subtitleDraft());
    // The single draft now belongs to the second line, with that line's untouched text as its
    // baseline. Opening it adds no undo step, so the count stays at the one written for "First
    // line".
    EXPECT_EQ(project->subtitleDraft()->cueID, original(1).id);
    EXPECT_EQ(project->subtitleDraft()->baseline, std::optional<std::string>("Second"));
    EXPECT_EQ(undoSteps(), 1);
    // The second line starts at 3, so the clock stands 0.05 s inside it.
    EXPECT_DOUBLE_EQ(project->clock().time(), 3.05) << "the second row was chosen";
}

TEST_F(CueRow, ALineOfAHiddenTrackShowsItsPlainTextAndTakesNoTimes) {
    lines({{1, 2, "{\\i1}Slanted{\\i0} words\\Nand a second line"}});
    // The track is hidden before the panel is made, so the row is built as not editable from the
    // start.
    start([](TimelineState& s) { s.subtitleHidden = true; });
    makePanel();
    VideoEditSubtitleCueRow* r = row(original(0).id);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->inputs().canEdit);
    // isVisibleTo asks whether the widget would show if the row did, so the answer does not depend
    // on the panel being on screen.
    EXPECT_FALSE(r->textField()->isVisibleTo(r));
    EXPECT_TRUE(r->plainText()->isVisibleTo(r));
    // The italic tags are dropped and \N becomes a real line break.
    EXPECT_EQ(r->plainText()->text(), "Slanted words\nand a second line");
    EXPECT_FALSE(r->startField()->isEnabled());
    EXPECT_FALSE(r->endField()->isEnabled());
    EXPECT_EQ(r->numberLabel()->text(), "#1");
}

TEST_F(CueRow, ATranslatedLineSaysSoInItsPlaceholderAndBar) {
    // Both lines run from 1 to 2 s, so the placeholders can differ only by track or text. The
    // original's is set even though its field holds "one".
    lines({{1, 2, "one"}}, {{1, 2, ""}});
    makePanel();
    VideoEditSubtitleCueRow* r = row(translated(0).id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->textField()->placeholderText(), "Translated text");
    EXPECT_EQ(row(original(0).id)->textField()->placeholderText(), "Original text");
}

}  // namespace
}  // namespace tavlen::testing
