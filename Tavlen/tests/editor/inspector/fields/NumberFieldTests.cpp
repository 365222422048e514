/*
 * Drives the inspector's number fields with synthetic mouse and key events and checks what they
 * show, report and write. Pointer replaces a field's clock and button state, so hold times pass
 * without waiting; it has to be attached before the first press. The NumberField tests use a bare
 * field and record its callbacks, with the formatter checked on its own beside them. The LiveRow
 * tests put whole rows over a real project and follow a gesture from the field through the binding
 * into a live edit, then look at the undo history and the preview's generation.
 */
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/fields/InspectorDurationField.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/editor/inspector/fields/NumberFieldFormatter.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "model/project/Localized.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The field's own clock and mouse button, driven by the test.
struct Pointer {
    double now = 0;
    // What the field reads as the state of the left button. send() keeps it in step with the
    // events; a test sets it by hand to imitate a release the field never received.
    bool down = false;

    // The lambdas read the members at each call, so later changes of now and down reach the field
    // without attaching again.
    void attach(ScrubbableNumberField* f) {
        f->setClock([this] { return now; });
        f->setLeftButtonState([this] { return down; });
    }
    void send(QWidget* w, QEvent::Type type, double x, Qt::KeyboardModifiers keys = {}) {
        const QPointF local(x, 5);
        // Set before the event goes out, because the field may ask for the button state while it
        // handles the event. Every type but a release counts as held, so a move needs a press
        // before it.
        down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, local, w->mapTo(w->window(), local), w->mapToGlobal(local), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, keys);
        QApplication::sendEvent(w, &e);
    }
    void press(QWidget* w, double x) {
        // Time starts again at 0 with each press, so the t given to drag() and release() is
        // seconds since that press.
        now = 0;
        send(w, QEvent::MouseButtonPress, x);
    }
    void drag(QWidget* w, double t, double x, Qt::KeyboardModifiers keys = {}) {
        now = t;
        send(w, QEvent::MouseMove, x, keys);
    }
    void release(QWidget* w, double t, double x, Qt::KeyboardModifiers keys = {}) {
        now = t;
        send(w, QEvent::MouseButtonRelease, x, keys);
    }
};

// A key code of 0 with a text stands for a typed character; a named key such as Escape or Return
// is sent by its code alone.
void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

// Types over the field's text key by key, as a person does after the click selected it all.
void typeOver(QLineEdit* w, const QString& text) {
    w->selectAll();
    // The old text is deleted first, so the field holds exactly the typed characters afterwards,
    // whatever it showed before.
    key(w, Qt::Key_Delete);
    for (const QChar c : text) key(w, 0, QString(c));
}

class NumberField : public ::testing::Test {
protected:
    // The start value 10, the range 0 to 1000 and one decimal are the base of the numbers expected
    // below. The callbacks are hooked up after the first showValue, so the records start empty
    // whatever the setters report.
    void SetUp() override {
        ensureApplication();
        window = std::make_unique<QWidget>();
        window->resize(300, 100);
        field = new ScrubbableNumberField(window.get());
        field->setGeometry(10, 10, 120, 22);
        field->setRange(0, 1000);
        field->setFractionDigits(1);
        field->showValue(10);
        pointer.attach(field);
        field->onCommit = [this](double v) { commits.push_back(v); };
        field->onScrubBegin = [this] { ++begins; };
        field->onScrubChanged = [this](double v) { changes.push_back(v); };
        field->onScrubEnd = [this] { ++ends; };
        field->onScrubCancel = [this] { ++cancels; };
        window->show();
    }
    std::unique_ptr<QWidget> window;
    // Owned by the window as its Qt child, so it is never deleted here and is gone once the window
    // is.
    ScrubbableNumberField* field = nullptr;
    Pointer pointer;
    std::vector<double> commits, changes;
    int begins = 0, ends = 0, cancels = 0;

    // A whole scrub: the move at 0.3 s comes after the hold time, and the release at the same x
    // adds nothing. The result is the start value plus x times the rate of the keys.
    void scrub(double x, Qt::KeyboardModifiers keys = {}) {
        pointer.press(field, 0);
        pointer.drag(field, 0.3, x, keys);
        pointer.release(field, 0.35, x, keys);
    }
};

TEST_F(NumberField, APlainClickStartsEditingWithAllTextSelected) {
    pointer.press(field, 20);
    pointer.release(field, 0.1, 20);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->selectedText(), "10");
    // The counters only go up, so a sum of 0 proves that none of the three callbacks ran.
    EXPECT_EQ(begins + ends + cancels, 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(NumberField, APressThatNeverMovesThreePointsIsAClickAtAnyTime) {
    pointer.press(field, 20);
    // The hold time is long over at 0.5 s, but 22 − 20 is 2 points, under the three a scrub needs.
    // Time alone turns no press into a scrub, so even a release after 3 s is a click.
    pointer.drag(field, 0.5, 22);
    pointer.release(field, 3.0, 22);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(begins, 0);
}

TEST_F(NumberField, ScrubbingFiftyPointsWithEachModifier) {
    struct Case {
        Qt::KeyboardModifiers keys;
        double upper, expected;
    };
    // The expected value is 10 + 50 × rate: 60 at rate 1, 15 with Shift at 0.1, 510 with Alt at
    // 10. With an upper end of 100, the 510 is clamped to 100. Alt and Shift together multiply to
    // 1 and give 60 again, and Control changes nothing.
    const Case cases[] = {{Qt::NoModifier, 1000, 60}, {Qt::ShiftModifier, 1000, 15}, {Qt::AltModifier, 1000, 510},
                          {Qt::AltModifier, 100, 100}, {Qt::ControlModifier, 1000, 60},
                          {Qt::ControlModifier | Qt::ShiftModifier, 1000, 15},
                          {Qt::AltModifier | Qt::ShiftModifier, 1000, 60}};
    for (const Case& c : cases) {
        // The previous case leaves its end value and range in the field, so both are set again;
        // otherwise the next scrub would start from 60 or 510 instead of 10.
        field->setRange(0, c.upper);
        field->showValue(10);
        begins = ends = 0;
        changes.clear();
        scrub(50, c.keys);
        EXPECT_DOUBLE_EQ(field->currentValue(), c.expected);
        EXPECT_EQ(field->text(), field->formatter().string(c.expected));
        EXPECT_EQ(begins, 1);
        EXPECT_EQ(ends, 1);
        ASSERT_FALSE(changes.empty());
        EXPECT_DOUBLE_EQ(changes.back(), c.expected);
        EXPECT_FALSE(field->isScrubbing());
        EXPECT_FALSE(field->isEditing()) << "a scrub does not start editing";
    }
    // Scrubbed values go out through onScrubChanged between begin and end; onCommit is kept for
    // typed text. An owner can therefore treat the two differently.
    EXPECT_TRUE(commits.empty()) << "a scrub never commits";
}

TEST_F(NumberField, EscapeDuringAScrubPutsTheStartValueBack) {
    pointer.press(field, 0);
    pointer.drag(field, 0.3, 40);
    EXPECT_TRUE(field->isScrubbing());
    EXPECT_EQ(field->text(), "50");
    // The field goes back to 10 by itself but sends no change for it. An owner that applied the 50
    // has to restore its own state in onScrubCancel.
    key(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "10");
    EXPECT_DOUBLE_EQ(field->currentValue(), 10);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(changes.size(), 1u) << "the restored value is not reported";
    // The button is still down when Escape ends the scrub, so a release follows. It has to be
    // swallowed, or it would pass for a click and open the text for editing.
    pointer.release(field, 0.5, 40);
    EXPECT_FALSE(field->isEditing()) << "the release after Escape is not a click";
}

TEST_F(NumberField, EscapeBeforeTheThresholdDoesNothing) {
    pointer.press(field, 0);
    // 0.1 s is within the hold time, so the 30 points start nothing. Escape drops the press
    // without a cancel callback, since no begin was reported, and the release that follows is not
    // a click either.
    pointer.drag(field, 0.1, 30);
    key(field, Qt::Key_Escape);
    pointer.release(field, 0.2, 30);
    EXPECT_EQ(begins + ends + cancels, 0);
    EXPECT_FALSE(field->isEditing());
}

TEST_F(NumberField, AMissedReleaseOrAHiddenWindowCancelsTheScrub) {
    pointer.press(field, 0);
    pointer.drag(field, 0.3, 40);
    // No event tells the field about this. It has to find out by asking for the button state
    // itself, which is why the test waits for the cancel instead of expecting it at once.
    pointer.down = false;  // the release went to someone else
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }));
    EXPECT_EQ(field->text(), "10");

    pointer.press(field, 0);
    pointer.drag(field, 0.3, 40);
    // The button still counts as held here, since the drag set it again. The hiding alone cancels,
    // and it does so before hide() returns, as the next check does not wait.
    window->hide();
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(ends, 0);
}

TEST_F(NumberField, TypedTextIsCommittedClampedButNotRounded) {
    struct Case {
        QString typed;
        std::optional<double> committed;
        QString shown;
    };
    // Text that gives no finite number commits nothing and the field returns to 10. 5000 and −3
    // are clamped to the ends, 1000 and 0. 0.25 is committed in full although the field shows one
    // decimal, so the display limit costs the model no precision.
    const Case cases[] = {{"abc", std::nullopt, "10"},
                          {"5000", 1000, "1000"},
                          {"-3", 0, "0"},
                          {"0.25", 0.25, NumberFieldFormatter{QLocale::c(), 1}.string(0.25)},
                          {"inf", std::nullopt, "10"}};
    field->setFormatLocale(QLocale::c());
    for (const Case& c : cases) {
        field->showValue(10);
        commits.clear();
        pointer.press(field, 5);
        pointer.release(field, 0.05, 5);
        ASSERT_TRUE(field->isEditing());
        typeOver(field, c.typed);
        // A model update that arrives during typing is dropped, not kept for later: after "abc" is
        // refused the field shows 10 again and not 77.
        field->showValue(77);
        EXPECT_EQ(field->text(), c.typed) << "the model never overwrites typing";
        key(field, Qt::Key_Return);
        EXPECT_FALSE(field->isEditing());
        EXPECT_EQ(field->text(), c.shown) << c.typed.toStdString();
        if (c.committed) {
            ASSERT_EQ(commits.size(), 1u) << c.typed.toStdString();
            EXPECT_DOUBLE_EQ(commits[0], *c.committed);
        } else {
            EXPECT_TRUE(commits.empty()) << c.typed.toStdString();
        }
    }
}

TEST_F(NumberField, ACommaLocaleReadsAndShowsItsDecimalSeparator) {
    field->setFormatLocale(QLocale(QLocale::German, QLocale::Germany));
    field->showValue(2.5);
    EXPECT_EQ(field->text(), "2,5");
    // The fixture's range ends at 1000, so it is widened before 12345 is shown. German grouping
    // would make that "12.345", which reads as a decimal number to anyone used to a point.
    field->setRange(0, 100000);
    field->showValue(12345);
    EXPECT_EQ(field->text(), "12345") << "no grouping separator";
    pointer.press(field, 5);
    pointer.release(field, 0.05, 5);
    // The typed comma is read by the same locale that formats the value, so "1,5" comes back as
    // 1.5.
    typeOver(field, "1,5");
    key(field, Qt::Key_Return);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_DOUBLE_EQ(commits[0], 1.5);
}

TEST(NumberFieldFormatter, DigitsAndSigns) {
    // The second member is the largest number of decimals, not a fixed count: trailing zeros are
    // dropped, so 2 at one decimal is "2" and 0.5 at two decimals is "0.5".
    const NumberFieldFormatter one{QLocale::c(), 1}, none{QLocale::c(), 0}, two{QLocale::c(), 2};
    EXPECT_EQ(one.string(2), "2");
    EXPECT_EQ(one.string(2.54), "2.5");
    EXPECT_EQ(two.string(0.5), "0.5");
    EXPECT_EQ(none.string(7.6), "8");
    // Rounding gives a negative zero here; the text must not keep its sign as "-0".
    EXPECT_EQ(one.string(-0.01), "0");
    EXPECT_EQ(one.string(-1.26), "-1.3");
    EXPECT_FALSE(one.number(""));
    // 1e999 is beyond the range of a double. It has to be refused like text that is no number, and
    // not passed on as infinity.
    EXPECT_FALSE(one.number("1e999"));
}

// A project with one clip whose opacity the rows edit through live edits, as inspector owners do.
class LiveRow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ProjectServices services;
        services.preview = std::make_shared<tavlen::testing::NoPreviewEngine>();
        services.settings = std::make_shared<InMemorySettingsStore>();
        services.videoEngine = [] { return std::nullopt; };
        project = std::make_unique<VideoEditProject>(std::move(services));
        project->mutate([](TimelineState& s) {
            EditClip c;
            c.sourceURL = "file:///media/a.mov";
            c.sourceDuration = 2;
            s.mainClips = {c};
        });
        // The mutation that adds the clip is itself undoable. Clearing the history makes canUndo()
        // speak only of what the test does.
        project->removeAllUndoActions();
    }
    // The getter reads the project's state anew at each call, so an undo or a cancelled scrub
    // shows up without a new binding. The setter only writes into a live edit; ending that edit is
    // left to the row, which gets the project for it.
    NumberBinding opacity() {
        return {[this] { return project->state().mainClips[0].opacity; },
                [this](double v) { project->liveEdit([v](TimelineState& s) { s.mainClips.edit(0).opacity = v; }); }};
    }
    std::unique_ptr<VideoEditProject> project;
    Pointer pointer;
};

TEST_F(LiveRow, AScaledRowScrubsInDisplayUnitsAndWritesModelUnits) {
    // The scale of 100 turns the model's 0 to 1 into 0 to 100 in the field. A drag of 63 points to
    // the left takes 100 to 37, and the model receives 37 / 100 = 0.37.
    InspectorSliderRow row({"Opacity", 0, 1, false, 100, 0, "%"}, opacity(), project.get());
    row.resize(300, 24);
    row.show();
    ScrubbableNumberField* f = row.numberField()->field();
    EXPECT_EQ(f->minValue(), 0);
    EXPECT_EQ(f->maxValue(), 100);
    EXPECT_EQ(f->text(), "100");
    pointer.attach(f);
    // Taken before the press, so a rebuild at any point of the gesture would show as a changed
    // number.
    const auto generation = project->preview().generation();
    pointer.press(f, 0);
    pointer.drag(f, 0.3, -63);
    EXPECT_TRUE(project->isInLiveEdit());
    pointer.release(f, 0.4, -63);
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 0.37);
    EXPECT_FALSE(project->isInLiveEdit());
    EXPECT_EQ(project->preview().generation(), generation) << "rebuildsPreview false: no rebuild";
    ASSERT_TRUE(project->canUndo());
    project->undo();
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 1) << "the whole scrub is one undo step";
    EXPECT_FALSE(project->canUndo());
    EXPECT_EQ(row.unitLabel()->text(), "%");

    // A change of the interface language reaches the row through its window's locale.
    setLocalizedLookup([](std::string_view english) { return english == "Opacity" ? std::string("Opacidad") : std::string(english); });
    // The lookup is replaced before the locale changes, because the locale change is what makes
    // the row fetch its title again.
    row.setLocale(QLocale(QLocale::Spanish));
    EXPECT_EQ(row.titleLabel()->text(), "Opacidad");
    EXPECT_EQ(f->locale().language(), QLocale::Spanish);
    // The lookup is shared by the whole process, so it is cleared for the tests that run after
    // this one.
    setLocalizedLookup({});
}

TEST_F(LiveRow, EndingTheGestureRebuildsWhenTheRowSaysSo) {
    InspectorSliderRow row({"Opacity", 0, 1, true, 100, 0, ""}, opacity(), project.get());
    EXPECT_EQ(row.unitLabel(), nullptr);
    QSlider* s = row.slider();
    // setSliderDown sends the slider's pressed and released signals as a mouse would. The two
    // values set in between belong to one gesture, so a single undo later goes back to 1 and not
    // to the quarter.
    s->setSliderDown(true);
    s->setValue(InspectorSliderRow::sliderSteps / 4);
    s->setValue(InspectorSliderRow::sliderSteps / 2);
    EXPECT_TRUE(project->isInLiveEdit());
    // Read while the gesture is still running, so the increase checked below can only come from
    // the release.
    const auto generation = project->preview().generation();
    s->setSliderDown(false);  // the release
    EXPECT_FALSE(project->isInLiveEdit());
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 0.5);
    EXPECT_GT(project->preview().generation(), generation);
    EXPECT_EQ(row.numberField()->field()->text(), "50");
    project->undo();
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 1);
}

TEST_F(LiveRow, ACancelledScrubPutsTheModelBack) {
    InspectorSliderRow row({"Opacity", 0, 1, true, 100, 0, ""}, opacity(), project.get());
    row.show();
    ScrubbableNumberField* f = row.numberField()->field();
    pointer.attach(f);
    pointer.press(f, 0);
    pointer.drag(f, 0.3, -40);
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 0.6);
    // The drag had already written 0.6 into the model. The cancel has to take that back and close
    // the live edit without leaving an undo step, since nothing has changed in the end.
    key(f, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 1);
    EXPECT_FALSE(project->isInLiveEdit());
    EXPECT_FALSE(project->canUndo());
    EXPECT_EQ(f->text(), "100");
}

TEST_F(LiveRow, StepButtonsClampAndAreDisabledAtTheEnds) {
    // 0.995 is shown in units of 100 as 99.5, so one step up would give 100.5 and is clamped to
    // 100, which is 1 in the model. The step down then goes from 100 to 99, written as 0.99.
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).opacity = 0.995; });
    project->removeAllUndoActions();
    InspectorSliderRow row({"Opacity", 0, 1, false, 100, 0, ""}, opacity(), project.get());
    InspectorScrubbableNumberField* n = row.numberField();
    ASSERT_TRUE(n->increaseButton()->isEnabled());
    n->increaseButton()->click();
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 1) << "lands exactly on the upper end";
    EXPECT_FALSE(n->increaseButton()->isEnabled());
    EXPECT_TRUE(n->decreaseButton()->isEnabled());
    EXPECT_FALSE(project->isInLiveEdit()) << "a step is a whole gesture";
    EXPECT_TRUE(project->canUndo());
    n->decreaseButton()->click();
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 0.99) << "one displayed unit, not rounded";
}

// "chevron.up" and "chevron.down": an open chevron whose inside is the ground, not a filled
// triangle.
TEST_F(LiveRow, TheStepButtonsShowOpenChevrons) {
    // In the middle of the range both buttons are enabled; at an end one of them would be drawn
    // disabled and could be too pale for the limits below.
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).opacity = 0.5; });
    InspectorSliderRow row({"Opacity", 0, 1, false, 100, 0, ""}, opacity(), project.get());
    InspectorScrubbableNumberField* n = row.numberField();
    auto darkness = [](const QImage& image, QPoint at) { return 255 - qGray(image.pixel(at)); };
    struct Case {
        const char* what;
        QToolButton* button;
        int apex;    // rows from the centre: where the chevron's point lies
        int inside;  // where a filled triangle would be ink and a chevron is open
    };
    const Case cases[] = {{"increase", n->increaseButton(), -2, 1}, {"decrease", n->decreaseButton(), 1, -2}};
    for (const Case& c : cases) {
        const QImage image = c.button->grab().toImage();
        ASSERT_FALSE(image.isNull()) << c.what;
        const QPoint centre(image.width() / 2, image.height() / 2);
        // Takes the darker of two neighbouring rows, since the point may land one row off the
        // centre line's estimate: −2 and −1 for the increase button, 1 and 0 for the decrease
        // button.
        const int apex = std::max(darkness(image, centre + QPoint(0, c.apex)), darkness(image, centre + QPoint(0, c.apex + (c.apex < 0 ? 1 : -1))));
        const int inside = darkness(image, centre + QPoint(0, c.inside));
        // The corner pixel gives the button's own background, so the limits are differences from
        // it and do not depend on how light the style is.
        const int ground = darkness(image, QPoint(0, 0));
        EXPECT_GT(apex, ground + 40) << c.what << ": the point is drawn";
        EXPECT_LT(inside, ground + 15) << c.what << ": the chevron is open below its point";
    }
}

TEST_F(LiveRow, TheDurationFieldNeverScrubsBelowItsFloor) {
    double duration = 3;
    std::vector<double> live;
    // The binding holds the committed duration, and the second callback receives the values during
    // a scrub. The live edit writes a tenth of the duration into the opacity only so that the
    // project has a gesture to open and close.
    InspectorDurationField d({[&] { return duration; }, [&](double v) { duration = v; }},
                             [&](double v) {
                                 live.push_back(v);
                                 project->liveEdit([v](TimelineState& s) { s.mainClips.edit(0).opacity = v / 10; });
                             },
                             project.get());
    d.show();
    ScrubbableNumberField* f = d.numberField()->field();
    EXPECT_EQ(f->minValue(), 0.2);
    EXPECT_EQ(f->maxValue(), 600);
    EXPECT_EQ(f->text(), "3");
    EXPECT_EQ(d.unitLabel()->text(), "s");
    pointer.attach(f);
    pointer.press(f, 0);
    // 3 − 100 would be −97, so the field has to clamp to 0.2 before it reports; every reported
    // value is checked, not just the last.
    pointer.drag(f, 0.3, -100);
    const auto generation = project->preview().generation();
    pointer.release(f, 0.4, -100);
    ASSERT_FALSE(live.empty());
    for (double v : live) EXPECT_GE(v, 0.2);
    EXPECT_FALSE(project->isInLiveEdit());
    EXPECT_EQ(project->preview().generation(), generation) << "a scrub end never rebuilds";
    EXPECT_DOUBLE_EQ(duration, 3) << "a scrub does not write the binding";

    pointer.press(f, 5);
    pointer.release(f, 0.45, 5);
    // Typed text goes through the binding, unlike the scrub before it, and is clamped to the upper
    // end: 900 becomes 600.
    typeOver(f, "900");
    key(f, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(duration, 600);
}

// A step adds one shown unit and clamps the sum into the field's range: an item already longer
// than the 600 s upper bound lands on the bound.
TEST_F(LiveRow, AStepClampsTheSumIntoTheRange) {
    struct Case {
        double from;
        bool down;
        double expected;
    };
    // From 700 a step down gives 699, which clamps to 600, while a step up leaves 700 alone. 599.5
    // up would be 600.5 and lands on 600. 0.1 lies under the floor of 0.2: a step down leaves it,
    // a step up gives 1.1.
    const Case cases[] = {{700, true, 600}, {700, false, 700}, {600.5, true, 599.5}, {600, true, 599},
                          {599.5, false, 600}, {0.1, true, 0.1}, {0.1, false, 1.1}, {3, true, 2}};
    for (const Case& c : cases) {
        double duration = c.from;
        InspectorDurationField d({[&] { return duration; }, [&](double v) { duration = v; }}, {}, project.get());
        InspectorScrubbableNumberField* n = d.numberField();
        QToolButton* button = c.down ? n->decreaseButton() : n->increaseButton();
        // A case whose expected value equals its start, such as 700 up, is one where no step may
        // be taken.
        if (button->isEnabled()) button->click();
        EXPECT_DOUBLE_EQ(duration, c.expected) << c.from << (c.down ? " down" : " up");
    }
    // Below the lower end the increase lands on that end, never on a value still outside.
    double v = -5;
    InspectorScrubbableNumberField field({[&] { return v; }, [&](double x) { v = x; }}, 0, 10, 0, 60);
    // −5 + 1 is −4, still below the range, so the clamp brings it to 0.
    field.increaseButton()->click();
    EXPECT_DOUBLE_EQ(v, 0);
}

}  // namespace

namespace {
TEST_F(LiveRow, LooksRight) {
    QWidget host;
    host.resize(260, 60);
    host.setAutoFillBackground(true);
    // The host owns both rows as their parent, so they are not deleted here.
    auto* row = new InspectorSliderRow({"Opacity", 0, 1, true, 100, 0, "%"}, opacity(), project.get(), &host);
    row->setGeometry(8, 6, 244, 22);
    double duration = 12.5;
    auto* d = new InspectorDurationField({[&] { return duration; }, [&](double v) { duration = v; }}, {}, project.get(),
                                         &host);
    d->setGeometry(8, 32, 100, 22);
    d->refresh();
    host.show();
    const QImage image = host.grab().toImage();
    image.save("/tmp/orvik-inspector-fields.png");
    // The numbers fit their fields, which sit right of the slider.
    for (ScrubbableNumberField* f : {row->numberField()->field(), d->numberField()->field()})
        EXPECT_LE(f->fontMetrics().horizontalAdvance(f->text()) + 6, f->width()) << f->text().toStdString();
    EXPECT_EQ(row->numberField()->width(), 50);
    EXPECT_EQ(d->numberField()->width(), 54);
    // Coordinates are whole numbers, so this lets the field touch the slider's right edge but not
    // overlap it.
    EXPECT_GT(row->numberField()->x(), row->slider()->x() + row->slider()->width() - 1);
}
}  // namespace
