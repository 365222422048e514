#include "Tavlen/editor/rules/TimelineLinkageRules.h"

#include "Tavlen/editor/rules/TimelineLinkage.h"

namespace tavlen {

TimelineEditReport TimelineLinkageRules::reconcile(const TimelineState& previous, TimelineState& current,
                                                   bool deleting) {
    return TimelineLinkage::reconcile(previous, current, deleting);
}

}  // namespace tavlen
