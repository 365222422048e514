// Scrolling the inspector never edits: a wheel notch over any picker, spin box or slider of any
// section, handed over as the window system hands it (to the window, at the pointer), scrolls
// the column and changes nothing while that control has no focus, and gives it no focus; once
// a picker has focus, the wheel steps its value as one undo step.
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "model/edits/TextOverlayEdits.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavlen::testing {
namespace {

MediaInfo wheelMovieInfo() {
    MediaInfo info;
    info.displaySize = {1920, 1080};
    info.duration = 75;
    info.hasAudio = true;
    return info;
}

// The controls a wheel turn could change: pickers, spin boxes and sliders (a scroll bar only
// scrolls), shown and enabled.
std::vector<QWidget*> wheelControls(QWidget& section) {
    std::vector<QWidget*> found;
    for (QWidget* w : section.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&section) || !w->isEnabled()) continue;
        const bool slider = qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w);
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || slider) found.push_back(w);
    }
    return found;
}

bool isPicker(const QWidget* w) { return qobject_cast<const QComboBox*>(w) || qobject_cast<const QSpinBox*>(w); }

int shownValue(const QWidget* w) {
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex();
    if (const auto* s = qobject_cast<const QSpinBox*>(w)) return s->value();
    if (const auto* s = qobject_cast<const QAbstractSlider*>(w)) return s->value();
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

std::string describe(const QWidget* w) {
    std::string what = w->metaObject()->className();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) what += " \"" + c->currentText().toStdString() + "\"";
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) return what + " in " + p->objectName().toStdString();
    return what;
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

class InspectorWheel : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        project = projectWithoutPreview();
        // Two movies with sound, one after the other: a seam between them.
        const auto movie = [](const char* url, double start, double length) {
            EditClip clip;
            clip.sourceURL = url;
            clip.timelineStart = start;
            clip.sourceDuration = length;
            clip.info = wheelMovieInfo();
            return clip;
        };
        a = movie("file:///media/Harbour at dawn.mov", 0, 10);
        b = movie("file:///media/Market.mov", 10, 3);
        text = TextOverlayEdits::newText(0);
        text.text = "Summer";
        number = TextOverlayEdits::newNumberRoll(0);
        shape = ShapeAnnotation(platform::Uuid::random(), ShapeKind::rectangle, 0, 2, SubtitleColor::yellow, 6, 0.5,
                                0.5, 0.3, 0.2, 0);
        project->mutate([&](TimelineState& s) {
            s.mainClips = {a, b};
            s.shapes = {shape};
            TextOverlayEdits::appendTextOverlayOnNewRow(s, text);
            TextOverlayEdits::appendTextOverlayOnNewRow(s, number);
        });
        project->removeAllUndoActions();
        // A column shorter than its sections, so that it has somewhere to scroll.
        window = std::make_unique<QWidget>();
        window->resize(VideoEditInspectorView::idealWidth, 420);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new VideoEditInspectorView(*project, project->clock(), &project->clock().whilePaused(), [] {},
                                          window.get());
        layout->addWidget(view);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    static void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    int undoSteps() const { return static_cast<int>(project->history().undoDepth()); }

    // Every selection that shows pickers, spin boxes or sliders.
    std::vector<std::pair<const char*, std::function<void()>>> selections() {
        return {
            {"a video clip before another", [&] { project->selectClips({a.id}); }},
            {"two clips", [&] { project->selectClips({a.id, b.id}); }},
            {"a seam", [&] { project->selectTransitionSeam(a.id); }},
            {"a text", [&] { project->selectTextOverlays({text.id}); }},
            {"a rolling number", [&] { project->selectTextOverlays({number.id}); }},
            {"a shape", [&] { project->selectShapes({shape.id}); }},
        };
    }

    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QWidget> window;
    VideoEditInspectorView* view = nullptr;
    EditClip a, b;
    TextOverlay text, number;
    ShapeAnnotation shape;
};

TEST_F(InspectorWheel, AWheelOverAControlWithoutFocusScrollsTheColumnAndEditsNothing) {
    int controls = 0, scrolled = 0;
    for (const auto& [name, select] : selections()) {
        select();
        settle();
        ASSERT_TRUE(view->currentSection()) << name;
        for (QWidget* control : wheelControls(*view->currentSection())) {
            SCOPED_TRACE(std::string(name) + ": " + describe(control));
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
            SCOPED_TRACE(std::string(name) + ": " + describe(control));
            ++pickers;
            view->scrollArea()->ensureWidgetVisible(control);
            settle();
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const TimelineState before = project->state();
            const int steps = undoSteps(), value = shownValue(control);
            turnWheel(control, notchThatMoves(control));
            // A rolling number's decimals build its section anew (its fields show that many).
            if (control) {
                EXPECT_NE(shownValue(control), value);
            }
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
