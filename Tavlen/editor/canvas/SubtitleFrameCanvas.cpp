/*
 * Ties a frame box to one track of a subtitle block and turns the rectangles it reports into
 * subtitle layouts. setContext supplies the frames, block and track and must run before the box is
 * used. Each box change reaches dragChanged, which stores the starting layouts on the first step
 * and then sends a live layout to the project; dragEnded clears them and closes the live edit.
 */
#include "Tavlen/editor/canvas/SubtitleFrameCanvas.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

SubtitleFrameCanvas::SubtitleFrameCanvas(VideoEditProject& project) : project_(project) {}

// The members are stored first because the box's rectangle is computed from them. No
// onCenterGuides is set, so the box moves without snapping to the centre.
void SubtitleFrameCanvas::setContext(SubtitlePreviewFrames frames, SubtitleScreenBlock block, SubtitleTrack track,
                                     std::function<void()> onDoubleClick) {
    frames_ = std::move(frames);
    block_ = std::move(block);
    track_ = track;
    onDoubleClick_ = std::move(onDoubleClick);
    ResizableFrameBox::Settings s;
    s.rect = frames_.rect(block_, track_);
    s.bounds = frames_.boxSize;
    s.handles = {FrameHandle::leading,       FrameHandle::trailing,       FrameHandle::topLeading,
                 FrameHandle::topTrailing,   FrameHandle::bottomLeading,  FrameHandle::bottomTrailing};
    s.keepAspectOnCorners = true;
    s.movable = true;
    s.rotationDegrees = 0;
    s.handleSize = 9;
    s.minSide = 14;
    s.onTap = [this](QPointF) { tapped(1); };
    s.onChange = [this](QRectF r) { dragChanged(r); };
    s.onEnd = [this] { dragEnded(); };
    box_.setSettings(std::move(s));
}

void SubtitleFrameCanvas::dragChanged(const QRectF& r) {
    const SubtitleFrameGeometry geometry{frames_.boxSize, frames_.style, block_.layout,
                                         frames_.height(block_.blockKey())};
    // Later steps measure against these values, since setContext may have replaced the frames and
    // the block in the meantime.
    if (!dragStart_) {
        const double startScale = geometry.resolvedLayout().fontScale;
        std::optional<SubtitleTrack> other;
        for (SubtitleTrack t : block_.tracks)
            if (block_.tracks.size() >= 2 && t != track_) {
                other = t;
                break;
            }
        DragStart start;
        start.rect = frames_.rect(block_, track_);
        start.layout = geometry.layoutFor(start.rect, startScale);
        if (other) start.pinned = geometry.layoutFor(frames_.rect(block_, *other), startScale);
        dragStart_ = start;
    }
    const double s = frames_.boxSize.height() / BurnInStyle::referenceHeight;
    // Stops the step when the box has no height, before any layout is sent.
    if (!(s > 0)) return;
    const SubtitleLayout moved = geometry.layoutFor(r, dragStart_->layout.fontScale);
    const double startHeight = dragStart_->rect.height();
    // The font follows the height: from 20 to 30 points the ratio is 1.5, so a scale of 1.2
    // becomes 1.8, if the allowed range reaches that far. A start height of 1 point or less leaves
    // the scale alone.
    const double ratio = startHeight > 1 ? r.height() / startHeight : 1;
    const auto range = SubtitleLayout::fontScaleRange;
    double scale = dragStart_->layout.fontScale;
    // Moves and side drags keep the height, and this tolerance stops rounding from changing the
    // font.
    if (std::abs(ratio - 1) > 0.001) scale *= ratio;
    scale = std::isfinite(scale) ? std::clamp(scale, range.lowerBound, range.upperBound) : 1.0;
    SubtitleLayout layout = moved;
    layout.fontScale = scale;
    project_.liveSetSubtitleLayout(layout, track_ == SubtitleTrack::translation, dragStart_->pinned);
}

void SubtitleFrameCanvas::dragEnded() {
    dragStart_.reset();
    project_.endLiveEdit(false);
}

void SubtitleFrameCanvas::cutOff() {
    // A press that never became a drag ends quietly; a drag ends through its end step.
    box_.cancel();
    // Cancelling a box drag has already run dragEnded through onEnd and cleared dragStart_; this
    // covers a drag fed straight into dragChanged.
    if (dragStart_) dragEnded();
}

// The box's own tap passes 1 and so does nothing; the double-click action needs a caller that
// passes 2 or more.
void SubtitleFrameCanvas::tapped(int clickCount) {
    if (clickCount >= 2 && onDoubleClick_) onDoubleClick_();
}

}  // namespace tavlen
