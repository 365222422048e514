/*
 * Filters a job's phase reports so that an immediate repeat goes no further.
 */
#include "Tavlen/cloud/progress/CloudPhaseBox.h"

namespace tavlen {

bool CloudPhaseBox::forward(const CloudJobPhase& phase, const Callback& callback) {
    {
        std::lock_guard guard(lock_);
        if (last_ && *last_ == phase) return false;
        // Stored even when callback is empty, so a repeat still returns false.
        last_ = phase;
    }
    if (callback) callback(phase);
    return true;
}

std::optional<CloudJobPhase> CloudPhaseBox::last() const {
    std::lock_guard guard(lock_);
    return last_;
}

}  // namespace tavlen
