// The wheel as a person turns it: real clicks and wheel notches through the X server (xdotool,
// under openbox), over every inspector control that takes focus. Unfocused, a notch scrolls the
// column and edits nothing; after a click into the control (a picker's list closed again with
// Escape), one notch steps its value by one step as one undo step, the column stays, and the
// control keeps its focus, so a second notch steps again. The sections' own sliders take focus
// from a click and from Tab as the others do. Runs in the entry
// tavlen_editor_tests.inspector_window_manager, which starts the X server.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tests/editor/inspector/InspectorWheelProject.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tavlen::testing {
namespace {

// Counts the wheel events the window system delivers to the application's widgets.
class WheelCounter : public QObject {
public:
    WheelCounter() { qApp->installEventFilter(this); }
    ~WheelCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && event->spontaneous() && watched->isWidgetType()) ++count;
        return false;
    }
};

enum class Kind { picker, spinBox, slider, numberField };

Kind kindOf(const QWidget* w) {
    if (qobject_cast<const ScrubbableNumberField*>(w)) return Kind::numberField;
    if (qobject_cast<const QComboBox*>(w)) return Kind::picker;
    if (qobject_cast<const QAbstractSpinBox*>(w)) return Kind::spinBox;
    return Kind::slider;
}

// The number the control shows: a picker's choice, a spin box's value, a field's number, and for
// a slider of a labelled row the number of its field (the row steps by that).
double shown(const QWidget* w) {
    if (const auto* f = qobject_cast<const ScrubbableNumberField*>(w)) return f->currentValue();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex();
    if (const auto* s = qobject_cast<const QSpinBox*>(w)) return s->value();
    if (const auto* row = qobject_cast<const InspectorSliderRow*>(w->parentWidget()))
        return row->numberField()->field()->currentValue();
    if (const auto* s = qobject_cast<const InspectorSlider*>(w)) return s->shownValue();
    return qobject_cast<const QAbstractSlider*>(w)->value();
}

// Where one notch up (+1) or down (−1) takes the value, or the value itself where it cannot go.
// A picker goes back on a notch up; the other controls go up by their step (one shown unit).
double afterNotch(const QWidget* w, double value, int notch) {
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        // The next choice that can be chosen: a separator is passed over.
        for (int i = static_cast<int>(value) - notch; i >= 0 && i < c->count(); i -= notch)
            if (c->model()->flags(c->model()->index(i, c->modelColumn())) & Qt::ItemIsEnabled) return i;
        return value;
    }
    if (const auto* s = qobject_cast<const QSpinBox*>(w))
        return std::clamp(value + notch * s->singleStep(), double(s->minimum()), double(s->maximum()));
    // A section's own slider (speed, volume, a transition's length) steps by its notch step.
    if (const auto* s = qobject_cast<const InspectorSlider*>(w))
        return std::clamp(value + notch * s->notchStep(), s->lower(), s->upper());
    const ScrubbableNumberField* f = qobject_cast<const ScrubbableNumberField*>(w);
    if (const auto* row = qobject_cast<const InspectorSliderRow*>(w->parentWidget())) f = row->numberField()->field();
    if (!f) return value;
    return std::clamp(value + notch, f->minValue(), f->maxValue());
}

bool holdsFocus(const QWidget* w) {
    if (const auto* f = qobject_cast<const ScrubbableNumberField*>(w)) return f->isEditing() && f->hasFocus();
    return w->hasFocus();
}

// The point a person clicks to give the control focus, in global coordinates: a slider's handle
// (elsewhere on the groove the click would move it), a spin box's text, a field's or picker's middle.
QPoint clickPoint(QWidget* w) {
    if (auto* s = qobject_cast<QSlider*>(w)) {
        const int length = s->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, s);
        const int at = QStyle::sliderPositionFromValue(s->minimum(), s->maximum(), s->value(), s->width() - length);
        return s->mapToGlobal(QPoint(at + length / 2, s->height() / 2));
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        if (auto* edit = spin->findChild<QLineEdit*>()) return edit->mapToGlobal(edit->rect().center());
    return w->mapToGlobal(w->rect().center());
}

// Which of the sections' own sliders `w` is, by the section it lies in; none for another control.
const char* sectionSliderName(const QWidget* w) {
    if (!qobject_cast<const InspectorSlider*>(w)) return nullptr;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->inherits("tavlen::ClipSpeedBlock")) return "speed";
        if (p->inherits("tavlen::SoundSceneControls")) return nullptr;
        if (p->inherits("tavlen::ClipSoundSection")) return "volume";
        if (p->inherits("tavlen::TransitionControls")) return "transition length";
    }
    return nullptr;
}

class InspectorWheelOnX : public ::testing::Test, public InspectorWheelProject {
protected:
    InspectorWheelOnX() : InspectorWheelProject(520) {}

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "runs on an X server: tavlen_editor_tests.inspector_window_manager";
        window->move(40, 40);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(turnEventsUntil([&] { return window->isActiveWindow(); }))
            << "the window manager gave the window no focus";
    }

    void showInColumn(QWidget* control) {
        view->scrollArea()->ensureWidgetVisible(control, 10, 60);
        turnEvents(20);
    }

    // One real notch over the control's click point; true once the application has it.
    bool notchOver(QWidget* control, int notch) {
        const int before = wheels.count;
        const QPoint at = clickPoint(control);
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", notch > 0 ? "4" : "5"});
        const bool arrived = turnEventsUntil([&] { return wheels.count > before; });
        for (int i = 0; i < 5; ++i) turnEvents(10);
        return arrived;
    }

    // A click into the control, as a person gives it focus; true once it has it.
    bool clickInto(QWidget* control) {
        const QPoint at = clickPoint(control);
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        if (auto* picker = qobject_cast<QComboBox*>(control)) {
            // The click opens its list; Escape closes it again, the focus staying on the picker.
            if (!turnEventsUntil([&] { return picker->view()->isVisible(); })) return false;
            xdotool({"key", "Escape"});
            if (!turnEventsUntil([&] { return !picker->view()->isVisible(); })) return false;
        }
        return turnEventsUntil([&] { return holdsFocus(control); });
    }

    WheelCounter wheels;
};

TEST_F(InspectorWheelOnX, ARealNotchStepsAFocusedControlOnceAndScrollsPastAnUnfocusedOne) {
    int controls = 0;
    std::vector<Kind> kinds;
    std::vector<std::string> sectionSliders;
    for (const auto& [name, select] : selections()) {
        select();
        for (int i = 0; i < 5; ++i) turnEvents(10);
        ASSERT_TRUE(view->currentSection()) << name;
        std::vector<QPointer<QWidget>> found;
        for (QWidget* w : wheelControls(*view->currentSection(), true))
            if (w->focusPolicy() != Qt::NoFocus || kindOf(w) == Kind::numberField) found.emplace_back(w);
        for (const QPointer<QWidget>& control : found) {
            if (!control || !control->isVisible() || !control->isEnabled()) continue;
            SCOPED_TRACE(std::string(name) + ": " + describeControl(control));
            ++controls;
            kinds.push_back(kindOf(control));
            if (const char* slider = sectionSliderName(control)) sectionSliders.push_back(slider);

            // Unfocused: the column scrolls where it can, and nothing is edited.
            showInColumn(control);
            const double start = shown(control);
            const int notch = afterNotch(control, start, 1) != start ? 1 : -1;
            TimelineState before = project->state();
            int steps = undoSteps();
            int offset = bar()->value();
            ASSERT_TRUE(notchOver(control, notch)) << "no wheel event arrived";
            EXPECT_EQ(shown(control), start);
            EXPECT_TRUE(project->state() == before);
            EXPECT_EQ(undoSteps(), steps);
            EXPECT_FALSE(holdsFocus(control)) << "the wheel gave it focus";
            const bool canScroll = notch > 0 ? offset > bar()->minimum() : offset < bar()->maximum();
            EXPECT_EQ(bar()->value() != offset, canScroll) << offset << " of " << bar()->maximum();

            // Focused by a click: each notch is one step of the value and one undo step.
            showInColumn(control);
            ASSERT_TRUE(clickInto(control)) << "a click gave it no focus";
            ASSERT_EQ(shown(control), start) << "the click changed it";
            before = project->state();
            steps = undoSteps();
            double expected = start;
            for (const int turn : {notch, -notch}) {
                SCOPED_TRACE(turn > 0 ? "a notch up" : "a notch down");
                offset = bar()->value();
                const double next = afterNotch(control, expected, turn);
                ASSERT_TRUE(notchOver(control, turn)) << "no wheel event arrived";
                ASSERT_TRUE(control) << "the section was built anew";
                // A position goes through the canvas's fractions and back, a volume through gain.
                EXPECT_NEAR(shown(control), next, qobject_cast<InspectorSlider*>(control.data()) ? 1e-3 : 1e-6);
                EXPECT_EQ(undoSteps(), steps + (next != expected ? 1 : 0));
                steps = undoSteps();
                EXPECT_TRUE(holdsFocus(control)) << "the notch took its focus";
                EXPECT_EQ(bar()->value(), offset) << "the column scrolled instead";
                expected = next;
            }
            // Leaving it records nothing more; the two steps undo to where it started.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            turnEvents(10);
            EXPECT_EQ(undoSteps(), steps) << "leaving the control recorded an edit";
            while (undoSteps() > static_cast<int>(0) && !(project->state() == before)) project->undo();
            turnEvents(10);
            EXPECT_TRUE(project->state() == before);
            project->removeAllUndoActions();
        }
    }
    // The table holds every kind of control, not an empty list: the sections' own sliders
    // (speed, volume, a transition's length) among them.
    for (const Kind kind : {Kind::picker, Kind::spinBox, Kind::slider, Kind::numberField})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << static_cast<int>(kind);
    for (const char* slider : {"speed", "volume", "transition length"})
        EXPECT_TRUE(std::find(sectionSliders.begin(), sectionSliders.end(), slider) != sectionSliders.end()) << slider;
    EXPECT_GE(controls, 20);
    RecordProperty("controls", controls);
}

// The sections' own sliders take focus as every other slider does: a click on the handle gives
// it (and moves nothing), Tab leaves it and Shift+Tab comes back to it, real keys all.
TEST_F(InspectorWheelOnX, TheSectionsOwnSlidersTakeFocusFromAClickAndFromTab) {
    std::vector<std::string> reached;
    for (const auto& [name, select] : selections()) {
        select();
        for (int i = 0; i < 5; ++i) turnEvents(10);
        ASSERT_TRUE(view->currentSection()) << name;
        std::vector<QPointer<InspectorSlider>> sliders;
        for (InspectorSlider* s : view->currentSection()->findChildren<InspectorSlider*>())
            if (sectionSliderName(s) && s->isVisibleTo(view->currentSection()) && s->isEnabled()) sliders.emplace_back(s);
        for (const QPointer<InspectorSlider>& slider : sliders) {
            ASSERT_TRUE(slider);
            SCOPED_TRACE(std::string(name) + ": " + sectionSliderName(slider));
            showInColumn(slider);
            const double start = slider->shownValue();
            ASSERT_TRUE(clickInto(slider)) << "a click on the handle gave it no focus";
            EXPECT_EQ(slider->shownValue(), start) << "the click moved it";
            xdotool({"key", "Tab"});
            EXPECT_TRUE(turnEventsUntil([&] { return !slider->hasFocus(); })) << "Tab did not leave it";
            xdotool({"key", "shift+Tab"});
            EXPECT_TRUE(turnEventsUntil([&] { return slider->hasFocus(); })) << "Shift+Tab passed over it";
            reached.push_back(sectionSliderName(slider));
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            project->removeAllUndoActions();
        }
    }
    for (const char* slider : {"speed", "volume", "transition length"})
        EXPECT_TRUE(std::find(reached.begin(), reached.end(), slider) != reached.end()) << slider;
}

}  // namespace
}  // namespace tavlen::testing
