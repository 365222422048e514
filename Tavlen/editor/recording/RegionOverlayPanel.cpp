/*
 * A frameless window that covers one screen and hosts its selection view. It bypasses the window
 * manager, so it places itself and takes the keyboard by a grab. orderFront shows it and starts
 * watching its native window, makeKey then claims the keyboard, and orderOut gives it back and
 * hides the panel.
 */
#include "Tavlen/editor/recording/RegionOverlayPanel.h"

#include "Tavlen/editor/recording/RegionSelectionView.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

namespace tavlen {

RegionOverlayPanel::RegionOverlayPanel(RegionSelectionView* view)
    : QWidget(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      selectionView_(view) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Orvik region"));
    // From here the panel owns the view and deletes it with itself.
    view->setParent(this);
    view->move(0, 0);
    const ScreenRect frame = view->screenRef().display.boundsInPoints.standardized();
    setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                static_cast<int>(frame.height));
}

void RegionOverlayPanel::orderFront() {
    if (QScreen* screen = selectionView_->screenRef().screen) setScreen(screen);
    const ScreenRect frame = selectionView_->screenRef().display.boundsInPoints.standardized();
    setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                static_cast<int>(frame.height));
    show();
    raise();
    // The native window is sure to exist only after show(). Repeated calls are harmless, as Qt
    // keeps one entry per filter object.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

void RegionOverlayPanel::makeKey() {
    isKey_ = true;
    activateWindow();
    selectionView_->setFocus(Qt::OtherFocusReason);
    // Windows that bypass the window manager get no focus from it: take the keyboard instead.
    selectionView_->grabKeyboard();
}

bool RegionOverlayPanel::eventFilter(QObject* watched, QEvent* event) {
    // An X keyboard grab fails on a window not yet on screen: take it again once it shows.
    if (isKey_ && event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        windowHandle()->requestActivate();
        windowHandle()->setKeyboardGrabEnabled(true);
    }
    // The event is only observed here, not swallowed, so the window still gets its expose.
    return QWidget::eventFilter(watched, event);
}

void RegionOverlayPanel::orderOut() {
    // Cleared first, so that a late expose event cannot grab the keyboard again for a panel on its
    // way out.
    isKey_ = false;
    // Another widget, such as a different panel's view, may hold the grab by now, and it must keep
    // it.
    if (QWidget::keyboardGrabber() == selectionView_) selectionView_->releaseKeyboard();
    hide();
}

}  // namespace tavlen
