/*
 * Follows a transition drag across the timeline and applies the kind when it is released on a
 * seam. Each pointer move works out the landing from the kind in the drag payload, stores it in
 * the shared interaction state and answers copy or ignore by whether there is one. The drop works
 * the landing out again from its own point instead of using the stored one. Leaving and dropping
 * both clear the preview and stop the autoscroller.
 */
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/ResolvedTransitions.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"

#include <QMimeData>

namespace tavlen {

TransitionDropDelegate::TransitionDropDelegate(TimelineViewHost& host, TimelineInteraction& state)
    : host_(host), state_(state) {}

bool TransitionDropDelegate::accepts(const QMimeData& data) { return TransitionDragPayload::holdsTransition(data); }

// Once a band has been set, its presence alone decides and the project's hidden flag is no longer
// asked.
bool TransitionDropDelegate::mainTrackShows() const {
    if (mainRowKnown_) return mainRow_.has_value();
    return !host_.project().state().isHidden(TrackSlot::main());
}

std::optional<TransitionDropPreview> TransitionDropDelegate::preview(double contentX) const {
    if (!mainTrackShows()) return std::nullopt;
    VideoEditProject& project = host_.project();
    const auto landing = ResolvedTransitions::dropLanding(project.state(), TransitionDragPayload::current, contentX,
                                                          project.pixelsPerSecond());
    if (!landing) return std::nullopt;
    return TransitionDropPreview{landing->seamIndex, landing->duration, landing->x, landing->width};
}

void TransitionDropDelegate::setPreview(std::optional<TransitionDropPreview> preview) {
    // Moves that keep the same landing end here, without a notification or a repaint.
    if (state_.transitionDrop == preview) return;
    state_.transitionDrop = preview;
    state_.notify();
    host_.update();
}

// The pointer rests in the viewport while the content scrolls under it: at viewport x 100 an
// offset of 400 previews content x 500, and an offset of 420 previews 520.
void TransitionDropDelegate::refreshPreview(double viewportX) {
    setPreview(preview(viewportX + state_.scrollGeometry.offset().x()));
}

void TransitionDropDelegate::entered(const QMimeData&, QPointF content) { setPreview(preview(content.x())); }

Qt::DropAction TransitionDropDelegate::updated(const QMimeData&, QPointF content) {
    setPreview(preview(content.x()));
    const double viewportX = content.x() - state_.scrollGeometry.offset().x();
    // Horizontal only: the viewport's height of 0 keeps the rows where they are.
    state_.autoScroller.update(QPointF(viewportX, 0), QSizeF(state_.viewportWidth, 0),
                               [this, viewportX] { refreshPreview(viewportX); });
    return state_.transitionDrop ? Qt::CopyAction : Qt::IgnoreAction;
}

void TransitionDropDelegate::exited() {
    setPreview(std::nullopt);
    state_.autoScroller.stop();
}

bool TransitionDropDelegate::performDrop(const QMimeData&, QPointF content) {
    const std::optional<ClipTransition> kind = TransitionDragPayload::current;
    const std::optional<TransitionDropPreview> landing = preview(content.x());
    bool applied = false;
    if (kind && landing) {
        VideoEditProject& project = host_.project();
        const auto& main = project.state().mainClips;
        // The sign is tested before the cast, since -1 as an unsigned index would be huge.
        if (landing->seamIndex >= 0 && static_cast<std::size_t>(landing->seamIndex) < main.size()) {
            ProjectClipCommands::applyTransition(project, *kind, main[static_cast<std::size_t>(landing->seamIndex)].id);
            applied = true;
        }
    }
    setPreview(std::nullopt);
    TransitionDragPayload::current.reset();
    state_.autoScroller.stop();
    return applied;
}

}  // namespace tavlen
