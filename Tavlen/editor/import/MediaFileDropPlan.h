#pragma once
// What the timeline shows while files are dragged over it: a box per file where it would
// land, or, until the dragged files are probed, the band of the row under the pointer.

#include <vector>

namespace tavlen {

struct MediaFileDropPlan {
    struct Placement {
        double start = 0;     // seconds
        double duration = 0;  // seconds
        double rowY = 0;      // points
        double rowHeight = 0;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    std::vector<Placement> placements;
    bool isProbing = false;  // draw the pointer row's outline instead of boxes
    double pointerTime = 0;  // not snapped, never below 0
    double pointerRowY = 0;
    double pointerRowHeight = 0;
    std::vector<double> guides;  // for the timeline's guide lines; the indicator leaves them out

    friend bool operator==(const MediaFileDropPlan&, const MediaFileDropPlan&) = default;
};

}  // namespace tavlen
