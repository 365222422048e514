#pragma once
// The items to be shown, by their own hidden flag only (hidden tracks, lanes and subtitle
// tracks are the callers' concern), and hiding or showing items by id.

#include "model/timeline/FilterStack.h"
#include "model/timeline/TimelineState.h"

#include <unordered_set>
#include <vector>

namespace tavlen::VisibleItems {

std::vector<ShapeAnnotation> visibleCoverShapes(const TimelineState& state);
std::vector<ShapeAnnotation> visibleDrawnShapes(const TimelineState& state);
// By row; one row keeps its list order.
std::vector<TextOverlay> visibleTextOverlays(const TimelineState& state);
// By layer, then start, then the id's text.
std::vector<FilterClip> visibleFilters(const TimelineState& state);
// The visible look clips covering `t` (from their start, up to but without their end), in
// the order above.
std::vector<FilterClip> activeFilters(const TimelineState& state, double t);
// The looks in force at `t`, in stacking order.
FilterStack filterStack(const TimelineState& state, double t);
std::vector<EditClip> visible(const std::vector<EditClip>& clips);

void setHidden(TimelineState& state, bool hidden, const std::unordered_set<platform::Uuid>& ids);
bool hasVisibleItem(const TimelineState& state, const std::unordered_set<platform::Uuid>& ids);

}  // namespace tavlen::VisibleItems
