#include "Tavlen/editor/blocks/TimelineRowBuilders.h"

namespace tavlen {

void appendTransitionItems(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}

}  // namespace tavlen
