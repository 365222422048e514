/*
 * Draws one moment of a transition from a stage computed out of kind, progress and frame size. The
 * stage gives a background and a list of layers, painted in list order so that later ones cover
 * earlier ones. Each layer sets its own opacity, offset and mask between a save and a restore, so
 * nothing leaks into the next layer or the caller's painter.
 */
#include "Tavlen/editor/transitions/TransitionMiniPreview.h"

#include "model/rules/TransitionPreviewRules.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace tavlen {

namespace {

using Layer = TransitionPreviewRules::Layer;

// The picture of one side, scaled to fill `frame` (cropped at the centre, never letterboxed).
void paintSide(QPainter& p, const QRectF& frame, const QImage* picture, Layer::Side side) {
    p.save();
    // Intersecting keeps the frame and mask clips the caller has set; replacing them would let a
    // moved picture show outside the card.
    p.setClipRect(frame, Qt::IntersectClip);
    if (picture && !picture->isNull()) {
        const QSizeF source = picture->size();
        // The larger ratio fills both directions. A 1920 by 1080 picture in an 80 by 60 frame
        // scales by 60/1080, is drawn about 106.7 by 60, and loses about 13.3 at each side.
        const double scale = std::max(frame.width() / source.width(), frame.height() / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, *picture);
    } else {
        QLinearGradient g(frame.topLeft(), frame.bottomRight());
        if (side == Layer::Side::outgoing) {
            g.setColorAt(0, QColor::fromRgbF(0.45f, 0.45f, 0.45f));
            g.setColorAt(1, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        } else {
            QColor blue(0, 122, 255), purple(175, 82, 222);
            blue.setAlphaF(0.65f);
            purple.setAlphaF(0.5f);
            g.setColorAt(0, blue);
            g.setColorAt(1, purple);
        }
        p.fillRect(frame, g);
    }
    p.restore();
}

}  // namespace

void TransitionMiniPreview::paint(QPainter& p, const QRectF& frame) const {
    PerfCounters::countBody("TransitionMiniPreview");
    const TransitionPreviewRules::Stage stage =
        TransitionPreviewRules::stage(kind, progress, frame.width(), frame.height());
    p.save();
    p.setClipRect(frame, Qt::IntersectClip);
    p.fillRect(frame, stage.whiteBackground ? Qt::white : Qt::black);
    for (const Layer& layer : stage.layers) {
        if (!(layer.opacity > 0)) continue;
        p.save();
        // Multiplied into the painter's own opacity, so dimming set by the caller still applies.
        p.setOpacity(p.opacity() * std::min(layer.opacity, 1.0));
        // The mask is measured from the moved frame and travels with the layer: frame left 100, dx
        // 40 and mask x 10 clip from 150.
        const QRectF moved = frame.translated(layer.dx, layer.dy);
        if (layer.mask)
            p.setClipRect(QRectF(moved.x() + layer.mask->x, moved.y() + layer.mask->y, layer.mask->width,
                                 layer.mask->height),
                          Qt::IntersectClip);
        paintSide(p, moved, layer.side == Layer::Side::outgoing ? tail : head, layer.side);
        p.restore();
    }
    p.restore();
}

}  // namespace tavlen
