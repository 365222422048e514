#include "Tavlen/editor/blocks/TimelineRowBuilders.h"

namespace tavlen {

void appendFilterLayerItems(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}
void appendShapeItems(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}
void appendTextItems(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}
void appendSubtitleItems(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}

}  // namespace tavlen
