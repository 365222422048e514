#pragma once
// One key point of a followed subject: a time and a centre (of the crop window on the source,
// or of the clip's placement on the canvas).
#include "Tavlen/media/perception/AISubjectFocus.h"

namespace tavlen {

struct AIFollowSubjectPoint {
    double time = 0;  // seconds in the source
    FocusPoint center;
    friend bool operator==(const AIFollowSubjectPoint&, const AIFollowSubjectPoint&) = default;
};

}  // namespace tavlen
