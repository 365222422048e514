#pragma once
// Where a transition dragged over the main track would land: the seam after main clip
// `seamIndex`, its length, and the band it is drawn in (content x and width).

namespace tavlen {

struct TransitionDropPreview {
    int seamIndex = 0;
    double duration = 0;
    double x = 0;
    double width = 0;
    friend bool operator==(const TransitionDropPreview&, const TransitionDropPreview&) = default;
};

}  // namespace tavlen
