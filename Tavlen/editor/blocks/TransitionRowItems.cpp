#include "Tavlen/editor/blocks/TimelineRowBuilders.h"

#include "Tavlen/editor/blocks/TransitionMaskView.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/ClipBlockRules.h"
#include "model/rules/ResolvedTransitions.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"

#include <algorithm>

namespace tavlen {

void appendTransitionItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items) {
    const TimelineRowSpec& spec = range.row.spec;
    // Only the main track carries transitions, and a hidden main track shows none of them.
    if (!spec.slot || spec.slot->kind != TrackSlot::Kind::main || spec.isHidden) return;
    VideoEditProject& project = host.project();
    const double pps = project.pixelsPerSecond();
    const double top = range.row.minY;
    const double height = range.row.maxY - range.row.minY;
    // A mask is never narrower than 18 points, nor its handles' reach beyond 5 more.
    const double margin = pps > 0 ? (TransitionPreviewRules::shortestMask + 2 * TransitionMaskView::kHandleReach) / pps : 0;
    const TimelineState& state = project.state();
    // A seam's transition lies within its two clips: only the seams of the clips in view (and
    // one more on either side) are looked at, so the cost follows what is on screen.
    const auto [first, last] = ClipBlockRules::visibleRange(state.mainClips, range.t0 - margin, range.t1 + margin);
    const std::size_t from = first >= 2 ? first - 2 : 0;
    const std::size_t to = std::min(last + 1, state.mainClips.size());
    for (const int seam : ResolvedTransitions::transitionSeamIndices(state, from, to)) {
        const auto r = ResolvedTransitions::transitionRange(state, seam);
        if (!r || r->start + r->duration < range.t0 - margin || r->start > range.t1 + margin) continue;
        auto mask = std::make_unique<TransitionMaskView>(host, seam, top, height, pps);
        if (mask->shows()) items.push_back(std::move(mask));
    }
    if (const auto drop = host.transitionDrop())
        items.push_back(std::make_unique<TransitionDropIndicatorItem>(*drop, top, height));
}

}  // namespace tavlen
