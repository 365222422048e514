#pragma once
// The view-free rules of the look, shape, text and subtitle cue blocks of the timeline: their
// sizes, when their trim handles and badges show, where a click puts the playhead, the texts
// of their menus and labels, where the inline cue editor attaches, and which items of a row
// meet the visible time range.

#include "core/media/ProjectFrameRate.h"
#include "model/timeline/ShapeKind.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen::ItemBlockRules {

// Look, shape and text blocks.
inline constexpr double kBlockHeight = 20;
inline constexpr double kBlockTop = 3;
inline constexpr double kBlockMinWidth = 24;
inline constexpr double kHandleMinSpan = 26;  // a span of exactly this shows no handles
inline constexpr double kDragMinDistance = 4;
inline constexpr double kTrimMinDistance = 2;

// Subtitle cue blocks.
inline constexpr double kCueHeight = 14;
inline constexpr double kCueTop = 4;
inline constexpr double kCueMinWidth = 2;
inline constexpr double kCueBadgeMinSpan = 16;

enum class ItemKind { filter, shape, text };

// Duration × pps, at least 24 pt; a span that is not a number draws the minimum.
double blockWidth(double duration, double pps);
// Handles only with `canTrim` and a span over 26 pt.
bool showsTrimHandles(double duration, double pps, bool canTrim);
// 5 pt when highlighted, 8 pt when not (invisible, still taking the pointer).
double trimHandleWidth(bool highlighted);
// 10 while it moves with a drag, 5 while one of its markers is hovered, else 0.
int stackOrder(bool hasDragOffset, bool markerHovered);

// Max((end − start) × pps, 2).
double cueWidth(double start, double end, double pps);
// The "eye.slash" badge of a hidden cue: over 16 pt.
bool cueShowsHiddenBadge(double start, double end, double pps);
// With `canTrim` and a span over 26 pt (none under 2 pt or not a number).
bool cueShowsTrimHandles(double start, double end, double pps, bool canTrim);
// 4 pt when selected, 7 pt when not.
double cueHandleWidth(bool selected);

// Where a plain click at x points into an item (start s, length d) puts the playhead: under
// the pointer, never before the start nor past one frame before the end, and within the
// timeline's duration; pps of 0 or less puts it at the start.
double tapTime(double start, double duration, double x, double pps, ProjectFrameRate rate,
               double timelineDuration);

// "Add Marker at Playhead" is enabled for start ≤ t < start + duration.
bool acceptsMarkerAt(double start, double duration, double t);

// The unit x on the row's top edge above the middle of the cue's block; 0.5 for a row of
// 1 pt or less.
double cueEditorAnchorX(double start, double end, double pps, double rowWidth);

// Interface texts (English keys, translated by the caller).
std::string_view shapeName(ShapeKind kind);
std::string_view shapeSymbol(ShapeKind kind);
std::string_view symbol(ItemKind kind);  // the look and text symbols; shapes go by kind
std::string_view hideEntry(ItemKind kind, bool hidden);
std::string_view cueHideEntry(bool hidden);

// The spans (start, end) of a list that meet [t0, t1]: the spans in start order, searched
// twice, over the starts and over the running latest end, so spans off screen cost nothing
// beyond the searches. Built once per list (already ordered lists, as cue tracks are, sort
// in one pass).
class SortedSpans {
public:
    explicit SortedSpans(const std::vector<std::pair<double, double>>& spans);
    // The list indices of the spans meeting the window, in list order.
    std::vector<std::size_t> meeting(double t0, double t1) const;
    std::size_t size() const { return order_.size(); }

private:
    std::vector<std::size_t> order_;  // list indices by start
    std::vector<std::pair<double, double>> spans_;  // in that order
    std::vector<double> latestEnd_;  // the latest end among spans_[0...i]
};

// Whether [start, end] meets [t0, t1].
constexpr bool meets(double start, double end, double t0, double t1) { return start <= t1 && end >= t0; }

}  // namespace tavlen::ItemBlockRules
