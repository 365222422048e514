#pragma once
// The layer over a project's preview picture that draws the shapes shown at the displayed
// time and lets the user select a shape with a click, move it by dragging it and resize the
// selected one with its frame box. Blur and mosaic covers are drawn by the picture itself;
// here the selected cover shows as a dashed placeholder. The canvas's empty parts take no
// clicks, and its gestures end without a preview rebuild: it draws the shapes itself.

#include "Tavlen/editor/canvas/PreviewCanvasLayer.h"
#include "Tavlen/editor/canvas/ResizableFrameBox.h"
#include "model/timeline/TimelineState.h"

#include <QObject>

#include <optional>
#include <set>
#include <vector>

namespace tavlen {

class PlayerClock;
class VideoEditProject;

class ShapeOverlayCanvas : public QObject, public PreviewCanvasLayer {
    Q_OBJECT
public:
    struct CenterGuides {
        bool vertical = false;
        bool horizontal = false;
        friend bool operator==(const CenterGuides&, const CenterGuides&) = default;
    };

    static constexpr double kHitMargin = 8;
    static constexpr double kFrameGrowth = 4;

    ShapeOverlayCanvas(VideoEditProject& project, PlayerClock& clock, QObject* parent = nullptr);

    double displayTime() const;
    // In drawing order: the drawn shapes shown at t, then the selected cover when it is shown.
    std::vector<ShapeAnnotation> shownShapes(double t) const;
    std::vector<ShapeAnnotation> selectedCoverShapes(double t) const;

    static QRectF shapeFrame(const ShapeAnnotation& shape, QSizeF box);
    // Points, measured against a 1080-high picture.
    static double strokeWidth(const ShapeAnnotation& shape, QSizeF box);
    // The drawing's frame on the canvas (a line's is as high as it is long, for any angle).
    static QRectF drawingFrame(const ShapeAnnotation& shape, QSizeF box);
    static QRectF hitArea(const ShapeAnnotation& shape, QSizeF box);
    static std::set<FrameHandle> handles(const ShapeAnnotation& shape);
    static QRectF frameBoxRect(const ShapeAnnotation& shape, QSizeF box);

    // The move of a shape drag by `translation`, and its end.
    void dragChanged(QPointF translation, const platform::Uuid& shapeID, QSizeF box);
    void dragEnded();
    // A rectangle reported by the frame box.
    void commitFrame(const QRectF& r, const platform::Uuid& shapeID, QSizeF box);
    const CenterGuides& centerGuides() const { return centerGuides_; }

    void paint(QPainter& painter, const PreviewCanvasGeometry& geometry) override;
    bool hitTest(QPointF point, const PreviewCanvasGeometry& geometry) const override;
    void mousePress(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseMove(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseRelease(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void hover(QPointF point, const PreviewCanvasGeometry& geometry) override;

private:
    std::optional<platform::Uuid> shapeAt(QPointF canvasPoint, QSizeF box) const;
    bool syncBox(QSizeF box);
    void setGuides(CenterGuides guides);
    void repaint();

    VideoEditProject& project_;
    PlayerClock& clock_;
    ResizableFrameBox box_;
    bool boxShown_ = false;
    std::optional<QPointF> dragOrigin_;
    CenterGuides centerGuides_;

    bool boxPress_ = false;
    std::optional<platform::Uuid> pressedShape_;
    QPointF pressPoint_;
    bool dragging_ = false;
    bool cursorSet_ = false;
};

}  // namespace tavlen
