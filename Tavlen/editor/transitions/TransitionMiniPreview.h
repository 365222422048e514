#pragma once
// The small moving picture inside a transition card: what one transition kind does to the
// outgoing and incoming pictures at one moment. A pure function of its fields and the size it
// is given; the card builds one for every redraw.

#include "model/timeline/ClipTransition.h"

#include <QRectF>

class QImage;
class QPainter;

namespace tavlen {

struct TransitionMiniPreview {
    ClipTransition kind = ClipTransition::crossFade;
    double progress = 0.5;
    const QImage* tail = nullptr;  // the outgoing picture; a grey placeholder when null
    const QImage* head = nullptr;  // the incoming picture; a translucent blue-purple placeholder when null

    // Fills exactly `frame`, clipped to it.
    void paint(QPainter& painter, const QRectF& frame) const;
};

}  // namespace tavlen
