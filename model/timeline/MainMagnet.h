#pragma once
// The magnetic main track: after an edit, close its gaps when its arrangement
// changed or the magnet was just switched on.

#include "model/timeline/ClipTransition.h"
#include "platform/system/Uuid.h"

#include <vector>

namespace tavlen {

struct TimelineState;

namespace MainMagnet {

// What the magnet compares of one main-track clip; numbers compared exactly.
struct Slot {
    platform::Uuid id;
    double start = 0;
    double duration = 0;
    ClipTransition transition = ClipTransition::none;
    double transitionDuration = 0;
    friend bool operator==(const Slot&, const Slot&) = default;
};

std::vector<Slot> slots(const TimelineState& state);

// Packs `after`'s main track when asked for; gives how many clips moved by
// more than 0.5 ms.
int settle(TimelineState& after, const TimelineState& before);

}  // namespace MainMagnet
}  // namespace tavlen
