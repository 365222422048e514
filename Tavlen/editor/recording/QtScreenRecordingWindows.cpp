/*
 * Puts up the windows of a screen recording and reports which source the user chose. A window or
 * display comes from our own picker or, on Wayland, from the portal's; a region is drawn on our
 * overlay first, and on Wayland its display is then asked of the portal. Answers pass through a
 * wrapped callback whose flag, shared with choiceLive_, lets one through and none after
 * closeSourceChoice. cast_ outlives the choice because the recording needs its session, and goes
 * with the next choice or with hideControlPanel.
 */
#include "Tavlen/editor/recording/QtScreenRecordingWindows.h"

#include "Tavlen/editor/recording/PortalScreenCast.h"
#include "Tavlen/editor/recording/RecordingScreens.h"
#include "Tavlen/editor/recording/ScreenRecordingControlPanel.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionIndicator.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionPanel.h"
#include "Tavlen/editor/recording/ScreenRecordingSourcePicker.h"
#include "Tavlen/editor/recording/SourceSizeMatching.h"
#include "platform/capture/ScreenCaptureEngine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <type_traits>
#include <utility>
#include <variant>

namespace tavlen {

namespace {

// Objects that answered are let go after their answer has run, never inside their own call.
template <typename T>
void releaseLater(std::unique_ptr<T>& holder) {
    // The holder is empty as soon as this returns, so a new object can take its place, while the
    // old one is deleted on a later turn of the event loop.
    if (!holder) return;
    QTimer::singleShot(0, [object = holder.release()] { delete object; });
}

}  // namespace

QtScreenRecordingWindows::QtScreenRecordingWindows() = default;

QtScreenRecordingWindows::~QtScreenRecordingWindows() {
    // While a control panel is up this leaves cast_ alone; hideControlPanel below then drops it.
    closeSourceChoice();
    hideRegionIndicator();
    hideControlPanel();
}

void QtScreenRecordingWindows::activateApplication() {
    // With no active window, the first visible top-level window that isn't a tool window is
    // brought forward instead.
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && !w->windowFlags().testFlag(Qt::Tool)) {
                window = w;
                break;
            }
    }
    if (!window) return;
    window->raise();
    window->activateWindow();
}

bool QtScreenRecordingWindows::hasScreenCaptureAccess() {
    // True means that a choice can be offered, not that the user has agreed: on the portal's route
    // that is settled in the portal's own picker.
    return QGuiApplication::platformName() == "xcb" || recordingThroughPortal();
}

bool QtScreenRecordingWindows::resetScreenCapturePermissionIfNewBuild() {
    return platform::capture::resetScreenCapturePermissionIfNewBuild();
}

void QtScreenRecordingWindows::chooseSource(ScreenRecordingOptions::SourceKind kind, RegionAspectRatio ratio,
                                            bool activates, std::function<void(ScreenRecordingSourceChoice)> done) {
    // Must come before choiceLive_ is replaced, so that a late answer of the earlier choice meets
    // its own cleared flag and not the new one.
    closeSourceChoice();
    // The choice is answered once, and not at all once it has been closed: the picker and the
    // overlay answer their own closing as a cancellation, which the recorder did not ask for.
    auto live = std::make_shared<bool>(true);
    // Held by the callback and by this object alike, so closeSourceChoice can silence a callback
    // it has already handed out.
    choiceLive_ = live;
    done = [live, forward = std::move(done)](ScreenRecordingSourceChoice choice) {
        if (!*live) return;
        *live = false;
        // The flag is cleared before this call, so a second answer set off by the receiver itself
        // is dropped.
        forward(std::move(choice));
    };
    // closeSourceChoice spares the cast while a control panel is up; a new choice ends that one as
    // well.
    cast_.reset();
    const bool portal = recordingThroughPortal();
    if (kind == ScreenRecordingOptions::SourceKind::region) {
        regionPanel_ = std::make_unique<ScreenRecordingRegionPanel>(ratio);
        regionPanel_->present(activates, [this, portal, done = std::move(done)](
                                             std::optional<ScreenRecordingRegionPanel::Result> result) mutable {
            // The overlay is still on the call stack here, so it is only handed to the event loop.
            // regionPanel_ is empty from now on, and closeSourceChoice won't finish it a second
            // time.
            releaseLater(regionPanel_);
            if (!result) return done(ScreenRecordingSourceChoice::cancelled());
            // No filter yet: without the portal the region goes out like this, and with it
            // chooseThroughPortal adds the filter of the display.
            ScreenRecordingPresetSource chosen{ScreenRecordingSource::region(result->displayID, result->rectInPoints),
                                               std::nullopt};
            // On Wayland the region is cut from the pictures of its display, which the portal asks for.
            if (portal) return chooseThroughPortal(ScreenRecordingOptions::SourceKind::display, chosen, std::move(done));
            done({std::move(chosen), std::nullopt, std::nullopt});
        });
        return;
    }
    if (portal) return chooseThroughPortal(kind, std::nullopt, std::move(done));
    picker_ = std::make_unique<ScreenRecordingSourcePicker>();
    const auto mode = kind == ScreenRecordingOptions::SourceKind::window ? ScreenRecordingSourcePicker::Mode::window
                                                                         : ScreenRecordingSourcePicker::Mode::display;
    picker_->present(mode, {}, [this, done = std::move(done)](ScreenRecordingSourcePicker::Answer answer) {
        releaseLater(picker_);
        // A choice holds a source, an error or a message, in that order, and each branch fills one
        // of them. A cancel is tested before the message is read, so it isn't reported as a text.
        std::visit(
            [&done](auto&& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, ScreenRecordingSourcePicker::Selection>) {
                    done({ScreenRecordingPresetSource{value.source, value.filter}, std::nullopt, std::nullopt});
                } else if constexpr (std::is_same_v<T, ScreenRecordingError>) {
                    done({std::nullopt, value, std::nullopt});
                } else if (value.isCancelled()) {
                    done(ScreenRecordingSourceChoice::cancelled());
                } else {
                    done({std::nullopt, std::nullopt, value.message()});
                }
            },
            answer);
    });
}

void QtScreenRecordingWindows::chooseThroughPortal(ScreenRecordingOptions::SourceKind kind,
                                                   std::optional<ScreenRecordingPresetSource> region,
                                                   std::function<void(ScreenRecordingSourceChoice)> done) {
    namespace capture = platform::capture;
    const bool window = kind == ScreenRecordingOptions::SourceKind::window;
    cast_ = std::make_unique<PortalScreenCast>();
    // The portal draws the pointer into its pictures where it can; the capture adds none.
    cast_->start(window ? PortalScreenCast::SourceType::window : PortalScreenCast::SourceType::monitor, true,
                 [window, region, done = std::move(done)](PortalScreenCast::Answer answer) {
                     // Cancel and failure are tested before the streams, because such an answer
                     // carries none and would otherwise be reported as an unavailable source.
                     if (answer.cancelled) return done(ScreenRecordingSourceChoice::cancelled());
                     if (answer.failure) return done({std::nullopt, std::nullopt, *answer.failure});
                     if (answer.streams.empty())
                         return done({std::nullopt, ScreenRecordingError::sourceUnavailable(), std::nullopt});
                     const PortalScreenCast::Stream& stream = answer.streams.front();
                     capture::CaptureContentFilter filter;
                     // The filter carries the PipeWire remote, but the stream runs only while
                     // cast_ keeps the portal's session open.
                     filter.portal = PortalScreenCast::portalStream(answer, stream);
                     if (window) {
                         // A Wayland window has no number of its own outside the portal: its stream's node stands for it.
                         filter.kind = capture::CaptureContentFilter::Kind::window;
                         filter.windowID = stream.nodeID;
                         return done({ScreenRecordingPresetSource{ScreenRecordingSource::window(stream.nodeID), filter},
                                      std::nullopt, std::nullopt});
                     }
                     // The portal names no display: the one of the stream's size is it.
                     const ScreenSize size{double(stream.width.value_or(0)), double(stream.height.value_or(0))};
                     // If the portal gave no size, 0 by 0 is looked up; an error from the matching
                     // ends the choice.
                     const auto matched = SourceSizeMatching::displaySource(recordingDisplays(), size);
                     if (const auto* error = std::get_if<ScreenRecordingError>(&matched))
                         return done({std::nullopt, *error, std::nullopt});
                     const ScreenRecordingSource display = std::get<ScreenRecordingSource>(matched);
                     filter.kind = capture::CaptureContentFilter::Kind::display;
                     filter.displayID = display.displayID().value_or(0);
                     if (region) {
                         // The region was drawn on one display; the portal's must be that one.
                         if (region->source.displayID() != display.displayID())
                             return done({std::nullopt, ScreenRecordingError::sourceUnavailable(), std::nullopt});
                         // The region's own source goes out with the filter of its display, so the
                         // capture has both the rectangle and the stream to cut it from.
                         return done({ScreenRecordingPresetSource{region->source, filter}, std::nullopt, std::nullopt});
                     }
                     done({ScreenRecordingPresetSource{display, filter}, std::nullopt, std::nullopt});
                 });
}

void QtScreenRecordingWindows::closeSourceChoice() {
    // Cleared before the windows are told to close, since cancel and finish may answer from inside
    // these very calls.
    if (choiceLive_) *choiceLive_ = false;
    choiceLive_.reset();
    // The coordinator has given up on the choice: whatever the windows answer now is dropped.
    if (auto picker = std::move(picker_)) picker->cancel();
    // Moved out of the member first: if finish runs the callback, releaseLater finds regionPanel_
    // empty and doesn't delete the panel that this local still owns.
    if (auto panel = std::move(regionPanel_)) panel->finish(std::nullopt);
    // A control panel on show stands for a recording that uses the session, so the cast stays;
    // otherwise it goes and closes its session.
    if (cast_ && !panel_) cast_.reset();
}

std::optional<std::uint32_t> QtScreenRecordingWindows::showControlPanel(ScreenRecordingPanelPlacement placement,
                                                                        std::function<void()> onStop) {
    // A panel that is still up is replaced and not reused, because its placement and onStop are
    // given when it is made.
    if (panel_) {
        panel_->orderOut();
        releaseLater(panel_);
    }
    panel_ = std::make_unique<ScreenRecordingControlPanel>(placement, std::move(onStop));
    // There are three results: the panel's window number, 0 for a panel that is visible without
    // one, and none when it couldn't be shown. In the last case it is taken down again and panel_
    // is left empty.
    const std::uint32_t window = panel_->orderFront();
    // On Wayland the panel has no X window to leave out (the portal's pictures include it).
    if (window == 0 && recordingThroughPortal() && panel_->panel()->isVisible()) return 0;
    if (window == 0) {
        panel_->orderOut();
        releaseLater(panel_);
        return std::nullopt;
    }
    return window;
}

void QtScreenRecordingWindows::hideControlPanel() {
    // The recording is over: a portal session may end with it.
    cast_.reset();
    // Tested only after cast_ has gone, so the session ends even if no panel was shown.
    if (!panel_) return;
    panel_->orderOut();
    releaseLater(panel_);
}

void QtScreenRecordingWindows::setCountdown(std::optional<int> seconds) {
    // With no panel up, this and the setters below drop the value; it isn't kept for a panel shown
    // later.
    if (panel_) panel_->model().setCountdown(seconds);
}

void QtScreenRecordingWindows::setElapsed(double seconds) {
    if (panel_) panel_->model().setElapsed(seconds);
}

void QtScreenRecordingWindows::setWarning(const std::optional<std::string>& text) {
    if (panel_) panel_->model().setWarning(text);
}

void QtScreenRecordingWindows::setFinalizing(bool finalizing) {
    if (panel_) panel_->model().setFinalizing(finalizing);
}

void QtScreenRecordingWindows::showRegionIndicator(const ScreenRecordingSource& source,
                                                   const ScreenRecordingCoordinateMapper::DisplayGeometry& display) {
    // Only one indicator is kept, so the old one is taken off the screen before the next is made.
    hideRegionIndicator();
    indicator_ = ScreenRecordingRegionIndicator::show(source, display);
}

void QtScreenRecordingWindows::hideRegionIndicator() {
    if (!indicator_) return;
    indicator_->orderOut();
    // Deleted at once, unlike the control panel: the indicator was given no callback of ours that
    // could lead back here.
    indicator_.reset();
}

}  // namespace tavlen
