/*
 * Holds the state of a running block drag and of the marquee, and signals which piece moved. The
 * sessions are announced on every call, while what is derived from them (offset, marquee hit) and
 * the target rows are compared first, so their listeners hear only real changes. A value is stored
 * before its signal goes out, so a slot that reads the box finds the new one.
 */
#include "Tavlen/editor/timelineview/TimelineDragBox.h"

namespace tavlen {

std::set<platform::Uuid> ClipDragSession::movingIDs() const {
    std::set<platform::Uuid> ids;
    for (const ClipDragPlan::Member& member : plan.members) ids.insert(member.id);
    return ids;
}

void TimelineDragBox::beginClipDrag(ClipDragSession session, DragOffsets offsets) {
    clipDrag_ = std::move(session);
    emit clipDragChanged();
    if (offsets_ != offsets) {
        offsets_ = std::move(offsets);
        emit offsetsChanged();
    }
}

void TimelineDragBox::updateClipDrag(ClipDragSession session) {
    // Read before the session is moved away. A purely vertical move keeps the delta, say 1.5 s, so
    // clipDragChanged goes out and offsetsChanged does not.
    const double delta = session.resolution.delta;
    clipDrag_ = std::move(session);
    emit clipDragChanged();
    if (offsets_.offset != delta) {
        offsets_.offset = delta;
        emit offsetsChanged();
    }
}

void TimelineDragBox::setDragTargetRow(std::optional<DragRowTarget> target) {
    if (dragTargetRow_ == target) return;
    dragTargetRow_ = std::move(target);
    emit dragTargetRowChanged();
}

void TimelineDragBox::setTextDropRow(std::optional<int> row) {
    if (textDropRow_ == row) return;
    textDropRow_ = row;
    emit textDropRowChanged();
}

void TimelineDragBox::endClipDrag() {
    clipDrag_.reset();
    emit clipDragChanged();
    if (offsets_ != DragOffsets{}) {
        offsets_ = {};
        emit offsetsChanged();
    }
    // Cleared through the setters, so listeners are told only when a row was set.
    setDragTargetRow(std::nullopt);
    setTextDropRow(std::nullopt);
    movingCueID.reset();
}

void TimelineDragBox::setMarquee(TimelineMarquee::Session session) {
    const bool sameHit = marqueeHit_ && marqueeHit_->clips == session.hit.clips &&
                         marqueeHit_->shapes == session.hit.shapes && marqueeHit_->texts == session.hit.texts &&
                         marqueeHit_->cues == session.hit.cues && marqueeHit_->filters == session.hit.filters;
    // Copied first, because the next line moves the session and its hit away.
    TimelineMarquee::Hit hit = session.hit;
    marquee_ = std::move(session);
    emit marqueeChanged();
    if (!sameHit) {
        marqueeHit_ = std::move(hit);
        emit marqueeHitChanged();
    }
}

void TimelineDragBox::clearMarquee() {
    marquee_.reset();
    emit marqueeChanged();
    if (marqueeHit_) {
        marqueeHit_.reset();
        emit marqueeHitChanged();
    }
}

}  // namespace tavlen
