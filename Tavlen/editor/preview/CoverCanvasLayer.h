#pragma once
// The blur and mosaic covers in the preview: the covers active at the shown time drawn over
// the player's picture. It takes no presses, so clicks reach the canvases beneath.
#include "Tavlen/editor/canvas/PreviewCanvasLayer.h"
#include "Tavlen/media/composition/CoverPreviewLayer.h"

namespace tavlen {

class PlayerClock;
class VideoEditProject;

class CoverCanvasLayer final : public PreviewCanvasLayer {
public:
    CoverCanvasLayer(VideoEditProject& project, PlayerClock& clock);

    const CoverPreviewLayer& covers() const { return covers_; }

    void paint(QPainter& painter, const PreviewCanvasGeometry& geometry) override;
    bool hitTest(QPointF, const PreviewCanvasGeometry&) const override { return CoverPreviewLayer::hitTest(); }

private:
    VideoEditProject& project_;
    PlayerClock& clock_;
    CoverPreviewLayer covers_;
};

}  // namespace tavlen
