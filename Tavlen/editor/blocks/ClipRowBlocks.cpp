#include "Tavlen/editor/blocks/ClipBlock.h"
#include "Tavlen/editor/blocks/ClipBlockMedia.h"
#include "Tavlen/editor/blocks/ClipBlockMotion.h"
#include "Tavlen/editor/blocks/PaintLayer.h"
#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/ClipBlockRules.h"
#include "Tavlen/editor/timelineview/TimelineDragBox.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"

#include <cmath>

namespace tavlen {

namespace {

const SharedList<EditClip>* trackClips(const TimelineState& state, TrackSlot slot) {
    if (slot.kind == TrackSlot::Kind::main) return &state.mainClips;
    const SharedList<EditLane>& lanes = slot.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return nullptr;
    return &lanes[static_cast<std::size_t>(slot.index)].clips;
}

}  // namespace

void appendClipBlocks(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items) {
    const TimelineRowSpec& spec = range.row.spec;
    if (!spec.slot) return;
    const TrackSlot slot = *spec.slot;
    VideoEditProject& project = host.project();
    const SharedList<EditClip>* clips = trackClips(project.state(), slot);
    if (!clips || clips->empty()) return;
    ClipBlockMedia::shared().attach(host);

    // A block is never narrower than 6 points, and a dragged or gliding block is drawn
    // displaced: widen the range by both, so a short clip just off the edge or a moving one
    // still shows.
    const double pps = project.pixelsPerSecond();
    double margin = pps > 0 && std::isfinite(pps) ? ClipBlockRules::minimumWidth / pps : 0;
    const DragOffsets& offsets = host.dragBox().offsets();
    if (offsets.isActive && std::isfinite(offsets.offset)) margin += std::abs(offsets.offset);
    if (const ClipBlockMotion* motion = host.clipMotion()) margin += motion->largestLag();
    const double from = range.t0 - margin;
    const auto [first, last] = ClipBlockRules::visibleRange(*clips, from, range.t1 + margin);

    // The row's shared values, once per row.
    const ClipBlockContext context = ClipBlockContext::make(slot, project);
    const bool hidden = spec.isHidden;
    const double top = range.row.minY;
    const double height = range.row.maxY - range.row.minY;
    for (std::size_t i = first; i < last; ++i) {
        const EditClip& clip = (*clips)[i];
        if (clip.timelineEnd() < from) continue;  // covered by a longer clip, and out of view
        auto block = std::make_unique<ClipBlock>(host, clip, slot, top, height, context);
        // The pins and the volume line take the pointer, so they lie where the clip is, not
        // where its block may still be gliding.
        const QRectF frame = block->frame();
        const int order = block->stackOrder();
        const QRectF wave = block->waveRect();
        TimelineItems own;
        own.push_back(std::move(block));
        if (!clip.markers->empty()) {
            MarkerStripPlacement strip;
            strip.owner = MarkerOwner::clip(clip.id);
            strip.block = frame;
            // A clip's pins are already measured from its block's left edge (its source start).
            strip.originX = frame.left();
            strip.stackOrder = order;
            strip.takesPointer = context.activeTool == TimelineTool::select;
            appendMarkerStripItems(host, strip, markerPins(clip, std::isfinite(pps) ? pps : 0), own);
        }
        if (!wave.isEmpty()) appendVolumeCurveOverlays(host, clip, wave, context.activeTool, order, own);
        for (auto& item : own) {
            // A hidden track shows its blocks, and what lies over them, faded, grey and deaf.
            if (hidden)
                items.push_back(std::make_unique<DimmedItem>(std::move(item)));
            else
                items.push_back(std::move(item));
        }
    }
}

}  // namespace tavlen
