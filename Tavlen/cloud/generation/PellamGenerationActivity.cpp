#include "Tavlen/cloud/generation/PellamGenerationActivity.h"

#include <algorithm>

namespace tavlen {

PellamGenerationActivity& PellamGenerationActivity::shared() {
    // Never destroyed: statuses and views may still refer to it while the application ends.
    static auto* activity = new PellamGenerationActivity();
    return *activity;
}

bool PellamGenerationActivity::contains(const PellamMediaStatus* status) const {
    return status && std::any_of(runs_.begin(), runs_.end(), [&](const auto& run) { return run.get() == status; });
}

bool PellamGenerationActivity::add(std::shared_ptr<PellamMediaStatus> status) {
    if (!status || contains(status.get())) return false;
    runs_.push_back(std::move(status));
    emit runsChanged();
    return true;
}

bool PellamGenerationActivity::remove(const PellamMediaStatus* status) {
    auto at = std::find_if(runs_.begin(), runs_.end(), [&](const auto& run) { return run.get() == status; });
    if (!status || at == runs_.end()) return false;
    // The list holds a share of the status: it lives on until the signal's listeners are done
    // with it, whoever else let go of it.
    std::shared_ptr<PellamMediaStatus> leaving = std::move(*at);
    runs_.erase(at);
    emit runsChanged();
    return true;
}

bool PellamGenerationActivity::ended(const PellamMediaStatus* status) {
    if (!status || status->issue()) return false;
    return remove(status);
}

}  // namespace tavlen
