// Typing a subtitle line on the preview: the project's draft of the line, the line editor that
// the subtitle layer opens beside a double-clicked line, and where the editor goes.
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "model/rules/TimelineCues.h"
#include "Tavlen/tests/editor/canvas/SubtitleLayerFixture.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QApplication>
#include <QImage>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

#include <gtest/gtest.h>

namespace tavlen::testing {
namespace {

class SubtitleLineEditing : public SubtitleLayerFixture {
protected:
    void SetUp() override {
        SubtitleLayerFixture::SetUp();
        ASSERT_TRUE(showActive());
        twoLines(1.25);
    }
    std::string text(const platform::Uuid& id) {
        const SubtitleCue* cue = TimelineCues::subtitleCue(project->state(), id);
        return cue ? cue->text : std::string("<gone>");
    }
    // Double-clicks the first line shown at 1.5 s and returns the editor that opens.
    SubtitleInlineEditor* open() {
        clock->seek(1.5);
        host->repaint();
        const auto areas = layer->lineAreas(box());
        EXPECT_FALSE(areas.empty());
        if (areas.empty()) return nullptr;
        doubleClick(host.get(), host->at(areas[0].second.center()));
        settle();
        return layer->inlineEditor();
    }
};

TEST_F(SubtitleLineEditing, TypingChangesOnlyTheDraftAndReturnWritesOneUndoStep) {
    SubtitleInlineEditor* editor = open();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->cueID(), first);
    EXPECT_TRUE(editor->field()->hasFocus()) << "the caret is in the field without a click";
    EXPECT_EQ(editor->field()->toPlainText(), "First line");
    EXPECT_EQ(editor->field()->placeholderText(), "Original text");
    EXPECT_EQ(editor->startLabel()->text(), "00:00:01,250");
    EXPECT_EQ(editor->doneButton()->text(), "Done");

    type(editor->field(), " typed");
    EXPECT_EQ(text(first), "First line") << "keystrokes stay in the draft";
    ASSERT_TRUE(project->subtitleDraft());
    EXPECT_EQ(project->subtitleDraft()->text, "First line typed");
    EXPECT_EQ(undoSteps(), 0);

    key(editor->field(), Qt::Key_Return, "\r");
    settle();
    EXPECT_FALSE(editing);
    EXPECT_FALSE(layer->inlineEditor());
    EXPECT_FALSE(project->subtitleDraft());
    EXPECT_EQ(text(first), "First line typed");
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
    project->undo();
    EXPECT_EQ(text(first), "First line");
}

TEST_F(SubtitleLineEditing, DoneWithoutTypingRecordsNothing) {
    SubtitleInlineEditor* editor = open();
    ASSERT_TRUE(editor);
    editor->doneButton()->click();
    settle();
    EXPECT_FALSE(editing);
    EXPECT_FALSE(layer->inlineEditor());
    EXPECT_EQ(undoSteps(), 0);

    // Typed back to the line's own text: nothing either.
    editor = open();
    ASSERT_TRUE(editor);
    type(editor->field(), "x");
    key(editor->field(), Qt::Key_Backspace);
    editor->doneButton()->click();
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(SubtitleLineEditing, LosingTheFocusCommitsAndStaysOpen) {
    QLineEdit elsewhere(host.get());
    elsewhere.show();
    SubtitleInlineEditor* editor = open();
    ASSERT_TRUE(editor);
    type(editor->field(), "!");
    elsewhere.setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(text(first), "First line!");
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(layer->inlineEditor(), editor) << "the editor stays open";
    EXPECT_EQ(editing, first);

    // Back in the field, a fresh draft from the line as it is now.
    editor->field()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(project->subtitleDraft());
    EXPECT_EQ(project->subtitleDraft()->baseline, "First line!");
    type(editor->field(), "?");
    clock->seek(2.5);  // the line leaves the screen: the editor goes and writes the text
    settle();
    EXPECT_FALSE(layer->inlineEditor());
    EXPECT_EQ(text(first), "First line!?");
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(SubtitleLineEditing, ALineChangedOrDeletedMeanwhileKeepsTheOtherEdit) {
    struct Case {
        const char* name;
        std::function<void(SubtitleDocumentModel&, SubtitleCompanion&)> meanwhile;
        std::string expected;
    };
    const platform::Uuid id = first;
    const Case cases[] = {
        {"deleted", [id](SubtitleDocumentModel& d, SubtitleCompanion& c) { SubtitleTrackEditing::removeCues({id}, d, c); },
         "<gone>"},
        {"retyped", [id](SubtitleDocumentModel& d, SubtitleCompanion& c) { SubtitleTrackEditing::setText(id, "Other", d, c); },
         "Other"},
    };
    for (const Case& c : cases) {
        project->beginSubtitleDraft(first);
        project->subtitleTextBinding(first).set("Typed");
        project->editSubtitles(c.meanwhile);
        EXPECT_FALSE(project->commitSubtitleDraft()) << c.name;
        EXPECT_FALSE(project->subtitleDraft()) << c.name;
        EXPECT_EQ(text(first), c.expected) << c.name;
        EXPECT_EQ(undoSteps(), 1) << c.name << ": only the other edit";
        project->undo();
        project->removeAllUndoActions();
    }
}

TEST_F(SubtitleLineEditing, BeginningAnotherLineWritesThePendingOne) {
    auto binding = project->subtitleTextBinding(first);
    binding.set("Changed");
    EXPECT_EQ(binding.get(), "Changed");
    EXPECT_EQ(text(first), "First line");
    project->beginSubtitleDraft(first);
    EXPECT_EQ(project->subtitleDraft()->text, "Changed") << "the running draft stays";
    project->beginSubtitleDraft(second);
    EXPECT_EQ(text(first), "Changed");
    ASSERT_TRUE(project->subtitleDraft());
    EXPECT_EQ(project->subtitleDraft()->cueID, second);
    EXPECT_EQ(project->subtitleDraft()->baseline, "Second");
    EXPECT_EQ(undoSteps(), 1);
}

// The contrast ratio of two opaque colours, as the web's accessibility guidelines define it.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// How the field's text stands out as drawn: its darkest pixel against its lightest, the caret
// left out.
double textContrast(const SubtitleInlineEditor& editor) {
    QPlainTextEdit* field = editor.field();
    const int caret = field->cursorWidth();
    field->setCursorWidth(0);
    const QImage image = field->viewport()->grab().toImage();
    field->setCursorWidth(caret);
    QColor darkest = Qt::white, lightest = Qt::black;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness()) darkest = c;
            if (c.lightness() > lightest.lightness()) lightest = c;
        }
    return contrast(darkest, lightest);
}

TEST_F(SubtitleLineEditing, ATranslationLineAndALineDeletedWhileOpen) {
    start([&](TimelineState& s) {
        SubtitleCompanion companion;
        companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1.25, 2, "Erste Zeile")});
        s.subtitleCompanion = companion;
    });
    const platform::Uuid translated = project->state().subtitleCompanion->translation->cues[0].id;
    double translationContrast = 0;
    {
        SubtitleInlineEditor editor(*project, translated, {}, host.get());
        editor.appear();
        EXPECT_EQ(editor.field()->placeholderText(), "Translated text");
        EXPECT_EQ(editor.field()->toPlainText(), "Erste Zeile");
        translationContrast = textContrast(editor);
    }
    SubtitleInlineEditor editor(*project, first, {}, host.get());
    editor.appear();
    // A translation's text is lighter than an original's, and still reads as text: at least
    // 4.5 : 1 against the field.
    EXPECT_GT(textContrast(editor), translationContrast);
    EXPECT_GE(translationContrast, 4.5);
    type(editor.field(), "!");
    project->editSubtitles([&](SubtitleDocumentModel& d, SubtitleCompanion& c) {
        SubtitleTrackEditing::removeCues({first}, d, c);
    });
    EXPECT_EQ(editor.startLabel()->text(), "00:00:00,000");
    EXPECT_EQ(editor.field()->toPlainText(), "First line!") << "the typed text stays in view";
    key(editor.field(), Qt::Key_Return, "\r");
    EXPECT_EQ(undoSteps(), 1) << "only the deletion";
}

TEST_F(SubtitleLineEditing, AClickOnThePanelStaysInThePanel) {
    start([&](TimelineState& s) { s.mainClips = std::vector<EditClip>{clipAt(0, 10)}; });
    SubtitleInlineEditor* editor = open();
    ASSERT_TRUE(editor);
    // Its padding and the row beside "Done": the picture beneath must not take the click, and
    // the caret stays in the field, so typing goes on.
    type(editor->field(), "a");
    for (const QPoint p : {QPoint(3, 3), QPoint(editor->width() / 2, editor->height() - 4)}) {
        clickAt(editor, QPointF(p));
        EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{first}) << p.x() << ", " << p.y();
        EXPECT_TRUE(project->selection().clipIDs.empty());
        EXPECT_TRUE(editor->field()->hasFocus()) << p.x() << ", " << p.y();
    }
    settle();
    EXPECT_EQ(layer->inlineEditor(), editor);
    type(editor->field(), "b");
    EXPECT_EQ(project->subtitleDraft()->text, "First lineab");
    EXPECT_EQ(undoSteps(), 0) << "the draft is still being typed";
}

// The panel is drawn in the window's ground of the theme in force, and its start time in that
// theme's faint ink: a dark panel with white time over a light theme was another look.
TEST_F(SubtitleLineEditing, ThePanelTakesTheGroundAndInkOfTheThemeInForce) {
    const AppTheme before = AppThemeStore::shared().theme();
    const QPalette hostPalette = host->palette();
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        AppThemeStore::shared().setThemeValue(theme);
        host->setPalette(AppThemes::palette(theme, QApplication::palette()));
        SubtitleInlineEditor* editor = open();
        ASSERT_TRUE(editor);
        const QColor ground = host->palette().color(QPalette::Window);
        const QImage shot = editor->grab().toImage();
        // Inside the padding, clear of the field, the button and the rounded corners.
        const QColor seen = shot.pixelColor(shot.width() / 2, 4);
        EXPECT_LE(std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green()) +
                      std::abs(seen.blue() - ground.blue()),
                  24)
            << seen.name().toStdString() << " on " << ground.name().toStdString();
        const QColor time = editor->startLabel()->palette().color(QPalette::WindowText);
        EXPECT_GE(AppThemes::contrastRatio(AppThemes::composite(time, ground), ground), AppThemes::kTextContrast)
            << time.name(QColor::HexArgb).toStdString();
        editor->doneButton()->click();
        settle();
    }
    host->setPalette(hostPalette);
    AppThemeStore::shared().setThemeValue(before);
}

TEST_F(SubtitleLineEditing, TheEditorSitsUnderTheLineElseAboveElsePinned) {
    const QSizeF box(1000, 500), size(300, 96);
    struct Case {
        QRectF line;
        QPointF at;
    };
    const Case cases[] = {
        {QRectF(400, 100, 200, 40), QPointF(350, 154)},   // under the line, centred on it
        {QRectF(400, 400, 200, 40), QPointF(350, 290)},   // no room under: above
        {QRectF(400, 10, 200, 450), QPointF(350, 396)},   // neither: pinned near the bottom
        {QRectF(-100, 100, 150, 40), QPointF(8, 154)},    // kept 8 inside the box
        {QRectF(900, 100, 200, 40), QPointF(692, 154)},
    };
    for (const Case& c : cases) EXPECT_EQ(SubtitlePreviewEditLayer::editorPlacement(c.line, size, box), c.at) << c.line.x();
    EXPECT_DOUBLE_EQ(SubtitlePreviewEditLayer::editorWidth(QRectF(0, 0, 100, 10), box), 220);
    EXPECT_DOUBLE_EQ(SubtitlePreviewEditLayer::editorWidth(QRectF(0, 0, 500, 10), box), 500);
    EXPECT_DOUBLE_EQ(SubtitlePreviewEditLayer::editorWidth(QRectF(0, 0, 500, 10), QSizeF(60, 40)), 80);
}

}  // namespace
}  // namespace tavlen::testing
