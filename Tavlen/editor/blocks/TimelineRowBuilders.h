#pragma once
// The painted items of each kind of timeline row, made for the visible part of the row only,
// so that the cost of a frame follows what is on screen, not the length of the timeline.
// The timeline view calls these for every visible row, in this order within a row:
// background first (the view's own), then these, then its overlays.

#include "model/rules/MarkerPins.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/MarkerRef.h"
#include "model/rules/TimelineTool.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <memory>
#include <vector>

namespace tavlen {

class TimelineViewHost;

using TimelineItems = std::vector<std::unique_ptr<TimelineCanvasItem>>;

// The visible part of one row on the content: the row's band and the times on screen.
struct TimelineRowRange {
    TimelineRowLayout row;  // its minY..maxY is the band
    double contentWidth = 0;  // content width plus the drag tail
    double t0 = 0, t1 = 0;  // visible times, seconds; items that meet [t0, t1] are made
};

// Track rows (main, overlay and audio lanes): one clip block per clip, dimmed and deaf
// when the track is hidden.
void appendClipBlocks(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items);
// The main track's transition masks and the transition drop preview.
void appendTransitionItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items);

// The rows of looks, shapes, texts and subtitle cues (the cue row also opens the inline cue
// editor of the host's editing cue).
void appendFilterLayerItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items);
void appendShapeItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items);
void appendTextItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items);
void appendSubtitleItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items);

// The marker pins of the ruler row (drawn with the flag look).
void appendRulerMarkerItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items);

// What a block embeds, as sibling items placed over it (they stack above the block itself):
// the marker strip of an item (cap look) laid over `block` (content rectangle of the block,
// time 0 of the owner's markers at `originX`), and the volume curve overlay of a clip laid
// over `wave` (the part of the block that shows its waveform). The volume line stacks one
// above the block, the strip two, so pins stay on top of the line.
struct MarkerStripPlacement {
    MarkerOwner owner;
    QRectF block;
    double originX = 0;   // content x of the owner's marker time 0
    int stackOrder = 0;   // the host block's order; the strip stacks just above it
    bool takesPointer = true;  // false under the split tool
};
void appendMarkerStripItems(TimelineViewHost& host, const MarkerStripPlacement& placement, TimelineItems& items);
// The same with the owner's pins (markerPins of it) from a caller that holds the owner:
// looking the owner up by id walks every item of the timeline, for each strip on every frame.
void appendMarkerStripItems(TimelineViewHost& host, const MarkerStripPlacement& placement,
                            std::vector<MarkerPin> pins, TimelineItems& items);
void appendVolumeCurveOverlays(TimelineViewHost& host, const EditClip& clip, QRectF wave, TimelineTool tool,
                            int stackOrder, TimelineItems& items);

}  // namespace tavlen
