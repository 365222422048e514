#pragma once
// The recorder's windows on the desktop: our own source picker, the region overlay on every
// screen, the floating control panel and the region indicator, as the coordinator drives them.
#include "Tavlen/editor/workspace/recording/ScreenRecordingWindows.h"

#include <memory>

namespace tavlen {

class PortalScreenCast;
class ScreenRecordingControlPanel;
class ScreenRecordingRegionIndicator;
class ScreenRecordingRegionPanel;
class ScreenRecordingSourcePicker;

class QtScreenRecordingWindows final : public ScreenRecordingWindows {
public:
    QtScreenRecordingWindows();
    ~QtScreenRecordingWindows() override;

    void activateApplication() override;
    // The screen is read from an X display; elsewhere (a Wayland session without XWayland) the
    // capture has no way in.
    bool hasScreenCaptureAccess() override;
    bool resetScreenCapturePermissionIfNewBuild() override;

    void chooseSource(ScreenRecordingOptions::SourceKind kind, RegionAspectRatio ratio, bool activates,
                      std::function<void(ScreenRecordingSourceChoice)> done) override;
    void closeSourceChoice() override;

    std::optional<std::uint32_t> showControlPanel(ScreenRecordingPanelPlacement placement,
                                                  std::function<void()> onStop) override;
    void hideControlPanel() override;
    void setCountdown(std::optional<int> seconds) override;
    void setElapsed(double seconds) override;
    void setWarning(const std::optional<std::string>& text) override;
    void setFinalizing(bool finalizing) override;

    void showRegionIndicator(const ScreenRecordingSource& source,
                             const ScreenRecordingCoordinateMapper::DisplayGeometry& display) override;
    void hideRegionIndicator() override;

    // What is open now, for the tests.
    ScreenRecordingSourcePicker* picker() const { return picker_.get(); }
    ScreenRecordingRegionPanel* regionPanel() const { return regionPanel_.get(); }
    ScreenRecordingControlPanel* controlPanel() const { return panel_.get(); }
    ScreenRecordingRegionIndicator* regionIndicator() const { return indicator_.get(); }

private:
    // On Wayland the desktop portal's own picker chooses, and its session carries the pictures:
    // it is kept until the recording's panel goes.
    void chooseThroughPortal(ScreenRecordingOptions::SourceKind kind,
                             std::optional<ScreenRecordingPresetSource> region,
                             std::function<void(ScreenRecordingSourceChoice)> done);

    std::unique_ptr<ScreenRecordingSourcePicker> picker_;
    std::unique_ptr<PortalScreenCast> cast_;
    std::unique_ptr<ScreenRecordingRegionPanel> regionPanel_;
    std::unique_ptr<ScreenRecordingControlPanel> panel_;
    std::unique_ptr<ScreenRecordingRegionIndicator> indicator_;
    // Whether the open choice may still answer.
    std::shared_ptr<bool> choiceLive_;
};

}  // namespace tavlen
