#pragma once
// The recorder's windows as the coordinator drives them: the source picker and region overlay,
// the floating control panel and the region indicator. The windows themselves live elsewhere;
// every method has a quiet default so a headless recorder needs none.
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "core/recording/ScreenRecordingCoordinateMapper.h"
#include "core/recording/ScreenRecordingError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

// How a source choice ended: a source, an error, or (all empty) dismissed by the user.
struct ScreenRecordingSourceChoice {
    std::optional<ScreenRecordingPresetSource> chosen;
    std::optional<ScreenRecordingError> error;
    std::optional<std::string> pickerFailure;  // the picker could not open: its message

    static ScreenRecordingSourceChoice cancelled() { return {}; }
    bool isCancelled() const { return !chosen && !error && !pickerFailure; }
};

class ScreenRecordingWindows {
public:
    virtual ~ScreenRecordingWindows() = default;

    virtual void activateApplication() {}
    virtual bool hasScreenCaptureAccess() { return true; }
    // The system's question for screen-capture access, and the once-per-build reset of that
    // permission (true only when a reset ran and succeeded).
    virtual void requestScreenCaptureAccess() {}
    virtual bool resetScreenCapturePermissionIfNewBuild() { return false; }

    // Opens the picker (display, window) or the region overlay; answers once through `done` on
    // the main thread. `activates`: bring the application forward (user sessions only).
    virtual void chooseSource(ScreenRecordingOptions::SourceKind kind, RegionAspectRatio ratio, bool activates,
                              std::function<void(ScreenRecordingSourceChoice)> done) {
        (void)kind, (void)ratio, (void)activates;
        done(ScreenRecordingSourceChoice::cancelled());
    }
    // Closes an open picker or overlay without answering.
    virtual void closeSourceChoice() {}

    // Shows the panel at `placement` in front of every application; answers the X window to keep
    // out of the picture, or none when the panel cannot be shown.
    virtual std::optional<std::uint32_t> showControlPanel(ScreenRecordingPanelPlacement placement,
                                                          std::function<void()> onStop) {
        (void)placement, (void)onStop;
        return 0;
    }
    virtual void hideControlPanel() {}
    virtual void setCountdown(std::optional<int> seconds) { (void)seconds; }
    virtual void setElapsed(double seconds) { (void)seconds; }
    virtual void setWarning(const std::optional<std::string>& text) { (void)text; }
    virtual void setFinalizing(bool finalizing) { (void)finalizing; }

    virtual void showRegionIndicator(const ScreenRecordingSource& source,
                                     const ScreenRecordingCoordinateMapper::DisplayGeometry& display) {
        (void)source, (void)display;
    }
    virtual void hideRegionIndicator() {}
};

}  // namespace tavlen
