#pragma once
// The time span of one timeline item, in seconds.

namespace tavlen {

struct TimelineSpan {
    double start = 0;
    double end = 0;
    friend bool operator==(const TimelineSpan&, const TimelineSpan&) = default;
};

}  // namespace tavlen
