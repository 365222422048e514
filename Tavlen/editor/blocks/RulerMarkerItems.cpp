#include "Tavlen/editor/blocks/TimelineRowBuilders.h"

namespace tavlen {

void appendRulerMarkerItems(TimelineViewHost&, const TimelineRowRange&, TimelineItems&) {}

}  // namespace tavlen
