#include "Tavlen/editor/blocks/TimelineRowBuilders.h"

namespace tavlen {

void appendClipBlocks(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}

}  // namespace tavlen
