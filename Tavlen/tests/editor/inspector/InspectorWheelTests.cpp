// Scrolling the inspector never edits: a wheel notch over any picker, spin box, slider or number
// field of any section, handed over as the window system hands it (to the window, at the pointer), scrolls
// the column and changes nothing while that control has no focus, and gives it no focus; once
// a picker has focus, the wheel steps its value as one undo step.
#include "Tavlen/tests/editor/inspector/InspectorWheelProject.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen::testing {
namespace {

bool isPicker(const QWidget* w) { return qobject_cast<const QComboBox*>(w) || qobject_cast<const QSpinBox*>(w); }

int shownValue(const QWidget* w) {
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex();
    if (const auto* s = qobject_cast<const QSpinBox*>(w)) return s->value();
    if (const auto* s = qobject_cast<const QAbstractSlider*>(w)) return s->value();
    if (const auto* f = qobject_cast<const ScrubbableNumberField*>(w)) return static_cast<int>(f->currentValue() * 100);
    return 0;
}

// The notch that would move the control's value, were it to take the wheel: up (+1) steps a
// picker back and a spin box or slider up.
int notchThatMoves(const QWidget* w) {
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex() > 0 ? 1 : -1;
    if (const auto* s = qobject_cast<const QSpinBox*>(w)) return s->value() < s->maximum() ? 1 : -1;
    if (const auto* s = qobject_cast<const QAbstractSlider*>(w)) return s->value() < s->maximum() ? 1 : -1;
    return 1;
}

// One notch of the wheel over the middle of `over`, as the window system delivers it: to the
// window, which hands it to the widget under the pointer and on to its parents.
void turnWheel(QWidget* over, int notches) {
    QWidget* top = over->window();
    const QPoint middle = over->rect().center();
    QWheelEvent event(QPointF(over->mapTo(top, middle)), QPointF(over->mapToGlobal(middle)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(top->windowHandle(), &event);
    QCoreApplication::processEvents();
}

class InspectorWheel : public ::testing::Test, public InspectorWheelProject {
protected:
    // A column shorter than its sections, so that it has somewhere to scroll.
    InspectorWheel() : InspectorWheelProject(420) {}
    void SetUp() override {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(InspectorWheel, AWheelOverAControlWithoutFocusScrollsTheColumnAndEditsNothing) {
    int controls = 0, scrolled = 0;
    for (const auto& [name, select] : selections()) {
        select();
        settle();
        ASSERT_TRUE(view->currentSection()) << name;
        for (QWidget* control : wheelControls(*view->currentSection(), true)) {
            SCOPED_TRACE(std::string(name) + ": " + describeControl(control));
            ++controls;
            view->scrollArea()->ensureWidgetVisible(control);
            settle();
            QScrollBar* bar = view->scrollArea()->verticalScrollBar();
            const TimelineState before = project->state();
            const int steps = undoSteps(), value = shownValue(control), offset = bar->value();
            const int notch = notchThatMoves(control);
            turnWheel(control, notch);
            EXPECT_EQ(shownValue(control), value);
            EXPECT_TRUE(project->state() == before);
            EXPECT_EQ(undoSteps(), steps);
            EXPECT_FALSE(control->hasFocus()) << "the wheel gave it focus";
            // The column scrolls instead, where it can go that way (a notch up scrolls up).
            const bool canScroll = notch > 0 ? offset > bar->minimum() : offset < bar->maximum();
            EXPECT_EQ(bar->value() != offset, canScroll) << offset << " of " << bar->maximum();
            scrolled += bar->value() != offset;
        }
    }
    // The table covers the pickers of the sections, not an empty list.
    EXPECT_GE(controls, 10);
    EXPECT_GT(scrolled, 0);
}

TEST_F(InspectorWheel, APickerWithFocusStepsItsValueAsOneUndoStep) {
    int pickers = 0;
    for (const auto& [name, select] : selections()) {
        select();
        settle();
        ASSERT_TRUE(view->currentSection()) << name;
        std::vector<QPointer<QWidget>> found;
        for (QWidget* control : wheelControls(*view->currentSection()))
            if (isPicker(control)) found.emplace_back(control);
        for (const QPointer<QWidget>& control : found) {
            if (!control || !control->isVisible()) continue;
            SCOPED_TRACE(std::string(name) + ": " + describeControl(control));
            ++pickers;
            view->scrollArea()->ensureWidgetVisible(control);
            settle();
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const TimelineState before = project->state();
            const int steps = undoSteps(), value = shownValue(control);
            turnWheel(control, notchThatMoves(control));
            // The section stays: the control keeps its focus for the next notch.
            ASSERT_TRUE(control) << "the section was built anew";
            EXPECT_NE(shownValue(control), value);
            EXPECT_TRUE(control->hasFocus());
            EXPECT_FALSE(project->state() == before);
            ASSERT_EQ(undoSteps(), steps + 1);
            project->undo();
            settle();
            EXPECT_TRUE(project->state() == before);
        }
    }
    EXPECT_GE(pickers, 6);
}

}  // namespace
}  // namespace tavlen::testing
