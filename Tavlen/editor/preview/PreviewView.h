#pragma once
// The preview stage of a project in one widget: around it the theme's backdrop; inside the
// stage (the project's render aspect fitted into the widget, corners rounded) black, the
// player's picture, then the canvas layers bottom to top. A press goes to the topmost layer
// whose hit test takes it and that layer keeps the gesture until the release; hover goes to
// every layer; keys go top down until a layer uses one.
#include "Tavlen/editor/canvas/PreviewCanvasLayer.h"
#include "model/timeline/CanvasRatio.h"
#include "Tavlen/media/playback/PlayerView.h"

#include <QPainterPath>

#include <memory>
#include <optional>
#include <vector>

namespace tavlen {

class VideoEditProject;

class PreviewView : public PlayerLayerView {
    Q_OBJECT
public:
    // Space between the widget's edges and the stage, in device-independent pixels.
    static constexpr double kPadding = 10;
    static constexpr double kCornerRadius = 8;
    static constexpr int kMinimumStageHeight = 120;

    explicit PreviewView(VideoEditProject& project, QWidget* parent = nullptr);
    ~PreviewView() override;

    // The largest rectangle of the render aspect (16:9 when the render height is not positive)
    // that fits `available`; 1 x 1 when the area is 1 or less in either direction.
    static QSizeF fittedStageSize(QSizeF available, PixelSize render);

    // Puts a layer above the others; the view keeps it.
    PreviewCanvasLayer& addLayer(std::unique_ptr<PreviewCanvasLayer> layer);
    // Bottom to top.
    std::vector<PreviewCanvasLayer*> layers() const;
    // The layer that owns the gesture in progress, if any.
    PreviewCanvasLayer* grabbedLayer() const { return grabbed_; }

    // The stage in widget coordinates, and the geometry the layers draw with.
    QRectF stageRect() const;
    PreviewCanvasGeometry canvasGeometry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QRect pictureArea() const override;

private:
    PreviewCanvasLayer* layerAt(QPointF point, const PreviewCanvasGeometry& geometry) const;
    // Where `frame` lands on the stage when it is drawn as a copy of its own opaque pixels;
    // nothing when it needs blending, scaling or looks.
    std::optional<QRect> copyPlacement(const QPainter& painter, const QRectF& stage, const QImage& frame) const;
    // Tells the player the size the picture is shown at, in device pixels.
    void announceShownSize();

    VideoEditProject& project_;
    std::vector<std::unique_ptr<PreviewCanvasLayer>> layers_;
    // The parts of the stage's bounding rectangle outside its rounded corners, for the stage
    // it was made for.
    mutable QRectF cornersStage_;
    mutable QPainterPath corners_;
    PreviewCanvasLayer* grabbed_ = nullptr;
};

}  // namespace tavlen
