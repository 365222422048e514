/*
 * Builds the panel's window around a view that refers to the model, then moves, shows and hides
 * that window. The constructor makes the model first, hands it to the view and places the window
 * while it is still hidden. orderFront() marks the native window, shows it and raises it;
 * orderOut() only hides it, so the same window and model serve the next showing.
 */
#include "Tavlen/editor/recording/ScreenRecordingControlPanel.h"

#include "Tavlen/editor/recording/ControlPanelPlacement.h"
#include "Tavlen/editor/recording/ControlPanelView.h"
#include "Tavlen/editor/recording/RecorderX11Window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace tavlen {

namespace {

ScreenRect screenRectOf(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// The panel's window: a frameless tool window that a drag on its background moves.
class ControlPanelWindow : public QWidget {
public:
    ControlPanelWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(ScreenRecordingControlPanel::panelWidth, ScreenRecordingControlPanel::panelHeight);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        // The one-pixel pen draws one pixel beyond the rectangle's width and height, so the 232 by
        // 44 window needs 231 by 43 to keep its right and bottom edges visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // Moved by hand rather than by the window manager's move, which would give it the focus.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        // The grab point is the pointer's offset inside the window: a press at (510, 310) on a
        // window at (500, 300) keeps (10, 10), and moving the pointer to (600, 400) puts the
        // window at (590, 390).
        grab_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The held-button test keeps a move with only another button down from dragging the
        // window.
        if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - grab_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        dragging_ = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    QPoint grab_;
    bool dragging_ = false;
};

}  // namespace

ScreenRecordingControlPanel::ScreenRecordingControlPanel(ScreenRecordingPanelPlacement placement,
                                                         std::function<void()> onStop, QObject* parent)
    : QObject(parent), model_(std::make_unique<Model>()), window_(std::make_unique<ControlPanelWindow>()) {
    // An empty callback is not passed on, so the model keeps its initial no-op.
    if (onStop) model_->setOnStop(std::move(onStop));
    auto* column = new QVBoxLayout(window_.get());
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new ControlPanelView(*model_, window_.get());
    column->addWidget(view_);
    place(placement);
}

// Members go in reverse order: window_ takes its child view with it while the model that the view
// refers to still exists.
ScreenRecordingControlPanel::~ScreenRecordingControlPanel() = default;

QWidget* ScreenRecordingControlPanel::panel() const { return window_.get(); }

void ScreenRecordingControlPanel::place(ScreenRecordingPanelPlacement placement) {
    ControlPanelScreens screens;
    QScreen* main = nullptr;
    // The panel itself is left out, as its own screen would otherwise decide where it goes.
    if (QWidget* active = QApplication::activeWindow(); active && active != window_.get()) main = active->screen();
    if (!main) main = QGuiApplication::primaryScreen();
    if (main) screens.mainAvailable = screenRectOf(main->availableGeometry());
    if (const auto list = QGuiApplication::screens(); !list.isEmpty())
        screens.firstAvailable = screenRectOf(list.front()->availableGeometry());
    const auto origin = controlPanelOrigin(placement, {double(panelWidth), double(panelHeight)}, screens);
    if (!origin) return;
    window_->move(int(std::lround(origin->x)), int(std::lround(origin->y)));
}

std::uint32_t ScreenRecordingControlPanel::orderFront() {
    if (!window_->isVisible()) {
        window_->winId();  // the native window, so the marks are on it before it is mapped
        QWindow* handle = window_->windowHandle();
        recorderx11::markCaptureExcluded(handle);
        recorderx11::addStickyStateBeforeMap(handle);
        window_->show();
        // Before mapping, a window state is a property on the window; afterwards it has to be
        // asked of the window manager, hence a step on each side of show().
        recorderx11::requestStickyState(handle);
    }
    window_->raise();
    if (!recorderx11::isActive()) return 0;
    return static_cast<std::uint32_t>(window_->winId());
}

void ScreenRecordingControlPanel::orderOut() { window_->hide(); }

}  // namespace tavlen
