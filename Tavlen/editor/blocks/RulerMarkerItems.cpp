#include "Tavlen/editor/blocks/TimelineRowBuilders.h"

namespace tavlen {

void appendRulerMarkerItems(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}
void appendMarkerStripItems(TimelineViewHost&, const MarkerStripPlacement&, TimelineItems&) {}
void appendVolumeCurveItems(TimelineViewHost&, const EditClip&, QRectF, TimelineTool, int, TimelineItems&) {}

}  // namespace tavlen
