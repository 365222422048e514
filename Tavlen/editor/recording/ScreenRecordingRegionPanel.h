#pragma once
// The region overlay of a region recording: one dimmed overlay per screen, on which the user
// drags out the rectangle to record; the first confirm or cancel on any screen answers once.
#include "Tavlen/editor/recording/RegionOverlayScreen.h"
#include "core/recording/ScreenRecordingSettings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace tavlen {

class RegionOverlayPanel;

class ScreenRecordingRegionPanel : public QObject {
    Q_OBJECT

public:
    using Result = RegionSelectionResult;
    // The screens the overlays go on; Qt's screens unless a test hands in others.
    using ScreenSource = std::function<std::vector<RegionOverlayScreen>()>;

    explicit ScreenRecordingRegionPanel(RegionAspectRatio ratio, QObject* parent = nullptr);
    ~ScreenRecordingRegionPanel() override;

    // One overlay per screen; `done` is called exactly once (a Result, or none on cancel). A
    // second request while one is open, or a request with no screen to show, answers none at once.
    void present(bool activatingApp, std::function<void(std::optional<Result>)> done);
    // Closes every overlay and answers the open request with `result`; nothing when none is open.
    void finish(std::optional<Result> result);
    bool isOpen() const;

    RegionAspectRatio ratio() const { return ratio_; }
    const std::vector<QPointer<RegionOverlayPanel>>& panels() const { return panels_; }
    void setScreenSource(ScreenSource source) { screens_ = std::move(source); }

private:
    void closeOverlays();

    std::vector<QPointer<RegionOverlayPanel>> panels_;
    std::function<void(std::optional<Result>)> continuation_;
    RegionAspectRatio ratio_;
    ScreenSource screens_;
};

}  // namespace tavlen
