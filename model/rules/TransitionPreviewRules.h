#pragma once
// The geometry behind the transition pictures of the editor, free of drawing: the layers of a
// card's mini preview at one moment, the animation phase of a hovered card, and the size,
// place, drag and click rules of the mask drawn over a seam of the main track.

#include "model/rules/ResolvedTransitions.h"
#include "model/timeline/TimelineRect.h"

#include <optional>
#include <vector>

namespace tavlen::TransitionPreviewRules {

// One picture of the mini preview: which side, its opacity, its offset from the frame's
// origin (points, y downwards) and, for wipes, the part of it that shows.
struct Layer {
    enum class Side { outgoing, incoming };
    Side side = Side::outgoing;
    double opacity = 1;
    double dx = 0, dy = 0;
    std::optional<TimelineRect> mask;
    friend bool operator==(const Layer&, const Layer&) = default;
};

struct Stage {
    bool whiteBackground = false;  // white behind a white fade, black behind every other kind
    std::vector<Layer> layers;     // back to front
    friend bool operator==(const Stage&, const Stage&) = default;
};

// The layers of `kind` at progress p on a w × h preview.
Stage stage(ClipTransition kind, double progress, double w, double h);

// A card's progress: looping over 1.8 s by the clock while hovered (0 held for the first
// 0.36 s, 1 for the last 0.36 s), 0.5 at rest (0.25 for none). `seconds` is the clock's time
// since 1 January 2001.
double cardProgress(ClipTransition kind, bool hovering, double seconds);

// The mask over a seam, points within the main track row.
struct MaskFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool showsSymbol = false;
    friend bool operator==(const MaskFrame&, const MaskFrame&) = default;
};
inline constexpr double shortestMask = 18;
MaskFrame maskFrame(const TransitionRange& range, double pps, double rowHeight);
// 2 when the seam's clips touch (the mask is centred on the cut, so an edge moved by some
// distance changes the length by twice that), else 1; 2 when a clip is missing.
double maskDragFactor(const TimelineState& state, int seamIndex);
// The length an edge drag asks for, kept within 0.1 s and the seam's maximum (when the maximum
// is below 0.1 s every drag gives 0.1 s).
inline constexpr double shortestDraggedLength = 0.1;
double draggedLength(double startLength, double translation, double pps, double factor, bool trailingEdge,
                     double maximum);
// Where a click at `offset` points into a mask spanning content x..x + width seeks: never past
// one frame before its right edge, never before 0 nor after the timeline's end.
double clickTime(double x, double width, double offset, double pps, double frameRate, double duration);

}  // namespace tavlen::TransitionPreviewRules
