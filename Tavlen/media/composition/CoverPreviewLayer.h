#pragma once
// The blur and mosaic covers of the live preview, drawn over the player's picture: for each
// cover active at the shown time, its area shows the same picture with the colour looks and
// the cover's effect. The preview hands in the covers and looks of the shown time (the same
// ones again change nothing) and asks it to paint over the fitted frame; it takes no mouse
// events. The covered areas are worked out once per player frame and kept until the next.
// Main thread only.
#include "Tavlen/media/composition/CoverStack.h"
#include "model/timeline/FilterStack.h"

#include <QImage>
#include <QRect>

#include <vector>

class QPainter;
class QRectF;

namespace tavlen {

struct TimelineState;

class CoverPreviewLayer {
public:
    // One covered area: where it lies in the frame's pixels and what it shows there.
    struct Region {
        QRect area;
        QImage picture;
    };

    // Hands in the covers and looks in force; true when they differ from the last ones.
    bool apply(const CoverStack& covers, const FilterStack& grade);
    // The covers of the timeline active at `time`.
    bool apply(const TimelineState& state, double time, const FilterStack& grade);

    // The preview shows the layer only while some cover is active.
    bool isShown() const { return !covers_.entries.empty(); }
    const CoverStack& covers() const { return covers_; }
    const FilterStack& grade() const { return grade_; }

    // The covered areas of `frame` (the player's picture, graded by `grade` first when one is handed
    // in; the live preview's frames come graded already and hand in none), later covers last.
    // Each one works on the frame itself, not on the areas before it.
    const std::vector<Region>& regions(const QImage& frame);
    // Draws the covered areas over `frame` as it is shown in `target` (the fitted frame, in
    // the painter's coordinates).
    void paint(QPainter& painter, const QRectF& target, const QImage& frame);
    // Never takes a press: clicks reach what lies beneath.
    static bool hitTest() { return false; }

    // How many times the areas were worked out (tests).
    int renders() const { return renders_; }

private:
    CoverStack covers_;
    FilterStack grade_;
    std::vector<Region> regions_;
    qint64 frameKey_ = 0;
    QSize frameSize_;
    bool stale_ = true;
    int renders_ = 0;
};

}  // namespace tavlen
