#pragma once
// What the painted items of the rows ask of the timeline view that holds them: the project
// and clock, the shared drag state, the gesture entry points of the view and a place for the
// few flags that must outlive a repaint. The view implements it; tests may hand in their own.

#include "model/rules/TimelineMarquee.h"
#include "model/timeline/TrackSlot.h"
#include "Tavlen/editor/timelineview/TransitionDropPreview.h"
#include "core/tracks/SubtitleTrack.h"
#include "platform/system/Uuid.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class QWidget;

namespace tavlen {

namespace VolumeCurveDrag {
struct Session;
}

class ClipBlockMotion;
class VideoEditProject;
class PlayerClock;
class TimelineDragBox;

// Hover and gesture flags of one item, kept by the view per item id while the view lives.
struct TimelineBlockState {
    bool isMoving = false;
    bool isTrimming = false;
    bool markerHovered = false;
    std::optional<platform::Uuid> hoveredMarker;
    std::optional<platform::Uuid> editingMarker;
    std::optional<double> dragStartDuration;  // a transition mask's length when its drag began
    // A clip's volume line: the press or drag on it (drawn instead of the clip until it ends)
    // and whether the pointer rests on the line.
    std::shared_ptr<VolumeCurveDrag::Session> volumeSession;
    bool volumeLineHovered = false;
};

// The subtitle cue being edited in place.
struct TimelineEditingCue {
    platform::Uuid id;
    SubtitleTrack kind = SubtitleTrack::original;
    friend bool operator==(const TimelineEditingCue&, const TimelineEditingCue&) = default;
};

class TimelineViewHost {
public:
    virtual ~TimelineViewHost() = default;

    virtual VideoEditProject& project() = 0;
    virtual PlayerClock& clock() = 0;
    virtual TimelineDragBox& dragBox() = 0;

    // How far a block is drawn displaced by the running drag (seconds), or none.
    virtual std::optional<double> dragOffset(const platform::Uuid& id) const = 0;
    // The running marquee's hit, or null.
    virtual const TimelineMarquee::Hit* marqueeHit() const = 0;
    virtual bool isDragMember(const platform::Uuid& id) const = 0;

    // Block drags: the block's begin, each change (translation and pointer in the visible
    // area) and the end.
    virtual void beginClipDrag(const platform::Uuid& clipID, TrackSlot slot) = 0;
    virtual void beginShapeDrag(const platform::Uuid& id) = 0;
    virtual void beginTextDrag(const platform::Uuid& id) = 0;
    virtual void beginFilterDrag(const platform::Uuid& id) = 0;
    virtual void beginCueDrag(const platform::Uuid& id) = 0;
    virtual void itemDragChanged(QSizeF translation, QPointF pointer) = 0;
    virtual void itemDragEnded() = 0;

    // The hover callback of every marker strip (a timeline time, or none on leaving).
    virtual void peekMarker(std::optional<double> time) = 0;

    virtual std::optional<TimelineEditingCue> editingCue() const = 0;
    virtual void setEditingCue(std::optional<TimelineEditingCue> cue) = 0;

    virtual TimelineBlockState& blockState(const platform::Uuid& id) = 0;
    // Where the clip blocks glide after an edit moved their clips; none draws every block at
    // its clip's start.
    virtual const ClipBlockMotion* clipMotion() const { return nullptr; }

    // Where a transition dragged over the main track would land (the view's
    // TimelineInteraction::transitionDrop), drawn in the main track's row; none by default.
    virtual std::optional<TransitionDropPreview> transitionDrop() const { return std::nullopt; }

    // Repaints the given content rectangle (everything when null).
    virtual void update(const QRectF& content = {}) = 0;
    // The widget that parents menus and popups, and the screen point of a content point.
    virtual QWidget* widget() = 0;
    virtual QPoint globalPoint(QPointF content) const = 0;
};

}  // namespace tavlen
