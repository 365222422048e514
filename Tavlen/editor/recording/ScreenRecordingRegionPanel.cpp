#include "Tavlen/editor/recording/ScreenRecordingRegionPanel.h"

#include "Tavlen/editor/recording/RegionOverlayPanel.h"
#include "Tavlen/editor/recording/RegionSelectionView.h"

namespace tavlen {

ScreenRecordingRegionPanel::ScreenRecordingRegionPanel(RegionAspectRatio ratio, QObject* parent)
    : QObject(parent), ratio_(ratio), screens_(currentRegionOverlayScreens) {}

ScreenRecordingRegionPanel::~ScreenRecordingRegionPanel() {
    // Dropped while open: the windows go with the panel, the request stays unanswered as its
    // owner, who drops it, asked.
    continuation_ = nullptr;
    for (const QPointer<RegionOverlayPanel>& p : panels_)
        if (p) {
            p->orderOut();
            delete p.data();
        }
}

void ScreenRecordingRegionPanel::present(bool activatingApp, std::function<void(std::optional<Result>)> done) {
    if (continuation_ || !done) {
        if (done) done(std::nullopt);
        return;
    }
    const std::vector<RegionOverlayScreen> screens = screens_ ? screens_() : std::vector<RegionOverlayScreen>{};
    if (screens.empty()) {
        done(std::nullopt);  // nothing to choose on: waiting would never end
        return;
    }
    continuation_ = std::move(done);
    QPointer<ScreenRecordingRegionPanel> self(this);
    for (const RegionOverlayScreen& screen : screens) {
        auto* view = new RegionSelectionView(screen, ratio_, [self](std::optional<Result> result) {
            if (self) self->finish(result);
        });
        auto* panel = new RegionOverlayPanel(view);
        panel->orderFront();
        panels_.emplace_back(panel);
    }
    // Bypassing the window manager, the overlays are in front of every application already;
    // the first one takes the keyboard whether or not this application was brought forward.
    if (activatingApp) panels_.front()->raise();
    panels_.front()->makeKey();
}

void ScreenRecordingRegionPanel::finish(std::optional<Result> result) {
    if (!continuation_) return;
    auto done = std::move(continuation_);
    continuation_ = nullptr;
    closeOverlays();
    done(result);
}

bool ScreenRecordingRegionPanel::isOpen() const { return !panels_.empty(); }

void ScreenRecordingRegionPanel::closeOverlays() {
    // The answer may come from inside one overlay's own event: the windows go once it returns.
    for (const QPointer<RegionOverlayPanel>& p : panels_)
        if (p) {
            p->orderOut();
            p->deleteLater();
        }
    panels_.clear();
}

}  // namespace tavlen
