#pragma once
// The pointer gesture shared by the look, shape, text and cue blocks: a press on the body is a
// click until it has moved 4 pt (then a block drag), a press on a trim handle trims once it has
// moved 2 pt, and a handle press that never moves is a click too.

#include "model/rules/ItemBlockRules.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>

namespace tavlen {

struct ItemBlockGesture {
    enum class Zone { body, leadingHandle, trailingHandle };

    // How far in from the block's edge a press still takes the trim handle, however narrow
    // the drawn handle is (a highlighted one is 5 pt): a pointer a few pixels off the edge
    // trims instead of moving the block.
    static constexpr double kTrimGrabInside = 8;
    // The part of the block that takes a press for the handle `handle` (empty: no handle).
    static QRectF trimGrabRect(QRectF handle, QRectF frame, bool leading) {
        if (handle.isEmpty()) return {};
        const double w = std::min(std::max(handle.width(), kTrimGrabInside), frame.width() / 2);
        return leading ? QRectF(frame.left(), handle.top(), w, handle.height())
                       : QRectF(frame.right() - w, handle.top(), w, handle.height());
    }
    enum class Phase { idle, pressed, dragging, trimming };

    Zone zone = Zone::body;
    Phase phase = Phase::idle;
    QPointF pressScroll;  // in the visible area ("timelineScroll")

    void press(Zone z, QPointF scroll) {
        zone = z;
        phase = Phase::pressed;
        pressScroll = scroll;
    }
    // Advances the phase from a move; true when it just left `pressed`.
    bool move(QPointF scroll) {
        if (phase != Phase::pressed) return false;
        const double distance = QLineF(pressScroll, scroll).length();
        if (zone == Zone::body && distance >= ItemBlockRules::kDragMinDistance) {
            phase = Phase::dragging;
            return true;
        }
        if (zone != Zone::body && distance >= ItemBlockRules::kTrimMinDistance) {
            phase = Phase::trimming;
            return true;
        }
        return false;
    }
    QSizeF translation(QPointF scroll) const {
        return {scroll.x() - pressScroll.x(), scroll.y() - pressScroll.y()};
    }
    bool leading() const { return zone == Zone::leadingHandle; }
};

}  // namespace tavlen
