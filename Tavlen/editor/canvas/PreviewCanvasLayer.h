#pragma once
// One layer of the preview's drawing over the player's picture (clip transforms, shapes,
// texts, subtitles). The preview widget paints its layers bottom to top and offers a press to
// them top to bottom: the first layer whose hit test takes the point owns the gesture until
// the release, so a click on a layer's empty parts reaches the layer beneath. A press that no
// layer takes, or that only the picture behind everything takes, goes first to the topmost layer
// that takes the point as a leftover.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;
class QMouseEvent;
class QKeyEvent;
class QWidget;

namespace tavlen {

// Where the shown frame lies in the preview widget. Widget coordinates are device-independent
// pixels; canvas coordinates are the project's canvas pixels.
struct PreviewCanvasGeometry {
    QRectF videoRect;      // the fitted frame, in widget coordinates
    QSizeF canvasSize;     // the project's canvas
    double devicePixelRatio = 1;

    // Widget points per canvas pixel.
    double scale() const { return canvasSize.width() > 0 ? videoRect.width() / canvasSize.width() : 1; }
    QPointF toWidget(QPointF canvasPoint) const { return videoRect.topLeft() + canvasPoint * scale(); }
    QPointF toCanvas(QPointF widgetPoint) const {
        const double s = scale();
        return s > 0 ? (widgetPoint - videoRect.topLeft()) / s : QPointF();
    }
    QRectF toWidget(const QRectF& canvasRect) const {
        return {toWidget(canvasRect.topLeft()), canvasRect.size() * scale()};
    }
};

class PreviewCanvasLayer {
public:
    virtual ~PreviewCanvasLayer() = default;

    // The widget the layer draws in, for child editors, cursors and repaint requests.
    void setHost(QWidget* host) { host_ = host; }
    QWidget* host() const { return host_; }

    virtual void paint(QPainter& painter, const PreviewCanvasGeometry& geometry) = 0;
    // Whether a press at `point` (widget coordinates) belongs to this layer.
    virtual bool hitTest(QPointF point, const PreviewCanvasGeometry& geometry) const = 0;
    // Whether a press at `point` that no layer's hit test takes belongs to this layer.
    virtual bool takesLeftover(QPointF, const PreviewCanvasGeometry&) const { return false; }
    // Whether this layer takes `point` only as the picture behind everything, which gives way
    // to a leftover taker.
    virtual bool isBackdropAt(QPointF, const PreviewCanvasGeometry&) const { return false; }

    virtual void mousePress(QMouseEvent*, const PreviewCanvasGeometry&) {}
    virtual void mouseMove(QMouseEvent*, const PreviewCanvasGeometry&) {}
    virtual void mouseRelease(QMouseEvent*, const PreviewCanvasGeometry&) {}
    virtual void mouseDoubleClick(QMouseEvent*, const PreviewCanvasGeometry&) {}
    // Pointer moves with no button down, for hover cursors and highlights.
    virtual void hover(QPointF, const PreviewCanvasGeometry&) {}
    // Keys while the preview has focus; true when the layer used the key.
    virtual bool keyPress(QKeyEvent*) { return false; }

protected:
    // A move of the playhead. While the clock plays, the host's picture repaints once a frame
    // by itself and draws every layer at the time then, so a layer asks for a repaint only
    // when a paused playhead moves: a tick would paint the same picture once more.
    void repaintForTime(bool playing) {
        if (host_ && !playing) host_->update();
    }

    QWidget* host_ = nullptr;
};

}  // namespace tavlen
