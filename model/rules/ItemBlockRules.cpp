/*
 * Turns times in seconds and a zoom in points per second into the sizes, flags and labels of
 * timeline blocks. The free functions keep no state and depend on their arguments alone.
 * SortedSpans is the one type that holds data: it copies and orders a list of spans once, then
 * answers window queries from that copy, so a changed list needs a new object.
 */
#include "model/rules/ItemBlockRules.h"

#include <algorithm>
#include <cmath>

namespace tavlen::ItemBlockRules {

// At 50 pt per second, 2 s gives 100 pt and 0.2 s gives 24 instead of 10. An infinite product also
// falls back to the minimum.
double blockWidth(double duration, double pps) {
    const double span = duration * pps;
    return std::isfinite(span) ? std::max(span, kBlockMinWidth) : kBlockMinWidth;
}

bool showsTrimHandles(double duration, double pps, bool canTrim) {
    const double span = duration * pps;
    return canTrim && std::isfinite(span) && span > kHandleMinSpan;
}

double trimHandleWidth(bool highlighted) { return highlighted ? 5 : 8; }

// A drag wins over a hover when both hold.
int stackOrder(bool hasDragOffset, bool markerHovered) { return hasDragOffset ? 10 : markerHovered ? 5 : 0; }

double cueWidth(double start, double end, double pps) {
    const double span = (end - start) * pps;
    return std::isfinite(span) ? std::max(span, kCueMinWidth) : kCueMinWidth;
}

bool cueShowsHiddenBadge(double start, double end, double pps) {
    const double span = (end - start) * pps;
    return std::isfinite(span) && span > kCueBadgeMinSpan;
}

bool cueShowsTrimHandles(double start, double end, double pps, bool canTrim) {
    const double span = (end - start) * pps;
    if (!canTrim || !std::isfinite(span) || span < kCueMinWidth) return false;
    return span > kHandleMinSpan;
}

double cueHandleWidth(bool selected) { return selected ? 4 : 7; }

double tapTime(double start, double duration, double x, double pps, ProjectFrameRate rate,
               double timelineDuration) {
    double t = start;
    if (pps > 0 && std::isfinite(x)) {
        // For an item shorter than one frame this would fall before its start, so the start is the
        // floor. For an item at 10 s lasting 2 s at 25 fps the last time is 11.96, and a click at
        // 12.5 ends there.
        const double last = std::max(start + duration - rate.secondsPerFrame(), start);
        t = std::max(start + std::max(x, 0.0) / pps, start);
        if (last < t) t = last;
    }
    // A timeline duration that is not finite leaves a limit of 0, so the result is 0 wherever the
    // click was.
    const double limit = std::isfinite(timelineDuration) ? std::max(timelineDuration, 0.0) : 0.0;
    return std::min(limit, std::max(t, 0.0));
}

// The end is excluded: for an item at 2 s lasting 3 s, 2 is accepted and 5 is not.
bool acceptsMarkerAt(double start, double duration, double t) { return start <= t && t < start + duration; }

double cueEditorAnchorX(double start, double end, double pps, double rowWidth) {
    // Written as a negation so that a NaN width also takes this branch.
    if (!(rowWidth > 1)) return 0.5;
    // A cue from 2 to 4 s at 10 pt per second in a 100 pt row gives (20 + 20 / 2) / 100 = 0.3.
    const double x = (start * pps + cueWidth(start, end, pps) / 2) / rowWidth;
    return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.5;
}

std::string_view shapeName(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::line: return "Line";
        case ShapeKind::rectangle: return "Rectangle";
        case ShapeKind::square: return "Square";
        case ShapeKind::circle: return "Circle";
        case ShapeKind::arc: return "Arc";
        case ShapeKind::blur: return "Blur";
        case ShapeKind::mosaic: return "Mosaic";
    }
    return "Rectangle";
}

std::string_view shapeSymbol(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::line: return "line.diagonal";
        case ShapeKind::rectangle: return "rectangle";
        case ShapeKind::square: return "square";
        case ShapeKind::circle: return "circle";
        case ShapeKind::arc: return "rainbow";
        case ShapeKind::blur: return "drop";
        case ShapeKind::mosaic: return "square.grid.3x3";
    }
    return "rectangle";
}

std::string_view symbol(ItemKind kind) {
    switch (kind) {
        case ItemKind::filter: return "camera.filters";
        case ItemKind::shape: return "rectangle";
        case ItemKind::text: return "textformat";
    }
    return "textformat";
}

std::string_view hideEntry(ItemKind kind, bool hidden) {
    switch (kind) {
        case ItemKind::filter: return hidden ? "Show Filter" : "Hide Filter";
        case ItemKind::shape: return hidden ? "Show Shape" : "Hide Shape";
        case ItemKind::text: return hidden ? "Show Text" : "Hide Text";
    }
    return "Hide Text";
}

std::string_view cueHideEntry(bool hidden) { return hidden ? "Show Line" : "Hide Line"; }

SortedSpans::SortedSpans(const std::vector<std::pair<double, double>>& spans) {
    order_.resize(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) order_[i] = i;
    // A start that is not a number sorts last and meets nothing.
    auto key = [&](std::size_t i) { return std::isnan(spans[i].first) ? INFINITY : spans[i].first; };
    auto before = [&](std::size_t a, std::size_t b) { return key(a) < key(b); };
    // Stable, so spans with equal starts keep their list order.
    if (!std::is_sorted(order_.begin(), order_.end(), before)) std::stable_sort(order_.begin(), order_.end(), before);
    spans_.reserve(spans.size());
    latestEnd_.reserve(spans.size());
    // Ends need not rise with the starts, so the running maximum gives the binary search an
    // ordered array: spans 0 to 10, 1 to 2 and 3 to 4 store 10, 10, 10.
    double latest = -INFINITY;
    for (std::size_t i : order_) {
        spans_.emplace_back(key(i), spans[i].second);
        if (spans[i].second > latest) latest = spans[i].second;  // a NaN end never raises it
        latestEnd_.push_back(latest);
    }
}

std::vector<std::size_t> SortedSpans::meeting(double t0, double t1) const {
    // Every span before `first` ends before t0 (the running latest end is ordered); every
    // span from `last` on starts after t1 (the starts are ordered).
    const auto first = static_cast<std::size_t>(std::lower_bound(latestEnd_.begin(), latestEnd_.end(), t0) -
                                                latestEnd_.begin());
    // A span that starts exactly at t1 stays in the range, because meets counts touching.
    const auto last = static_cast<std::size_t>(
        std::upper_bound(spans_.begin(), spans_.end(), t1,
                         [](double t, const std::pair<double, double>& s) { return t < s.first; }) -
        spans_.begin());
    std::vector<std::size_t> out;
    // The bounds only narrow the range, so each span is still tested. For the window 5 to 6 and
    // the spans 0 to 10, 1 to 2 and 3 to 4, all three remain and only the first meets it.
    for (std::size_t i = first; i < last; ++i)
        if (meets(spans_[i].first, spans_[i].second, t0, t1)) out.push_back(order_[i]);
    // Sorting the indices turns start order back into list order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tavlen::ItemBlockRules
