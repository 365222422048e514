// The shape, cover, look and text sections on a real project: each control driven once through
// the events a user makes, the state checked after the edit and after undo, one undo step per
// commit or gesture.
#include "Tavlen/tests/editor/inspector/ColumnOverflow.h"
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/tests/editor/inspector/ScrubDriver.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/CoverShapeSection.h"
#include "Tavlen/editor/inspector/DrawnShapeSection.h"
#include "Tavlen/editor/inspector/InspectorColorWell.h"
#include "Tavlen/editor/inspector/ItemRules.h"
#include "Tavlen/editor/inspector/LookSection.h"
#include "Tavlen/editor/inspector/NumberRollSection.h"
#include "Tavlen/editor/inspector/ShapeAnimationControls.h"
#include "Tavlen/editor/inspector/TextAnimationSection.h"
#include "Tavlen/editor/inspector/TextOverlaySection.h"
#include "Tavlen/editor/inspector/TextStyleSection.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/InspectorDurationField.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "Tavlen/editor/shell/EditorKeyHandling.h"
#include "model/edits/TextOverlayEdits.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/editor/widgets/TextFontPicker.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>
#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Puts three shapes, two looks, a text and a rolling number into a real project and shows the
// inspector over it. A test selects an item, drives the widgets of the section that appears, and
// reads the result back from the project by id. The members keep the items as they were created,
// so they serve both as ids to select and as the values to expect after undo.
class ItemInspector : public ::testing::Test {
protected:
    // The order matters: widgets need the application first, the items go in before the history is
    // cleared, and the view is built on the finished project.
    void SetUp() override {
        ensureApplication();
        project = projectWithoutPreview();
        rectangle.kind = ShapeKind::rectangle;
        rectangle.isFilled = true;
        // The circle starts at 1 s and lasts 1 s. That is short enough for two animation lengths
        // of 0.6 s to overrun it, which the warning test relies on.
        circle = ShapeAnnotation(platform::Uuid::random(), ShapeKind::circle, 1, 1, SubtitleColor::yellow, 6, 0.5,
                                 0.5, 0.3, 0.3, 0);
        blur = ShapeAnnotation(platform::Uuid::random(), ShapeKind::blur, 0, 4, SubtitleColor::white, 6, 0.5, 0.5,
                               0.3, 0.2, 0);
        // The looks cover the same 3 s on layers 0 and 1, so deleting the lower one has a layer to
        // renumber. lookA keeps the default preset, whose name the look test expects.
        lookA.duration = 3;
        lookA.layer = 0;
        lookB.duration = 3;
        lookB.layer = 1;
        lookB.preset = FilterPreset::warmSun;
        text = TextOverlayEdits::newText(0);
        text.text = "Hi";
        number = TextOverlayEdits::newNumberRoll(0);
        // The text is appended before the number, which puts them on rows 0 and 1; the test that
        // deletes the text counts on this order.
        project->mutate([&](TimelineState& s) {
            s.shapes = {rectangle, circle, blur};
            s.filters = {lookA, lookB};
            TextOverlayEdits::appendTextOverlayOnNewRow(s, text);
            TextOverlayEdits::appendTextOverlayOnNewRow(s, number);
        });
        // Filling the project is itself an undoable edit. With the history emptied, undoSteps()
        // counts from zero and an undo too many can't take the items away.
        project->removeAllUndoActions();
        view = std::make_unique<VideoEditInspectorView>(*project, project->clock(), &project->clock().whilePaused(),
                                                        [] {});
        view->resize(320, 1600);
        view->show();
    }

    // Gives the section now shown as a T, or null when it is of another type, so a test that asks
    // for a section also checks which one was chosen. Ask again after a change that may replace
    // the section, instead of keeping the old pointer.
    template <typename T>
    T* section() const {
        return dynamic_cast<T*>(view->currentSection());
    }
    // Looks the shape up by id in the present state, so the result reflects the latest edit and
    // not the fixture's copy. The reference points into the project: call again after an edit. A
    // deleted shape yields a default one, whose id differs from the one asked for.
    const ShapeAnnotation& shape(const ShapeAnnotation& s) const {
        for (const ShapeAnnotation& x : project->state().shapes)
            if (x.id == s.id) return x;
        // Static, because the function returns a reference and a plain local would be gone by the
        // time the caller reads it.
        static const ShapeAnnotation none;
        return none;
    }
    // Null means that the text is no longer in the project, which the deletion test uses as its
    // proof. Elsewhere the result is dereferenced directly, so a lost text would crash the test
    // instead of failing it softly.
    const TextOverlay* overlay(const TextOverlay& t) const {
        for (const TextOverlay& x : project->state().textOverlays)
            if (x.id == t.id) return &x;
        return nullptr;
    }
    // Null after a deletion, as with overlay().
    const FilterClip* look(const FilterClip& f) const {
        for (const FilterClip& x : project->state().filters)
            if (x.id == f.id) return &x;
        return nullptr;
    }
    // Cast to int so that it compares with plain literals and with earlier counts without mixing
    // signed and unsigned.
    int undoSteps() const { return static_cast<int>(project->history().undoDepth()); }
    // Checks the name of the step before taking it back, so each test that undoes through here
    // also checks that its edits were recorded under the common name.
    void undo() {
        EXPECT_EQ(project->undoActionName(), "Edit Timeline");
        project->undo();
    }

    // Callers read the project straight after this, so the value has to be committed when it
    // returns, not just shown in the field.
    static void type(InspectorScrubbableNumberField* f, const QString& value) { typeIntoField(f, value); }
    // A drag of a row's slider from press to release through the given stored values.
    static void drag(InspectorSliderRow* row, double lower, double upper, std::initializer_list<double> values) {
        // The slider counts whole steps from 0 to sliderSteps, so a stored value is first placed
        // within the row's range. For 0.02 to 1, the value 0.51 is (0.51 - 0.02) / 0.98 = 0.5, the
        // middle step. The limits passed must be those of the row, or another value is stored.
        // Rounding to a step is why most callers compare with a tolerance.
        QSlider* s = row->slider();
        // Qt reports the press and the release through this flag. The values set in between belong
        // to one gesture, which the tests expect to be one undo step however many values there
        // are.
        s->setSliderDown(true);
        for (double v : values)
            s->setValue(static_cast<int>(std::lround((v - lower) / (upper - lower) * InspectorSliderRow::sliderSteps)));
        s->setSliderDown(false);
    }
    // A scrub of `pixels` points to the right (with Shift a tenth per point); Escape instead of
    // the release when `cancel`.
    static void scrub(InspectorScrubbableNumberField* f, int pixels, bool cancel = false, bool fine = false) {
        // Without Shift a point is worth one unit: 150 points take the roll's end from 100 to 250.
        ScrubOptions options;
        options.cancel = cancel;
        options.keys = fine ? Qt::ShiftModifier : Qt::NoModifier;
        scrubField(f, pixels, options);
    }
    // Finds the entry by its stored data, not by its place or its translated text. An absent entry
    // gives -1 and ends this helper only; the calling test runs on with the failure noted.
    static void choose(QComboBox* picker, int data) {
        const int index = picker->findData(data);
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        // Setting the index from code doesn't make Qt send activated, which stands for a choice by
        // the user, so it is sent by hand.
        emit picker->activated(index);
    }
    // Chooses a colour through the well's own dialog. The click has to return while the dialog is
    // still open, since the next lines look for it and drive it. The alpha option is checked
    // because the tests also choose half-transparent colours.
    static void pick(InspectorColorWell* well, const QColor& colour) {
        well->click();
        ASSERT_TRUE(well->dialog());
        EXPECT_TRUE(well->dialog()->testOption(QColorDialog::ShowAlphaChannel));
        well->dialog()->setCurrentColor(colour);
        well->dialog()->accept();
    }

    // Declared before the view, so it is destroyed after it: the view was handed references to the
    // project and its clock.
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<VideoEditInspectorView> view;
    // Edits in the project don't reach these copies. They stay as SetUp made them, which is what
    // lets a test compare with them after undoing.
    ShapeAnnotation rectangle, circle, blur;
    FilterClip lookA, lookB;
    TextOverlay text, number;
};

// Takes the fill off, changes the width and walks both steps back. The line width row has to
// follow the fill in both directions, on the click and on the undo.
TEST_F(ItemInspector, AFilledRectangleHidesItsLineWidthUntilUnfilled) {
    project->selectShapes({rectangle.id});
    auto* s = section<DrawnShapeSection>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLabel()->text(), "Rectangle");
    ASSERT_TRUE(s->filledToggle());
    EXPECT_TRUE(s->filledToggle()->isChecked());
    EXPECT_FALSE(s->lineWidthRow()->isVisibleTo(view.get()));
    EXPECT_EQ(helpLine(*s->filledToggle()), "Fill the whole shape with its colour instead of drawing an outline");
    s->filledToggle()->click();
    EXPECT_FALSE(shape(rectangle).isFilled);
    EXPECT_TRUE(s->lineWidthRow()->isVisibleTo(view.get())) << "in the same section";
    // The same pointer as before the click: the section was updated in place, so s may still be
    // used below.
    EXPECT_EQ(view->currentSection(), s);
    EXPECT_EQ(undoSteps(), 1);
    // The first geometry row of a rectangle is its width. The drag passes 0.6 and ends at 0.5, so
    // the last value must win and the intermediate one must leave no step.
    drag(s->geometryRows()[0], 0.02, 1, {0.6, 0.5});
    EXPECT_NEAR(shape(rectangle).width, 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(shape(rectangle).height, 0.2) << "a rectangle's height stays";
    EXPECT_EQ(undoSteps(), 2);
    // Steps come back in reverse: first the width returns to 0.3, then the fill, and with it the
    // line width row hides again.
    undo();
    EXPECT_DOUBLE_EQ(shape(rectangle).width, 0.3);
    undo();
    EXPECT_TRUE(shape(rectangle).isFilled);
    EXPECT_FALSE(s->lineWidthRow()->isVisibleTo(view.get()));
}

// The header's symbol tells the kind by its picture alone: no tooltip names the symbol.
TEST_F(ItemInspector, AShapeHeaderSymbolHasNoTooltip) {
    struct Case {
        ShapeKind kind;
        const char* title;
        const char* symbol;
    };
    // Five drawn kinds and two covers, so the loop goes through both types of section.
    const std::vector<Case> cases = {
        {ShapeKind::line, "Line", "line.diagonal"}, {ShapeKind::rectangle, "Rectangle", "rectangle"},
        {ShapeKind::square, "Square", "square"},    {ShapeKind::circle, "Circle", "circle"},
        {ShapeKind::arc, "Arc", "rainbow"},         {ShapeKind::blur, "Blur", "drop"},
        {ShapeKind::mosaic, "Mosaic", "square.grid.3x3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new shape with its own random id for each case. The shapes of earlier rounds stay in
        // the project, so the selection by id decides which one is shown.
        const ShapeAnnotation added(platform::Uuid::random(), c.kind, 0, 2, SubtitleColor::white, 6, 0.5, 0.5, 0.3,
                                    0.3, 0);
        project->mutate([&](TimelineState& s) { s.shapes.push_back(added); });
        project->selectShapes({added.id});
        QLabel* symbol = nullptr;
        QLabel* title = nullptr;
        // The two section types are unrelated here beyond having the same two labels, so each is
        // tried in turn. If neither fits, both pointers stay null; checking the symbol is enough,
        // as the title is set along with it.
        if (auto* drawn = section<DrawnShapeSection>()) {
            symbol = drawn->symbolLabel();
            title = drawn->titleLabel();
        } else if (auto* cover = section<CoverShapeSection>()) {
            symbol = cover->symbolLabel();
            title = cover->titleLabel();
        }
        ASSERT_TRUE(symbol);
        EXPECT_EQ(title->text(), c.title);
        // A picture can't tell which symbol it was drawn from, so the name is read from the
        // property that the label carries.
        EXPECT_EQ(symbol->property("symbol").toString(), c.symbol);
        EXPECT_TRUE(symbol->toolTip().isEmpty());
    }
}

// The header's symbol of a drawn shape, a cover, a look, a text and a number is drawn in the secondary ink, the
// ink of the section's "Shows for" caption.
TEST_F(ItemInspector, HeaderSymbolsTakeTheSecondaryInk) {
    // The selecting call differs with the type of item, so each case brings its own. The lambdas
    // capture the fixture and run inside this test only.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"rectangle", [&] { project->selectShapes({rectangle.id}); }},
        {"blur", [&] { project->selectShapes({blur.id}); }},
        {"look", [&] { project->selectFilters({lookA.id}); }},
        {"text", [&] { project->selectTextOverlays({text.id}); }},
        {"number", [&] { project->selectTextOverlays({number.id}); }},
    };
    for (const auto& [name, select] : cases) {
        SCOPED_TRACE(name);
        select();
        QWidget* section = view->currentSection();
        ASSERT_TRUE(section);
        const QLabel* symbol = nullptr;
        const QLabel* caption = nullptr;
        // The first label with a picture is taken as the header's symbol, while the caption is
        // found by its words. A picture placed ahead of the header symbol in the section would be
        // picked up instead.
        for (const QLabel* l : section->findChildren<QLabel*>()) {
            if (!symbol && !l->pixmap().isNull()) symbol = l;
            if (l->text() == "Shows for") caption = l;
        }
        ASSERT_TRUE(symbol && caption);
        // The ink is the colour of the picture's most opaque pixel.
        const QImage picture = symbol->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // Starts fully transparent, so a pixel with some opacity replaces it. Pixels at the edge
        // of a stroke are blended and partly transparent; the most opaque one lies inside the
        // stroke and shows the ink itself. ARGB32 stores colours not multiplied by alpha, so they
        // compare directly.
        QColor ink(0, 0, 0, 0);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (const QColor c = picture.pixelColor(x, y); c.alpha() > ink.alpha()) ink = c;
        // Naming the Active group keeps the expected colour the same whether or not the window has
        // the focus. The tolerance of 2 allows for rounding while the symbol was drawn.
        const QColor expected = caption->palette().color(QPalette::Active, QPalette::WindowText);
        EXPECT_NEAR(ink.red(), expected.red(), 2);
        EXPECT_NEAR(ink.green(), expected.green(), 2);
        EXPECT_NEAR(ink.blue(), expected.blue(), 2);
    }
}

// A shape whose kind an edit from elsewhere changes while it stays selected shows the header
// and the rows of its new kind.
TEST_F(ItemInspector, AShapeWhoseKindChangesShowsTheRowsOfItsNewKind) {
    // Selected once, before the loop. The kind then changes under an unchanged selection, so the
    // section has to react to the state and not to a new selection.
    project->selectShapes({circle.id});
    struct Case {
        ShapeKind kind;
        const char* title;
        std::vector<std::string> rows;
        bool filled;  // offers "Filled"
    };
    // The four kinds all use the drawn section but differ from their neighbours in rows, and the
    // toggle goes and comes back: without it for line and arc, with it for rectangle and circle.
    const std::vector<Case> cases = {
        {ShapeKind::line, "Line", {"Length", "Angle"}, false},
        {ShapeKind::arc, "Arc", {"Diameter", "Sweep", "Start angle"}, false},
        {ShapeKind::rectangle, "Rectangle", {"Width", "Height"}, true},
        {ShapeKind::circle, "Circle", {"Diameter"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        project->mutate([&](TimelineState& s) { s.modifyShape(circle.id, [&](ShapeAnnotation& a) { a.kind = c.kind; }); });
        // Asked for in each round, since the change of kind may have replaced the section.
        auto* s = section<DrawnShapeSection>();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->titleLabel()->text(), c.title);
        std::vector<std::string> rows;
        for (InspectorSliderRow* r : s->geometryRows()) rows.push_back(r->titleLabel()->text().toStdString());
        EXPECT_EQ(rows, c.rows);
        // A kind that can't be filled has no toggle at all: the pointer is null, not a hidden
        // widget.
        EXPECT_EQ(s->filledToggle() != nullptr, c.filled);
    }
    // The last change crosses from the drawn kinds to the covers, where updating the rows is not
    // enough and another type of section has to appear.
    project->mutate([&](TimelineState& s) { s.modifyShape(circle.id, [](ShapeAnnotation& a) { a.kind = ShapeKind::blur; }); });
    EXPECT_TRUE(section<CoverShapeSection>()) << "a drawn shape made a cover gets the cover section";
}

// Each edit is undone before the next one, so the parts don't depend on each other and each starts
// from the circle as SetUp made it.
TEST_F(ItemInspector, ACircleDiameterColourLengthAndDelete) {
    project->selectShapes({circle.id});
    auto* s = section<DrawnShapeSection>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLabel()->text(), "Circle");
    ASSERT_EQ(s->geometryRows().size(), 1u);
    // The one row of a circle sets its width, and the height must come out exactly equal, not just
    // close: it is copied, while the width itself carries the slider's rounding.
    drag(s->geometryRows()[0], 0.02, 1, {0.8, 0.4});
    EXPECT_NEAR(shape(circle).width, 0.4, 1e-3);
    EXPECT_DOUBLE_EQ(shape(circle).height, shape(circle).width);
    EXPECT_EQ(undoSteps(), 1) << "the whole drag";
    undo();
    EXPECT_DOUBLE_EQ(shape(circle).width, 0.3);

    pick(s->colorWell(), QColor::fromRgbF(0, 0, 1, 0.5));
    // Half of 255 is 127.5, so the opacity comes back as 127/255 or 128/255, about 0.002 away from
    // 0.5 and inside the tolerance.
    EXPECT_NEAR(shape(circle).color.opacity, 0.5, 0.005) << "the dialog keeps 8 bits of opacity";
    EXPECT_DOUBLE_EQ(shape(circle).color.blue, 1);
    undo();
    EXPECT_EQ(shape(circle).color, SubtitleColor::yellow);

    // 0.1 s is below the shortest length and is raised to 0.2 s. The end moves for this, not the
    // start.
    type(s->showsFor()->numberField(), "0.1");
    EXPECT_DOUBLE_EQ(shape(circle).duration, 0.2);
    EXPECT_DOUBLE_EQ(shape(circle).timelineStart, 1) << "the start stays";
    undo();
    EXPECT_DOUBLE_EQ(shape(circle).duration, 1);

    EXPECT_EQ(helpBadge(*s->deleteButton()), "Backspace");
    // Deleting empties the selection, so the inspector falls back to the project overview. The
    // section that s points to is not used after this.
    s->deleteButton()->click();
    EXPECT_EQ(project->state().shapes.size(), 2u);
    EXPECT_TRUE(project->selection().shapeIDs.empty());
    EXPECT_EQ(view->section(), InspectorSelection::Section::projectOverview);
    // The comparison of ids is meaningful because shape() would return a default shape with
    // another id if the circle had not come back.
    undo();
    EXPECT_EQ(shape(circle).id, circle.id);
}

// Index 0 stands for In and 1 for Out, for the pickers and the length fields alike. The length of
// a side shows only while its kind is not none, and the warning follows the sum of both sides.
TEST_F(ItemInspector, ShapeAnimationKindsLengthsAndTheWarning) {
    project->selectShapes({circle.id});
    ShapeAnimationControls* a = section<DrawnShapeSection>()->animation();
    EXPECT_FALSE(a->length(0)->isVisibleTo(view.get()));
    EXPECT_FALSE(a->warning()->isVisibleTo(view.get()));
    choose(a->picker(0), static_cast<int>(ShapeAnimationKind::fade));
    EXPECT_EQ(shape(circle).animation.entrance, ShapeAnimationKind::fade);
    EXPECT_TRUE(a->length(0)->isVisibleTo(view.get()));
    choose(a->picker(1), static_cast<int>(ShapeAnimationKind::pop));
    EXPECT_TRUE(a->warning()->isVisibleTo(view.get())) << "0.6 + 0.6 s on a 1 s shape";
    // 0.6 + 0.3 = 0.9 s fits into the 1 s of the circle, so the warning goes as soon as the value
    // is stored.
    type(a->length(1), "0.3");
    EXPECT_DOUBLE_EQ(shape(circle).animation.exitDuration, 0.3);
    EXPECT_FALSE(a->warning()->isVisibleTo(view.get()));
    // 40 points with Shift add 4.0 to the 0.3. The steps so far are two kinds, one typed length
    // and this scrub.
    scrub(a->length(1), 40, false, true);
    EXPECT_NEAR(shape(circle).animation.exitDuration, 4.3, 1e-9) << "a tenth per point";
    EXPECT_EQ(undoSteps(), 4) << "the scrub is one step";
    undo();
    EXPECT_DOUBLE_EQ(shape(circle).animation.exitDuration, 0.3);
    // Choosing none hides the field but leaves its 0.6 s in the project, so choosing a kind again
    // would find the same length.
    choose(a->picker(0), static_cast<int>(ShapeAnimationKind::none));
    EXPECT_FALSE(a->length(0)->isVisibleTo(view.get()));
    EXPECT_DOUBLE_EQ(shape(circle).animation.entranceDuration, 0.6) << "the length is kept";
    // Four undos for what is then in the history: the scrub was taken back above and the change to
    // none took its place, after the two kinds and the typed length.
    undo();
    undo();
    undo();
    undo();
    EXPECT_EQ(shape(circle).animation, ShapeAnimation{});
}

// A cover has neither a colour nor an animation, so the section must contain no such controls at
// all. The edits are left in place until after the deletion, unlike in the circle's test.
TEST_F(ItemInspector, ACoverEditsStrengthAndSizeIndependently) {
    project->selectShapes({blur.id});
    auto* s = section<CoverShapeSection>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLabel()->text(), "Blur");
    EXPECT_TRUE(s->findChildren<InspectorColorWell*>().isEmpty());
    EXPECT_TRUE(s->findChildren<ShapeAnimationControls*>().isEmpty());
    // The blur was created without naming a strength, so this is the default.
    EXPECT_EQ(s->rows()[0]->numberField()->field()->text(), "28");
    drag(s->rows()[0], 2, 80, {60, 50});
    EXPECT_NEAR(shape(blur).coverAmount, 50, 1e-2);
    // The second row sets the width. A cover is free in its aspect, so the height stays at 0.2,
    // where a circle's would have followed.
    drag(s->rows()[1], 0.02, 1, {0.5});
    EXPECT_NEAR(shape(blur).width, 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(shape(blur).height, 0.2);
    type(s->showsFor()->numberField(), "0.1");
    EXPECT_DOUBLE_EQ(shape(blur).duration, 0.2);
    // One step each for the strength, the width and the length. They are kept on purpose: the undo
    // of the deletion has to bring back the edited cover, not the one from SetUp.
    EXPECT_EQ(undoSteps(), 3);
    EXPECT_EQ(helpBadge(*s->deleteButton()), "Backspace");
    s->deleteButton()->click();
    EXPECT_EQ(project->state().shapes.size(), 2u);
    undo();
    EXPECT_NEAR(shape(blur).coverAmount, 50, 1e-2);
    EXPECT_DOUBLE_EQ(shape(blur).duration, 0.2) << "back with its strength, size and length";
    // The deletion is already undone, so these three take back the edits themselves, and the cover
    // then equals the original in every compared field.
    undo();
    undo();
    undo();
    EXPECT_EQ(shape(blur), blur);
}

// Covers the strength at its lower end, the length label after an edit from outside the section,
// and the renumbering of layers on deletion.
TEST_F(ItemInspector, ALookShowsItsStrengthAndLengthAndDeletesWithTheLayersRenumbered) {
    project->selectFilters({lookA.id});
    auto* s = section<LookSection>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nameLabel()->text(), "Teal & Orange");
    EXPECT_EQ(s->strengthRow()->numberField()->field()->text(), "100");
    EXPECT_EQ(s->durationLabel()->text(), "3.0s");
    // Zero is a valid strength and must not be taken for "not set". The ends of the range fall
    // exactly on a slider step, so the value is compared without a tolerance.
    drag(s->strengthRow(), 0, 1, {0.3, 0});
    EXPECT_DOUBLE_EQ(look(lookA)->strength, 0);
    EXPECT_EQ(s->strengthRow()->numberField()->field()->text(), "0");
    EXPECT_EQ(undoSteps(), 1);
    undo();
    EXPECT_DOUBLE_EQ(look(lookA)->strength, 1);
    // lookA was put in first, so it is at index 0. The section stays open during this edit, and
    // its label has to follow: 12.34 shows as 12.3s.
    project->mutate([&](TimelineState& st) { st.filters[0].duration = 12.34; });
    EXPECT_EQ(s->durationLabel()->text(), "12.3s");
    undo();
    EXPECT_EQ(helpBadge(*s->deleteButton()), "Backspace");
    // With layer 0 gone, lookB moves down from 1 to 0. The one undo below restores both the look
    // and the old layer numbers, so the renumbering belongs to the same step.
    s->deleteButton()->click();
    EXPECT_EQ(look(lookA), nullptr);
    // Stops here if the other look is gone too, as the next line dereferences it.
    ASSERT_TRUE(look(lookB));
    EXPECT_EQ(look(lookB)->layer, 0);
    EXPECT_EQ(view->section(), InspectorSelection::Section::projectOverview);
    undo();
    EXPECT_EQ(look(lookA)->layer, 0);
    EXPECT_EQ(look(lookB)->layer, 1);
}

// Goes through the words, the toggles, the numeric rows and the pencil, and undoes each group
// before the next, so the counts of steps start from zero each time.
TEST_F(ItemInspector, TheTextSectionEditsWordsFontLayoutAndLength) {
    project->selectTextOverlays({text.id});
    auto* s = section<TextOverlaySection>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLabel()->text(), "Text");
    ASSERT_TRUE(s->editButton());
    EXPECT_EQ(s->numberRoll(), nullptr);
    EXPECT_EQ(s->textField()->toPlainText(), "Hi");
    s->textField()->setFocus();
    // Typing goes in at the cursor, so it is moved to the end for the text to read "Hi!?".
    s->textField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(s->textField(), "!?");
    EXPECT_EQ(overlay(text)->text, "Hi!?");
    EXPECT_EQ(undoSteps(), 2) << "each change its own step";
    undo();
    EXPECT_EQ(overlay(text)->text, "Hi!");
    EXPECT_EQ(s->textField()->toPlainText(), "Hi!");
    undo();

    // A new text is bold, so the first click turns it off, while the italic toggle starts off and
    // is turned on.
    s->boldToggle()->click();
    EXPECT_FALSE(overlay(text)->style.bold);
    s->italicToggle()->click();
    EXPECT_TRUE(overlay(text)->style.italic);
    // The alignment segments are symbols, each named for the reader of the screen.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(s->alignmentButton(i)->icon().isNull()) << i;
        EXPECT_TRUE(s->alignmentButton(i)->text().isEmpty()) << s->alignmentButton(i)->text().toStdString();
    }
    EXPECT_EQ(s->alignmentButton(1)->accessibleName(), "Center");
    // The segments run leading, centre, trailing, from 0 to 2.
    s->alignmentButton(2)->click();
    EXPECT_EQ(overlay(text)->style.alignment, TextBlockAlignment::trailing);
    // Sends the picker's signal directly instead of opening its list, so what is tested is how the
    // section handles the chosen name.
    emit s->fontPicker()->fontNameChanged("DejaVu Serif");
    EXPECT_EQ(overlay(text)->style.fontName, "DejaVu Serif");
    // Bold, italic, alignment and font, one step each; the two steps of the typing were already
    // undone.
    EXPECT_EQ(undoSteps(), 4);
    for (int i = 0; i < 4; ++i) undo();
    EXPECT_EQ(overlay(text)->style, text.style);

    // Rows are addressed by index: 0 is the font size, from 12 to 1000, and 4 the rotation.
    // Reordering the rows in the section breaks the numbers used here.
    drag(s->row(0), 12, 1000, {200, 300});
    EXPECT_NEAR(overlay(text)->style.fontSize, 300, 0.1);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(s->row(1)->numberField()->field()->text(), "80");
    EXPECT_EQ(s->row(2)->numberField()->field()->text(), "1");
    // Two decimals have to survive in the field: 1.25 must not be shown as 1.3.
    drag(s->row(2), 0.6, 3, {1.25});
    EXPECT_EQ(s->row(2)->numberField()->field()->text(), "1.25");
    type(s->row(4)->numberField(), "45");
    EXPECT_DOUBLE_EQ(overlay(text)->rotationDegrees, 45);
    type(s->showsFor()->numberField(), "0.1");
    EXPECT_DOUBLE_EQ(overlay(text)->duration, 0.2);
    // Takes back the font size, row 2, the rotation and the length, in the reverse of that order.
    for (int i = 0; i < 4; ++i) undo();
    EXPECT_DOUBLE_EQ(overlay(text)->style.fontSize, text.style.fontSize);
    EXPECT_DOUBLE_EQ(overlay(text)->duration, 3);

    const int before = undoSteps();
    // The button only leaves a request with the text's id in the project, for whoever edits the
    // text to pick up. Nothing in the timeline changes, so there is nothing to undo.
    s->editButton()->click();
    EXPECT_EQ(project->textEditingRequest(), text.id);
    EXPECT_EQ(undoSteps(), before) << "the pencil changes no timeline";

}

// The text field is two lines high at least and grows with the lines its words take, wrapped
// lines included, up to six; beyond six it scrolls. The field's own layout judges the lines.
TEST_F(ItemInspector, TheTextFieldGrowsWithItsWrappedLinesFromTwoToSix) {
    project->selectTextOverlays({text.id});
    auto* s = section<TextOverlaySection>();
    ASSERT_TRUE(s);
    QPlainTextEdit* field = s->textField();
    // Builds n short words joined by spaces, so that the field can wrap between them. The text
    // holds no line break: it is a single paragraph, whatever its height.
    auto words = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i) list << QString("word%1").arg(i % 10);
        return list.join(' ').toStdString();
    };
    struct Case {
        const char* name;
        std::string text;
        int fewestLines, mostLines;  // what the field's own layout makes of it
    };
    // The number of wrapped lines depends on the font, so the long texts have bounds instead of an
    // exact count. Texts with explicit breaks are exact. The last case returns to one word, so the
    // field has to shrink as well as grow.
    const std::vector<Case> cases = {
        {"one word", "Hi", 1, 1},
        {"a sentence over a few lines", words(20), 3, 5},
        {"a paragraph past six lines", words(120), 7, 1000},
        {"three short lines", "a\nb\nc", 3, 3},
        {"eight short lines", "1\n2\n3\n4\n5\n6\n7\n8", 8, 8},
        {"back to one word", "Hi", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->mutate([&](TimelineState& st) { st.modifyText(text.id, [&](TextOverlay& t) { t.text = c.text; }); });
        ASSERT_EQ(field->toPlainText().toStdString(), c.text);
        // Gives the field a chance to lay out its text and take its new height before it is
        // measured.
        QCoreApplication::processEvents();
        const int line = field->fontMetrics().lineSpacing();
        int lines = 0;
        // A block is one paragraph and its layout counts the lines it wraps to, so the sum covers
        // both explicit breaks and wrapping.
        for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) lines += b.layout()->lineCount();
        EXPECT_GE(lines, c.fewestLines);
        EXPECT_LE(lines, c.mostLines);
        // One line still gives the height of two, and eight lines give that of six; the 12 is
        // added once, whatever the count. At exactly six lines all of them fit, so the scroll bar
        // starts at seven.
        EXPECT_EQ(field->height(), std::clamp(lines, 2, 6) * line + 12) << lines << " lines";
        EXPECT_EQ(field->verticalScrollBar()->isVisible(), lines > 6);
    }
}

// Ctrl+Z and the redo keys pressed in one of the inspector's text fields, which write every change
// at once, step the project's history: the field's own undo never runs, so no step is recorded by
// undoing and Redo stays available. A number field holds its typing, and its own undo takes it back.
TEST_F(ItemInspector, APageLongTextShowsWholeInItsFieldAndStaysEditable) {
    // Cut to exactly 10000 characters, probably in the middle of a word. They are all ASCII, so
    // the count of characters equals the count of bytes in the stored string, which the substr
    // below relies on.
    QString words;
    for (int i = 0; words.size() < 10000; ++i) words += QString("word%1 ").arg(i % 97);
    words.truncate(10000);
    TextOverlay page = TextOverlayEdits::newText(1);
    page.text = words.toStdString();
    // Gets its own id and row, so the fixture's short text stays in the project beside it.
    project->mutate([&](TimelineState& s) { TextOverlayEdits::appendTextOverlayOnNewRow(s, page); });
    project->selectTextOverlays({page.id});
    auto* s = section<TextOverlaySection>();
    ASSERT_TRUE(s);
    QPlainTextEdit* field = s->textField();
    // Polls for up to 5 s with the event loop running, so the field may take a while to hold the
    // whole text without failing the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->toPlainText() == words; }, 5000)) << "the field shows the whole text";
    EXPECT_TRUE(field->verticalScrollBar()->isVisible()) << "the rest is reached by scrolling";
    EXPECT_EQ(field->height(), 6 * field->fontMetrics().lineSpacing() + 12) << "a page: six lines high";

    // At the bound a text keeps: the last character typed over.
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    // Backspace first makes room, down to 9999 characters, and the "!" then brings the text back
    // to 10000.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "!");
    EXPECT_EQ(overlay(page)->text, page.text.substr(0, page.text.size() - 1) + "!");

    // A change from elsewhere reaches the shown field at once, long or short.
    auto say = [&](const std::string& said) {
        project->mutate([&](TimelineState& st) {
            for (TextOverlay& t : st.textOverlays)
                if (t.id == page.id) t.text = said;
        });
    };
    // Replaces a text of many lines by one of two. The words must be there at once, while the
    // scroll bar is given time to go, as that waits for the layout.
    say("Short\nand low");
    EXPECT_EQ(field->toPlainText(), "Short\nand low");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !field->verticalScrollBar()->isVisible(); }, 5000));
    // The way back to the long text is checked without waiting too, so an update from the project
    // can't be put off because of its size.
    say(page.text);
    EXPECT_EQ(field->toPlainText(), words);
}

// Runs the same presses in a multi-line field and in a single-line one, then shows the opposite
// behaviour in a number field whose typing is not committed yet.
TEST_F(ItemInspector, UndoAndRedoKeysInAFieldStepTheProjectsHistory) {
    EditorKeyHandling::Context keys;
    keys.project = project.get();
    keys.clock = &project->clock();
    keys.editorWindow = [this] { return view.get(); };
    // Built before the first key is sent and kept as a local, so it lives until the end of the
    // test. The window is passed as a function, which is called when needed.
    EditorKeyMonitor monitor(keys);
    // Qt names a focus widget only within the active window, and the checks below compare with it.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    struct Press {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        const char* typed;  // what is left of the typed "!?"
        int steps;
        bool canRedo;
    };
    // The presses run in order, each starting where the one before left off: from two steps to 1,
    // 0, 1, 2 and back to 1. Redo is unavailable only after Ctrl+Y, when both steps have been
    // redone.
    const Press presses[] = {
        {"Ctrl+Z", Qt::Key_Z, ctrl, "!", 1, true},
        {"Ctrl+Z again", Qt::Key_Z, ctrl, "", 0, true},
        {"Ctrl+Shift+Z", Qt::Key_Z, ctrl | shift, "!", 1, true},
        {"Ctrl+Y", Qt::Key_Y, ctrl, "!?", 2, false},
        {"Ctrl+Z after the redos", Qt::Key_Z, ctrl, "!", 1, true},
    };
    // Types "!?" at the end of `field`, then presses each key of the table.
    auto typeThenPress = [&](QWidget* field, const std::function<std::string()>& stored,
                             const std::function<QString()>& shown) {
        // Clears what an earlier field left behind, so the two characters typed here are the whole
        // history.
        project->removeAllUndoActions();
        const std::string before = stored();
        field->setFocus();
        // A failed ASSERT leaves the lambda, not the test, so the next field is still tried.
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "!?");
        ASSERT_EQ(stored(), before + "!?");
        ASSERT_EQ(undoSteps(), 2) << "each change its own step";
        // Three things have to agree after each press: the stored text, the text shown and the
        // number of steps. Had the field used its own undo, the words could look right while the
        // change went into the history as a new step.
        for (const Press& p : presses) {
            SCOPED_TRACE(p.what);
            QTest::keyClick(field, static_cast<Qt::Key>(p.key), p.mods);
            EXPECT_EQ(stored(), before + p.typed);
            EXPECT_EQ(shown().toStdString(), before + p.typed);
            EXPECT_EQ(undoSteps(), p.steps);
            EXPECT_EQ(project->canRedo(), p.canRedo);
        }
        EXPECT_EQ(QApplication::focusWidget(), field) << "the field keeps the keyboard";
    };
    {
        SCOPED_TRACE("the text of a text overlay");
        project->selectTextOverlays({text.id});
        auto* s = section<TextOverlaySection>();
        ASSERT_TRUE(s);
        QPlainTextEdit* field = s->textField();
        // Both values are passed as functions that look again on each call, since the project's
        // text changes with every key.
        typeThenPress(field, [&] { return overlay(text)->text; }, [&] { return field->toPlainText(); });
    }
    {
        SCOPED_TRACE("the prefix of a rolling number");
        project->selectTextOverlays({number.id});
        // Needs the section of a rolling number; for a plain text numberRoll() is null.
        auto* s = section<TextOverlaySection>();
        ASSERT_TRUE(s && s->numberRoll());
        QLineEdit* field = s->numberRoll()->prefixField();
        typeThenPress(field, [&] { return overlay(number)->number->prefix; }, [&] { return field->text(); });
    }
    {
        SCOPED_TRACE("a number field being typed into");
        // Leaves the typed 45 as the only step in the history, so the count of 1 below proves that
        // later keys didn't touch it.
        project->removeAllUndoActions();
        project->selectTextOverlays({text.id});
        auto* s = section<TextOverlaySection>();
        InspectorScrubbableNumberField* rotation = s->row(4)->numberField();
        type(rotation, "45");
        ASSERT_DOUBLE_EQ(overlay(text)->rotationDegrees, 45);
        // A click opens the field again; "60" is typed but not yet committed.
        ScrubbableNumberField* box = rotation->field();
        // Press and release come at the same point, so the field takes them for a click and not
        // for a scrub. On the release the set of held buttons is already empty, as Qt reports it
        // for a real mouse.
        for (QEvent::Type kind : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF at(5, 5);
            QMouseEvent e(kind, at, box->mapTo(box->window(), at), box->mapToGlobal(at), Qt::LeftButton,
                          kind == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            QApplication::sendEvent(box, &e);
        }
        ASSERT_TRUE(box->isEditing());
        ASSERT_EQ(QApplication::focusWidget(), box);
        // The typed digits replace the 45 instead of joining it, so the text is "60" and not
        // "4560" or "6045".
        QTest::keyClicks(box, "60");
        ASSERT_EQ(box->text(), "60");
        // The field's own undo takes back the typing; the project's history is left alone.
        QTest::keyClick(box, Qt::Key_Z, ctrl);
        EXPECT_EQ(box->text(), "45");
        EXPECT_TRUE(box->isEditing()) << "still being typed into";
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_DOUBLE_EQ(overlay(text)->rotationDegrees, 45);
        EXPECT_EQ(undoSteps(), 1);
        // The redo key stays with the field too: the 60 is back in the box, while the project
        // still holds 45.
        QTest::keyClick(box, Qt::Key_Z, ctrl | shift);
        EXPECT_EQ(box->text(), "60") << "the field's redo";
        EXPECT_EQ(undoSteps(), 1);
        // Takes the typing back once more, so the field holds the committed value when it loses
        // the focus.
        QTest::keyClick(box, Qt::Key_Z, ctrl);
        s->boldToggle()->setFocus();  // leaving with the typing taken back commits nothing
        EXPECT_DOUBLE_EQ(overlay(text)->rotationDegrees, 45);
        EXPECT_EQ(undoSteps(), 1);
        // Had one of the keys reached the project, its step would now be waiting to be redone.
        EXPECT_FALSE(project->canRedo());
    }
}

// The number sits on the row after the text, so it moves from row 1 to row 0 when the text goes.
// Both changes are one step, and one undo puts the number back on row 1.
TEST_F(ItemInspector, DeletingATextTakesOnlyItsIdOutOfTheSelection) {
    project->selectTextOverlays({text.id});
    auto* s = section<TextOverlaySection>();
    ASSERT_TRUE(s);
    s->deleteButton()->click();
    EXPECT_EQ(overlay(text), nullptr);
    ASSERT_TRUE(overlay(number));
    EXPECT_EQ(overlay(number)->row, 0) << "the rows are renumbered";
    EXPECT_TRUE(project->selection().textIDs.empty());
    EXPECT_EQ(view->section(), InspectorSelection::Section::projectOverview);
    EXPECT_EQ(undoSteps(), 1);
    undo();
    ASSERT_TRUE(overlay(text));
    EXPECT_EQ(overlay(number)->row, 1);
}

// A part switched off and on again comes back with its default values, not with those it had
// before. This is tried with the shadow and with the backdrop.
TEST_F(ItemInspector, TheTextStyleGroupsSwitchTheirPartsOnAndOff) {
    project->selectTextOverlays({text.id});
    TextStyleSection* st = section<TextOverlaySection>()->style();
    EXPECT_TRUE(st->solidWell()->isVisibleTo(view.get()));
    st->fillSegment(1)->click();
    ASSERT_TRUE(overlay(text)->style.fill.isGradient());
    EXPECT_EQ(overlay(text)->style.fill, TextFill::gradient(SubtitleColor::white, SubtitleColor::white, 90));
    EXPECT_TRUE(st->toWell()->isVisibleTo(view.get()));
    EXPECT_EQ(st->angleRow()->numberField()->field()->text(), "90");
    // In 8 bits 0.25 becomes 64/255, about 0.251, which is just within the tolerance used below.
    pick(st->toWell(), QColor::fromRgbF(1, 0, 0, 0.25));
    // The reference points into the project's state, so it is read before the undos change it.
    // std::get would throw on a solid fill.
    const auto& g = std::get<TextFill::Gradient>(overlay(text)->style.fill.value);
    EXPECT_EQ(g.from, SubtitleColor::white);
    EXPECT_DOUBLE_EQ(g.angleDegrees, 90);
    EXPECT_NEAR(g.to.opacity, 0.25, 1e-3) << "the opacity chosen is kept";
    undo();
    undo();
    EXPECT_FALSE(overlay(text)->style.fill.isGradient());

    st->shadowToggle()->click();  // the new text has the softer shadow: off
    EXPECT_FALSE(overlay(text)->style.shadow);
    EXPECT_FALSE(st->shadowRow(0)->isVisibleTo(view.get()));
    st->shadowToggle()->click();
    ASSERT_TRUE(overlay(text)->style.shadow);
    // The text started with a softer shadow than this; switching off dropped it, and switching on
    // brought the default one.
    EXPECT_EQ(*overlay(text)->style.shadow, TextShadow::defaultValue());
    EXPECT_EQ(st->shadowRow(0)->numberField()->field()->text(), "0");
    EXPECT_EQ(st->shadowRow(1)->numberField()->field()->text(), "6");
    EXPECT_EQ(st->shadowRow(2)->numberField()->field()->text(), "12");
    // Two steps are in the history here, off and on. The blur drag is counted from them and undone
    // again, so they are still there for the final count.
    const int steps = undoSteps();
    drag(st->shadowRow(2), 0, 60, {20, 30});
    EXPECT_NEAR(overlay(text)->style.shadow->blur, 30, 0.01);
    EXPECT_EQ(undoSteps(), steps + 1);
    undo();
    EXPECT_DOUBLE_EQ(overlay(text)->style.shadow->blur, 12);

    // A new text has no outline, so the first click adds one, and the width row appears with it.
    st->outlineToggle()->click();
    ASSERT_TRUE(overlay(text)->style.stroke);
    EXPECT_TRUE(st->outlineWidthRow()->isVisibleTo(view.get()));
    EXPECT_EQ(st->outlineWidthRow()->numberField()->field()->text(), "4") << "one decimal at most";
    pick(st->outlineWell(), QColor(0, 255, 0));
    EXPECT_EQ(overlay(text)->style.stroke->color, SubtitleColor(0, 1, 0, 1));

    st->backdropToggle()->click();
    // Changes the backdrop away from its default, so that the check after off and on can tell a
    // fresh one from the old one.
    drag(st->backdropRow(0), 0, 120, {40});
    st->backdropToggle()->click();
    EXPECT_FALSE(overlay(text)->style.background);
    st->backdropToggle()->click();
    EXPECT_EQ(*overlay(text)->style.background, TextBackground::defaultValue()) << "corner 12, padding 28 by 14";
    // Eight steps are open: two for the shadow, two for the outline and its colour, and four for
    // the backdrop, its row and its two further clicks.
    for (int i = 0; i < 8; ++i) undo();
    EXPECT_EQ(overlay(text)->style, text.style);
}

// The fill is chosen on two segments side by side in 140 points, the one of the fill down.
TEST_F(ItemInspector, TheFillIsChosenOnTwoSegments) {
    project->selectTextOverlays({text.id});
    TextStyleSection* st = section<TextOverlaySection>()->style();
    QWidget* picker = st->fillSegment(0)->parentWidget();
    // A common parent, so the positions of the two segments can be compared directly.
    ASSERT_EQ(picker, st->fillSegment(1)->parentWidget());
    EXPECT_EQ(picker->width(), 140);
    EXPECT_EQ(st->fillSegment(0)->text(), "Solid");
    EXPECT_EQ(st->fillSegment(1)->text(), "Gradient");
    EXPECT_TRUE(st->fillSegment(0)->isVisibleTo(view.get()));
    EXPECT_TRUE(st->fillSegment(1)->isVisibleTo(view.get()));
    // Side by side without overlapping, the solid one on the left.
    EXPECT_LT(st->fillSegment(0)->geometry().right(), st->fillSegment(1)->geometry().left());
    struct Case {
        int clicked;
        bool gradient;
        int steps;  // undo steps after the click
    };
    // Each segment is clicked twice. The first click changes the fill and adds a step; the second
    // finds it already chosen and must neither add a step nor lift the segment.
    const std::vector<Case> cases = {{1, true, 1}, {1, true, 1}, {0, false, 2}, {0, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        st->fillSegment(c.clicked)->click();
        EXPECT_EQ(overlay(text)->style.fill.isGradient(), c.gradient);
        EXPECT_TRUE(st->fillSegment(c.gradient ? 1 : 0)->isChecked());
        EXPECT_FALSE(st->fillSegment(c.gradient ? 0 : 1)->isChecked());
        EXPECT_EQ(undoSteps(), c.steps) << "a segment already down records nothing";
    }
    // Takes back the return to solid, so the text has its gradient again, and the buttons must
    // show it without being clicked.
    undo();
    EXPECT_TRUE(st->fillSegment(1)->isChecked()) << "the segments follow undo";

    // A longer name in another language is cut short inside the 140 points, read out whole.
    for (const char* language : {"es", "zh-Hans"}) {
        SCOPED_TRACE(language);
        useInterfaceLanguage(language, orvik_source_dir());
        // Selecting anew makes the inspector show the section afresh, with the words of the
        // language just set. The old st pointer is therefore not used from here on.
        project->clearSelection();
        project->selectTextOverlays({text.id});
        TextStyleSection* shown = section<TextOverlaySection>()->style();
        QCoreApplication::processEvents();
        for (int i = 0; i < 2; ++i) {
            QToolButton* b = shown->fillSegment(i);
            const QString name = QString::fromStdString(localized(i == 0 ? "Solid" : "Gradient"));
            EXPECT_EQ(b->accessibleName(), name);
            // Half of 140 for each segment, whatever the length of its word.
            EXPECT_EQ(b->width(), 70);
            // The hint is the width the button would like to have. Staying within 70 means that
            // its shortened text really fits.
            EXPECT_LE(b->sizeHint().width(), 70) << b->text().toStdString();
            // 0x2026 is the ellipsis: a segment shows its whole name or a cut one that ends with
            // it.
            EXPECT_TRUE(b->text() == name || b->text().endsWith(QChar(0x2026))) << b->text().toStdString();
            EXPECT_LE(b->mapTo(b->parentWidget(), QPoint(b->width(), 0)).x(), 140);
        }
        // The lookup is shared by the whole process; without this, later tests that compare
        // English words would fail.
        setLocalizedLookup({});
    }
}

// A gradient well keeps the other colour and the angle the gradient has now: the text stays
// selected between the edits, and each edit is one step of its own.
TEST_F(ItemInspector, AGradientWellKeepsTheOtherColourAndTheAngleTheGradientHasNow) {
    project->selectTextOverlays({text.id});
    TextStyleSection* st = section<TextOverlaySection>()->style();
    const SubtitleColor red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), black(0, 0, 0, 1);
    struct Case {
        const char* name;
        // Runs while the gradient wells are already on show. A well that remembered the gradient
        // from the moment it was set up would write the old colour or angle back on the next pick.
        std::function<void()> before;  // what happens after "Gradient" and before the pick
        bool toWell;
        QColor picked;
        SubtitleColor from, to;
        double angle;
    };
    // In the first case, red goes into the second colour and then blue into the first: the result
    // must be blue to red, not blue to white. The last case changes all three parts from outside,
    // and the pick may replace only the first of them.
    const std::vector<Case> cases = {
        {"from after a to pick", [&] { pick(st->toWell(), Qt::red); }, false, Qt::blue, blue, red, 90},
        {"to after a from pick", [&] { pick(st->fromWell(), Qt::blue); }, true, Qt::green, blue, green, 90},
        {"to after an angle drag", [&] { drag(st->angleRow(), 0, 360, {30, 45}); }, true, Qt::green,
         SubtitleColor::white, green, 45},
        {"from after an edit elsewhere",
         [&] {
             project->mutate([&](TimelineState& s) {
                 s.modifyText(text.id, [&](TextOverlay& t) { t.style.fill = TextFill::gradient(green, black, 30); });
             });
         },
         false, Qt::red, red, black, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = undoSteps();
        // Each round must start from a solid fill: on a gradient this click would record nothing
        // and the count of three steps would be one short.
        st->fillSegment(1)->click();
        ASSERT_TRUE(overlay(text)->style.fill.isGradient());
        c.before();
        pick(c.toWell ? st->toWell() : st->fromWell(), c.picked);
        const auto& g = std::get<TextFill::Gradient>(overlay(text)->style.fill.value);
        EXPECT_EQ(g.from, c.from);
        EXPECT_EQ(g.to, c.to);
        EXPECT_NEAR(g.angleDegrees, c.angle, 1e-6);
        // The three steps are the switch to a gradient, the edit that comes between and the pick.
        EXPECT_EQ(undoSteps(), steps + 3);
        while (undoSteps() > steps) undo();
        EXPECT_EQ(overlay(text)->style.fill, text.style.fill);
    }
}

// Picker 0 is In, 1 is Out and 2 the emphasis. The intensity row belongs to the emphasis and the
// focus row to a focus on either side; here it is the exit that brings it up.
TEST_F(ItemInspector, TheTextAnimationRowsAndWarningsFollowTheChoices) {
    project->selectTextOverlays({text.id});
    TextAnimationSection* a = section<TextOverlaySection>()->animation();
    EXPECT_FALSE(a->intensityRow()->isVisibleTo(view.get()));
    EXPECT_FALSE(a->focusRow()->isVisibleTo(view.get()));
    EXPECT_TRUE(a->warnings().isEmpty());
    choose(a->picker(2), static_cast<int>(TextEmphasisKind::breathe));
    EXPECT_TRUE(a->intensityRow()->isVisibleTo(view.get()));
    choose(a->picker(1), static_cast<int>(TextAnimationKind::focus));
    EXPECT_TRUE(a->focusRow()->isVisibleTo(view.get()));
    choose(a->picker(0), static_cast<int>(TextAnimationKind::strokeDraw));
    // Only the outline is complained about: 0.6 + 0.6 s fits into 3 s, the text is too short for
    // the loop warning, and the default focus opacity is at neither end.
    EXPECT_EQ(a->warnings(), QStringList({"Draw on needs an outline — turn on Outline above."}));
    // 9 s is above the longest entrance and is lowered to 5 s, which is still enough to overrun
    // the text.
    type(a->length(0), "9");
    EXPECT_DOUBLE_EQ(overlay(text)->animation.entranceDuration, 5);
    EXPECT_EQ(a->warnings().size(), 2) << "5.0 + 0.6 s on a 3 s text";

    // Four steps so far: three choices and one typed length. The later counts build on this.
    const int steps = undoSteps();
    drag(a->intensityRow(), 0, 1, {0.5, 0.8});
    EXPECT_NEAR(overlay(text)->animation.intensity, 0.8, 1e-3);
    EXPECT_EQ(undoSteps(), steps + 1);
    undo();
    EXPECT_DOUBLE_EQ(overlay(text)->animation.intensity, 0.6);

    type(a->length(0), "0.6");
    // The drag would have added 1.4 s. Escape has to put the length back, end the live edit and
    // leave no step behind.
    scrub(a->length(0), 14, true, true);
    EXPECT_DOUBLE_EQ(overlay(text)->animation.entranceDuration, 0.6) << "a cancelled scrub restores";
    EXPECT_FALSE(project->isInLiveEdit());
    EXPECT_EQ(undoSteps(), steps + 1);
    // The same drag, now released: 14 points at a tenth each take 0.6 to 2.0 as one step.
    scrub(a->length(0), 14, false, true);
    EXPECT_NEAR(overlay(text)->animation.entranceDuration, 2.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 2);
    // The four first steps, the typed 0.6 and the released scrub; the cancelled one is not among
    // them.
    for (int i = 0; i < steps + 2; ++i) undo();
    EXPECT_EQ(overlay(text)->animation, TextAnimation{});
    EXPECT_TRUE(a->warnings().isEmpty());
}

namespace {

// The In and Out length fields of an animation's controls stand 6 points from their "s".
template <typename Controls>
void expectLengthsStandSixPointsFromTheirUnit(Controls* a, const QWidget* view) {
    // Positions are valid only after a layout pass. Pending events are handled first, then the
    // layout is made to place its items at once.
    QCoreApplication::processEvents();
    if (a->layout()) a->layout()->activate();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const QWidget* field = a->length(row);
        ASSERT_TRUE(field->isVisibleTo(view));
        const QLabel* unit = nullptr;
        // Searches only the direct children of the field's parent. The unit must be a neighbour of
        // the field, which also means that both positions use the same coordinates.
        for (const QLabel* l : field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->text() == "s") unit = l;
        ASSERT_NE(unit, nullptr);
        // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1. A field
        // from 0 that is 50 wide ends at 49; with the unit at 56 the gap is 56 - 49 - 1 = 6.
        EXPECT_EQ(unit->geometry().left() - field->geometry().right() - 1, 6);
    }
}

}  // namespace

// A length field and its unit "s" are items of their row, 6 points apart as the row's others.
TEST_F(ItemInspector, TextAnimationLengthsStandSixPointsFromTheirUnit) {
    project->selectTextOverlays({text.id});
    TextAnimationSection* a = section<TextOverlaySection>()->animation();
    // Both sides need a kind other than none, or their length fields are hidden and have no
    // position to measure.
    choose(a->picker(0), static_cast<int>(TextAnimationKind::fade));
    choose(a->picker(1), static_cast<int>(TextAnimationKind::rise));
    expectLengthsStandSixPointsFromTheirUnit(a, view.get());
}

// A shape's "In" and "Out" lengths stand 6 points from their "s", as the row's other items do.
TEST_F(ItemInspector, ShapeAnimationLengthsStandSixPointsFromTheirUnit) {
    project->selectShapes({rectangle.id});
    ShapeAnimationControls* a = section<DrawnShapeSection>()->animation();
    choose(a->picker(0), static_cast<int>(ShapeAnimationKind::fade));
    choose(a->picker(1), static_cast<int>(ShapeAnimationKind::pop));
    // Fetched again after the choices, in case they made the inspector build the section anew.
    a = section<DrawnShapeSection>()->animation();
    expectLengthsStandSixPointsFromTheirUnit(a, view.get());
}

// The warnings are items of the section's column: 8 points apart, below the last row 8 points.
TEST_F(ItemInspector, TextAnimationWarningsStandEightPointsApart) {
    project->selectTextOverlays({text.id});
    TextAnimationSection* a = section<TextOverlaySection>()->animation();
    struct Case {
        TextAnimationKind entrance;
        double entranceDuration;
        TextAnimationKind exit;
        TextEmphasisKind emphasis;
        double duration;
        std::size_t warnings;
    };
    const TextAnimationKind draw = TextAnimationKind::strokeDraw, none = TextAnimationKind::none;
    // The counts follow from the rules: 5 s in on a 3 s text gives the outline and the length
    // warnings, and a breathing text of 30 s gives the outline and the loop warnings. With a focus
    // exit from full opacity a third one joins.
    const std::vector<Case> cases = {
        {draw, 5, none, TextEmphasisKind::none, 3, 2},
        {draw, 5, none, TextEmphasisKind::breathe, 3, 2},
        {draw, 0.6, none, TextEmphasisKind::breathe, 30, 2},
        {draw, 0.6, TextAnimationKind::focus, TextEmphasisKind::breathe, 30, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warnings);
        project->mutate([&](TimelineState& s) {
            s.modifyText(text.id, [&](TextOverlay& t) {
                t.animation.entrance = c.entrance;
                t.animation.entranceDuration = c.entranceDuration;
                t.animation.exit = c.exit;
                // Set in all cases, but it leads to a warning only in the one that has a focus.
                t.animation.focusStartOpacity = 1;
                t.animation.emphasis = c.emphasis;
                t.duration = c.duration;
            });
        });
        // The labels have just been replaced or moved, so the layout is brought up to date before
        // measuring.
        QCoreApplication::processEvents();
        if (a->layout()) a->layout()->activate();
        const std::vector<QLabel*> labels = a->warningLabels();
        ASSERT_EQ(labels.size(), c.warnings);
        const QWidget* above = a->focusRow()->isVisibleTo(view.get()) ? a->focusRow() : a->intensityRow();
        // Both points are mapped into the section, as the row and the label may have different
        // parents. The row's own height names the first pixel below it, so no 1 is taken off here.
        EXPECT_EQ(labels[0]->mapTo(a, QPoint(0, 0)).y() - above->mapTo(a, QPoint(0, above->height())).y(), 8);
        // The labels share a parent and can use their geometry; bottom() is the last pixel inside,
        // so 1 is taken off as with right().
        for (std::size_t i = 1; i < labels.size(); ++i)
            EXPECT_EQ(labels[i]->geometry().top() - labels[i - 1]->geometry().bottom() - 1, 8) << i;
    }
}

// A text that gains or loses its roll while it stays selected (an edit from elsewhere) shows
// the section of what it is now.
TEST_F(ItemInspector, ATextThatGainsOrLosesItsRollShowsWhatItIsNow) {
    project->selectTextOverlays({text.id});
    struct Case {
        const char* name;
        bool rolls;
    };
    // The roll comes twice, so that a section which has already changed to a number and back has
    // to manage it again.
    const std::vector<Case> cases = {{"gains a roll", true}, {"loses it", false}, {"gains it again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->mutate([&](TimelineState& s) {
            s.modifyText(text.id, [&](TextOverlay& t) {
                // A text counts as a number when it has a roll; there is no separate flag to keep
                // in step with it.
                if (c.rolls) t.number = ItemRules::defaultRoll();
                else t.number.reset();
            });
        });
        auto* s = section<TextOverlaySection>();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->titleLabel()->text(), c.rolls ? "Number" : "Text");
        // The two forms exclude each other: a number has the roll's controls, and a plain text has
        // the word field and the pencil. What doesn't apply is null, not hidden.
        EXPECT_EQ(s->numberRoll() != nullptr, c.rolls);
        EXPECT_EQ(s->textField() != nullptr, !c.rolls);
        EXPECT_EQ(s->editButton() != nullptr, !c.rolls);
        EXPECT_EQ(s->placementNote()->text().startsWith("Drag the number"), c.rolls);
        if (c.rolls) {
            // Each gain sets a new default roll with grouping on, so this click turns it off in
            // both rounds. It shows that the controls are bound to the roll that is there now.
            s->numberRoll()->thousandsToggle()->click();
            EXPECT_FALSE(overlay(text)->number->groupsThousands) << "the roll's controls edit the roll";
        }
    }
}

// First reads the default roll from the fields, then types beyond the limits, and finally checks
// how the number of decimals affects what the fields show.
TEST_F(ItemInspector, TheNumberRollShowsItsRollAndKeepsEachFieldInRange) {
    project->selectTextOverlays({number.id});
    auto* s = section<TextOverlaySection>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLabel()->text(), "Number");
    EXPECT_EQ(s->editButton(), nullptr);
    EXPECT_EQ(s->textField(), nullptr);
    NumberRollSection* r = s->numberRoll();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stylePicker()->currentText(), "Count up");
    EXPECT_EQ(r->fromField()->field()->text(), "0");
    EXPECT_EQ(r->toField()->field()->text(), "100");
    EXPECT_EQ(r->durationField()->field()->text(), "1.5");
    EXPECT_EQ(r->delayField()->field()->text(), "0");
    EXPECT_EQ(r->decimalsLabel()->text(), "0");
    EXPECT_TRUE(r->thousandsToggle()->isChecked());

    // Values beyond a limit are stored as the limit: 25 becomes 20, 75 becomes 60, and minus five
    // thousand million becomes minus one thousand million.
    type(r->durationField(), "25");
    EXPECT_DOUBLE_EQ(overlay(number)->number->duration, 20);
    type(r->delayField(), "75");
    EXPECT_DOUBLE_EQ(overlay(number)->number->delay, 60);
    type(r->fromField(), "-5000000000");
    EXPECT_DOUBLE_EQ(overlay(number)->number->from, -1e9);
    choose(r->stylePicker(), static_cast<int>(NumberRollStyle::odometer));
    const int steps = undoSteps();
    // The picker reports a choice by the user even when the entry is the same, so the section
    // itself has to see that nothing changed.
    choose(r->stylePicker(), static_cast<int>(NumberRollStyle::odometer));
    EXPECT_EQ(undoSteps(), steps) << "the style already chosen records nothing";
    r->thousandsToggle()->click();
    EXPECT_FALSE(overlay(number)->number->groupsThousands);
    r->prefixField()->setFocus();
    QTest::keyClicks(r->prefixField(), "$ ");
    EXPECT_EQ(overlay(number)->number->prefix, "$ ");
    // One for the thousands toggle and two for the characters of the prefix.
    EXPECT_EQ(undoSteps(), steps + 3) << "one step per character";

    scrub(r->toField(), 150);
    EXPECT_DOUBLE_EQ(overlay(number)->number->to, 250);
    EXPECT_EQ(undoSteps(), steps + 4);
    undo();
    EXPECT_DOUBLE_EQ(overlay(number)->number->to, 100);

    // Each step up is an edit of its own, from 0 decimals to 2.
    r->decimalsStepper()->stepUp();
    r->decimalsStepper()->stepUp();
    EXPECT_EQ(overlay(number)->number->fractionDigits, 2);
    // Taken from the present section again, since the edits above may have replaced the controls.
    r = section<TextOverlaySection>()->numberRoll();
    EXPECT_EQ(r->decimalsLabel()->text(), "2");
    // With no decimals this would have to show as a whole number; with two it shows in full.
    project->mutate([&](TimelineState& st) { st.modifyText(number.id, [](TextOverlay& t) { t.number->to = 12.25; }); });
    EXPECT_EQ(r->toField()->field()->text(), "12.25") << "the fields show the roll's decimals";
    undo();
    // Four more from 2 would make 6, but the roll stops at 4 decimals.
    for (int i = 0; i < 4; ++i) r->decimalsStepper()->stepUp();
    EXPECT_EQ(overlay(number)->number->fractionDigits, 4);
    while (project->canUndo()) project->undo();
    // With the history used up, the roll equals the one from SetUp, so none of the edits above,
    // clamped ones included, left something behind.
    EXPECT_EQ(*overlay(number)->number, *number.number);
}

}  // namespace
