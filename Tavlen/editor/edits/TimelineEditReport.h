#pragma once
// What one edit through a project's mutation entry did besides the edit itself; the AI
// tools turn it into a note.

#include "platform/system/Uuid.h"

#include <vector>

namespace tavlen {

struct TimelineEditReport {
    int moved = 0;        // items the linkage moved, cues included
    int deleted = 0;      // items the linkage deleted, cues included
    int magnetMoved = 0;  // main-track clips the magnet moved
    std::vector<platform::Uuid> shortened;  // cues shortened
    std::vector<platform::Uuid> left;       // cues left in place
    int deletedCues = 0;

    friend bool operator==(const TimelineEditReport&, const TimelineEditReport&) = default;
};

}  // namespace tavlen
