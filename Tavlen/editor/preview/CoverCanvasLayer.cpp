#include "Tavlen/editor/preview/CoverCanvasLayer.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"

namespace tavlen {

CoverCanvasLayer::CoverCanvasLayer(VideoEditProject& project, PlayerClock& clock) : project_(project), clock_(clock) {}

void CoverCanvasLayer::paint(QPainter& painter, const PreviewCanvasGeometry& geometry) {
    const double time = clock_.peekTime().value_or(clock_.time());
    // The player's frames carry the looks already; the covers work on them as they are.
    covers_.apply(project_.state(), time, FilterStack{});
    if (!covers_.isShown()) return;
    const QImage frame = clock_.player().currentFrame();
    if (frame.isNull()) return;
    covers_.paint(painter, geometry.videoRect, frame);
}

}  // namespace tavlen
