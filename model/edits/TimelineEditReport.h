#pragma once
// What one edit through a project's mutation entry did besides the edit itself; the linkage
// fills every field but `magnetMoved`, and the AI tools turn it into a note.

#include "platform/system/Uuid.h"

#include <unordered_set>

namespace tavlen {

struct TimelineEditReport {
    int moved = 0;        // items the linkage moved, cues included
    int deleted = 0;      // items the linkage deleted, cues included
    int magnetMoved = 0;  // main-track clips the magnet moved (the mutation entry fills it)
    std::unordered_set<platform::Uuid> shortened;  // cues shortened
    std::unordered_set<platform::Uuid> left;       // cues left in place
    int deletedCues = 0;

    friend bool operator==(const TimelineEditReport&, const TimelineEditReport&) = default;
};

}  // namespace tavlen
