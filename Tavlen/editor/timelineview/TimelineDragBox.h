#pragma once
// What a running block drag and the marquee are doing, shared by the timeline view, its
// blocks and the drag overlay. Every setter announces a change only when the value changed,
// so a drag's pointer moves reach only what depends on them.

#include "Tavlen/editor/import/MediaImportLanding.h"
#include "model/rules/ClipDragPlan.h"
#include "model/rules/TimelineMarquee.h"
#include "model/timeline/TrackSlot.h"
#include "platform/system/Uuid.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <set>
#include <string>

namespace tavlen {

struct ClipDragSession {
    struct Subject {
        enum class Kind { clip, shape, text, subtitleCue, filter };
        Kind kind = Kind::clip;
        TrackSlot slot;  // for clips: the track the clip sits on
        friend bool operator==(const Subject&, const Subject&) = default;
    };

    Subject subject;
    ClipDragPlan plan;
    double originScrollOffset = 0;
    QSizeF translation;
    QPointF pointerViewport;
    DragResolution resolution;

    std::set<platform::Uuid> movingIDs() const;
};

struct DragOffsets {
    std::set<platform::Uuid> movingIDs;
    double offset = 0;
    bool isActive = false;
    friend bool operator==(const DragOffsets&, const DragOffsets&) = default;
};

struct DragRowTarget {
    std::string id;  // the aimed row's id, or "seam" for a gap opened between lanes
    TrackDropTarget target;
    friend bool operator==(const DragRowTarget&, const DragRowTarget&) = default;
};

class TimelineDragBox : public QObject {
    Q_OBJECT
public:
    explicit TimelineDragBox(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<ClipDragSession>& clipDrag() const { return clipDrag_; }
    const DragOffsets& offsets() const { return offsets_; }
    const std::optional<TimelineMarquee::Session>& marquee() const { return marquee_; }
    const std::optional<TimelineMarquee::Hit>& marqueeHit() const { return marqueeHit_; }
    const std::optional<DragRowTarget>& dragTargetRow() const { return dragTargetRow_; }
    std::optional<int> textDropRow() const { return textDropRow_; }
    std::optional<platform::Uuid> movingCueID;  // not announced

    // The start of a block drag sets both at once.
    void beginClipDrag(ClipDragSession session, DragOffsets offsets);
    void updateClipDrag(ClipDragSession session);
    void setDragTargetRow(std::optional<DragRowTarget> target);
    void setTextDropRow(std::optional<int> row);
    void endClipDrag();
    void setMarquee(TimelineMarquee::Session session);
    void clearMarquee();

signals:
    void clipDragChanged();
    void offsetsChanged();
    void marqueeChanged();
    void marqueeHitChanged();
    void dragTargetRowChanged();
    void textDropRowChanged();

private:
    std::optional<ClipDragSession> clipDrag_;
    DragOffsets offsets_;
    std::optional<TimelineMarquee::Session> marquee_;
    std::optional<TimelineMarquee::Hit> marqueeHit_;
    std::optional<DragRowTarget> dragTargetRow_;
    std::optional<int> textDropRow_;
};

}  // namespace tavlen
