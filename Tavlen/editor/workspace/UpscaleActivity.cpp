/*
 * Keeps the application-wide upscale targets and signals only real changes, storing the new target
 * before emitting so that listeners read it; cancelling is passed on to the job list, if one is
 * set.
 */
#include "Tavlen/editor/workspace/UpscaleActivity.h"

namespace tavlen {

UpscaleActivity& UpscaleActivity::shared() {
    // Allocated once and not deleted, so it stays valid during static destruction.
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

std::string UpscaleCompareTarget::identity() const {
    return (kind == Kind::job ? "job-" : "clip-") + id.toString();
}

void UpscaleActivity::cancelJobs(std::uint64_t ownedBy) {
    if (jobs_) jobs_->cancelJobs(ownedBy);
}

}  // namespace tavlen
