/*
 * Forwards the hook's reconcile call with its arguments unchanged to TimelineLinkage; the class
 * keeps no state between edits.
 */
#include "model/rules/TimelineLinkageRules.h"

#include "model/rules/TimelineLinkage.h"

namespace tavlen {

TimelineEditReport TimelineLinkageRules::reconcile(const TimelineState& previous, TimelineState& current,
                                                   bool deleting) {
    return TimelineLinkage::reconcile(previous, current, deleting);
}

}  // namespace tavlen
