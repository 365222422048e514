#pragma once
// Where a library item dragged over the timeline would land: its start and length, the audio
// lane under the pointer or the new lane of an opened gap, the band the preview is drawn on
// (content points) and the alignment guides.
#include <optional>
#include <vector>

namespace tavlen {

struct AudioLibraryDropPlan {
    double start = 0;     // seconds, snapped, never negative
    double duration = 0;  // the item's, seconds
    // At most one of the two: the audio lane under the pointer, or the index of the new audio
    // lane made in an opened gap. Neither: the first free visible audio lane, or a new one.
    std::optional<int> laneIndex;
    std::optional<int> insertAt;
    double rowY = 0;
    double rowHeight = 0;
    std::vector<double> guides;  // seconds

    friend bool operator==(const AudioLibraryDropPlan&, const AudioLibraryDropPlan&) = default;
};

}  // namespace tavlen
