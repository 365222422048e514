#include "Tavlen/editor/workspace/UpscaleActivity.h"

namespace tavlen {

UpscaleActivity& UpscaleActivity::shared() {
    static auto* activity = new UpscaleActivity();
    return *activity;
}

void UpscaleActivity::setPanel(std::optional<UpscalePanelTarget> target) {
    if (target == panel_) return;
    panel_ = target;
    emit panelChanged();
}

void UpscaleActivity::setCompare(std::optional<UpscaleCompareTarget> target) {
    if (target == compare_) return;
    compare_ = target;
    emit compareChanged();
}

}  // namespace tavlen
