/*
 * Puts a mask window over one screen, with a hole where the recorded region lies. show() goes from
 * the source to a screen and a global rectangle, has create() build the hidden window and then
 * orders it front; a step that finds nothing ends the chain with null. orderFront() prepares the
 * native window before mapping it, and on X11 without a compositor cuts it down to the outline.
 */
#include "Tavlen/editor/recording/ScreenRecordingRegionIndicator.h"

#include "Tavlen/editor/recording/RecorderX11Window.h"
#include "Tavlen/editor/recording/RecordingScreens.h"
#include "Tavlen/editor/recording/RegionIndicatorGeometry.h"
#include "Tavlen/editor/recording/RegionMaskView.h"
#include "Tavlen/editor/recording/RegionOverlayScreen.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <vector>

namespace tavlen {

std::unique_ptr<ScreenRecordingRegionIndicator> ScreenRecordingRegionIndicator::show(
    const ScreenRecordingSource& source, const std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry>& display) {
    const auto* region = source.asRegion();
    if (!region || !display) return nullptr;
    QScreen* screen = recordingScreen(region->displayID);
    if (!screen) return nullptr;
    // The rectangle is in global coordinates, as create() expects; the height of the main display
    // goes into the conversion.
    const auto hole = regionIndicatorGlobalRect(source, display, currentMainDisplayHeight());
    if (!hole) return nullptr;
    auto indicator = create(screen, *hole);
    if (indicator) indicator->orderFront();
    return indicator;
}

std::unique_ptr<ScreenRecordingRegionIndicator> ScreenRecordingRegionIndicator::create(QScreen* screen,
                                                                                       const ScreenRect& hole) {
    if (!screen) return nullptr;
    const QRect frame = screen->geometry();
    // The mask fills a window laid exactly over the screen's frame, so the hole is worked out
    // against that frame before any window is built.
    const auto local = regionMaskHole(hole, {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
    if (!local) return nullptr;
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<ScreenRecordingRegionIndicator> indicator(new ScreenRecordingRegionIndicator);
    // Kept out of the window manager's hands: no frame, no focus, on every desktop, exactly
    // over the screen.
    indicator->window_ = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                     Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    QWidget* window = indicator->window_.get();
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_NoSystemBackground);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    window->setScreen(screen);
    window->setGeometry(frame);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    indicator->mask_ = new RegionMaskView(*local, window);
    column->addWidget(indicator->mask_);
    return indicator;
}

// Defined here, where QWidget is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete the window.
ScreenRecordingRegionIndicator::~ScreenRecordingRegionIndicator() = default;

QWidget* ScreenRecordingRegionIndicator::panel() const { return window_.get(); }

std::uint32_t ScreenRecordingRegionIndicator::orderFront() {
    if (!window_->isVisible()) {
        // Called for its effect: it creates the native window, without which windowHandle() could
        // be null and the steps below would have nothing to work on.
        window_->winId();
        QWindow* handle = window_->windowHandle();
        recorderx11::markCaptureExcluded(handle);
        recorderx11::clearInputShape(handle);
        if (recorderx11::isActive() && !recorderx11::compositorRunning()) {
            // Without a compositor a translucent window shows black where it should be clear:
            // only the outline is kept, so neither the region nor the rest of the screen is covered.
            const qreal scale = window_->devicePixelRatioF();
            // X11 shapes count device pixels while the hole is in logical ones. At a scale of 1.5,
            // a strip at x 101 with width 3 becomes 151.5 and 4.5, rounded to 152 and 5.
            std::vector<QRect> band;
            for (const ScreenRect& strip : regionOutlineBand(mask_->hole()))
                band.push_back(QRect(int(std::lround(strip.x * scale)), int(std::lround(strip.y * scale)),
                                     int(std::lround(strip.width * scale)), int(std::lround(strip.height * scale))));
            recorderx11::setBoundingShape(handle, band);
        }
        window_->show();
        // Repeated after mapping, so that click-through is set last whatever show() does to the
        // window.
        recorderx11::clearInputShape(handle);
    }
    // Also runs when the window is already visible, so a further call just brings it back to the
    // front.
    window_->raise();
    if (!recorderx11::isActive()) return 0;
    return static_cast<std::uint32_t>(window_->winId());
}

void ScreenRecordingRegionIndicator::orderOut() { window_->hide(); }

}  // namespace tavlen
