// The project's side of the preview canvases: the live steps of their gestures, the inline
// text editor's request and the items they show at a time.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipTransformEdits.h"
#include "model/edits/TextOverlayEdits.h"
#include "model/rules/VisibleItems.h"

namespace tavlen {

void VideoEditProject::livePlacement(const platform::Uuid& clipID, double centerX, double centerY, double width,
                                     double height, double playhead) {
    beginLiveEdit();
    // Whether keys are written is decided on the state the gesture began with, so a drag
    // that crosses nothing never flips between keys and the static placement.
    // Like every live step it builds no composition: the end of the gesture rebuilds once.
    liveEdit(ClipTransformEdits::livePlacementChange(*liveEditSnapshot_, clipID, centerX, centerY, width, height,
                                                     playhead));
}

void VideoEditProject::liveUpdateTextOverlay(const platform::Uuid& id,
                                             const std::function<void(TextOverlay&)>& change) {
    liveEdit(TextOverlayEdits::modifyTextChange(id, change));
}

void VideoEditProject::setTextEditingRequest(std::optional<platform::Uuid> id) {
    if (id == textEditingRequest_) return;
    textEditingRequest_ = std::move(id);
    emit textEditingRequestChanged();
}

std::vector<ShapeAnnotation> VideoEditProject::visibleDrawnShapes(double at) const {
    std::vector<ShapeAnnotation> out = VisibleItems::visibleDrawnShapes(state());
    std::erase_if(out, [&](const ShapeAnnotation& s) {
        return !(s.timelineStart <= at && at < s.timelineStart + s.duration);
    });
    return out;
}

std::vector<TextOverlay> VideoEditProject::visibleTextOverlays(double at) const {
    return TextOverlayEdits::textOverlaysAt(state(), at);
}

}  // namespace tavlen
