#pragma once

namespace tavlen {

// A plain rectangle (origin and size) in whatever unit its user states.
struct TimelineRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const TimelineRect&, const TimelineRect&) = default;
};

}  // namespace tavlen
