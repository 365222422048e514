#pragma once
// The pointer gesture shared by the look, shape, text and cue blocks: a press on the body is a
// click until it has moved 4 pt (then a block drag), a press on a trim handle (its drawn
// rectangle, or the invisible one of an unselected block) trims once it has moved 2 pt, and a
// handle press that never moves is a click too.

#include "model/rules/ItemBlockRules.h"

#include <QLineF>
#include <QPointF>
#include <QSizeF>

namespace tavlen {

struct ItemBlockGesture {
    enum class Zone { body, leadingHandle, trailingHandle };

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
