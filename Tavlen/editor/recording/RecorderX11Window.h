#pragma once
// The few X11 window settings of the recorder's floating windows that Qt has no word for:
// "on every desktop", "kept out of our captures", "clicks go through", a bounding shape, and
// whether a compositing manager runs. Every call does nothing off the X11 platform.
#include <QRect>

#include <vector>

class QWindow;

namespace tavlen::recorderx11 {

// Whether the application runs on X11 (Qt's xcb platform).
bool isActive();

// Marks the window so that our display captures leave it out of the picture.
void markCaptureExcluded(QWindow* window);
// Asks for the window on every desktop, both as the sticky state and as desktop 0xFFFFFFFF (the
// form openbox honours): the initial properties before it is mapped, and the window manager's
// messages once it is.
void addStickyStateBeforeMap(QWindow* window);
void requestStickyState(QWindow* window);
// An empty input region: pointer events go to the windows below.
void clearInputShape(QWindow* window);
// Cuts the window down to `rectangles` (window coordinates, device pixels); empty: no cut.
void setBoundingShape(QWindow* window, const std::vector<QRect>& rectangles);
// Whether a compositing manager owns the screen's _NET_WM_CM_S selection.
bool compositorRunning();

}  // namespace tavlen::recorderx11
