#pragma once
// Transitions dragged from the transition library onto a seam of the main track: keeps the
// seam preview in the view's state while the pointer moves, autoscrolls at the edges, and
// sets the transition on the seam under the pointer when it is released. The drop router of
// the timeline calls it for every drag that holds the transition type.

#include "Tavlen/editor/timelineview/TimelineInteraction.h"

#include <QPointF>
#include <Qt>

#include <optional>

class QMimeData;

namespace tavlen {

class TimelineViewHost;

class TransitionDropDelegate {
public:
    static constexpr const char* kMimeType = "com.tavlen.transition";

    TransitionDropDelegate(TimelineViewHost& host, TimelineInteraction& state);

    static bool accepts(const QMimeData& data);
    // Points on the content; the band of the main track row is [mainRowTop, mainRowBottom],
    // none when there is no visible main track. Until it is set, the main track counts as
    // visible unless the project hides it.
    void setMainRow(std::optional<std::pair<double, double>> band) {
        mainRow_ = band;
        mainRowKnown_ = true;
    }
    void entered(const QMimeData& data, QPointF content);
    Qt::DropAction updated(const QMimeData& data, QPointF content);
    void exited();
    bool performDrop(const QMimeData& data, QPointF content);

    // Where the dragged transition would land for a pointer at content x; none without a
    // dragged kind, a visible main track or a seam within reach.
    std::optional<TransitionDropPreview> preview(double contentX) const;
    // After an autoscroll step: the preview for a pointer resting at `viewportX` in the
    // visible area.
    void refreshPreview(double viewportX);
    // The landing the view draws, as held in its state.
    const std::optional<TransitionDropPreview>& currentPreview() const { return state_.transitionDrop; }

private:
    void setPreview(std::optional<TransitionDropPreview> preview);
    bool mainTrackShows() const;

    TimelineViewHost& host_;
    TimelineInteraction& state_;
    std::optional<std::pair<double, double>> mainRow_;
    bool mainRowKnown_ = false;
};

}  // namespace tavlen
