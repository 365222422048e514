#pragma once
// The project's linkage hook backed by the linkage rules, so every edit through the mutation
// entry keeps attached items with the main-track clips they sit over.

#include "model/edits/TimelineLinkageHook.h"

namespace tavlen {

class TimelineLinkageRules final : public TimelineLinkageHook {
public:
    TimelineEditReport reconcile(const TimelineState& previous, TimelineState& current, bool deleting) override;
};

}  // namespace tavlen
