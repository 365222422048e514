/*
 * Replaces the list of guide times whole.
 */
#include "Tavlen/editor/controller/TrimGuideState.h"

namespace tavlen {

void TrimGuideState::setTimes(std::vector<double> times) {
    if (times == times_) return;
    times_ = std::move(times);
    // Slots that call times() already see the new list.
    emit timesChanged();
}

}  // namespace tavlen
