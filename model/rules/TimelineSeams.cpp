/*
 * Stacks rows into vertical spans and derives from them the places where a new overlay or audio
 * lane can open. The spots, the insertion band, the hit test and the nearest row are all
 * recomputed from the row list on each call, and measured on the layout with no gap open, so an
 * opening gap does not shift the targets under the pointer. The hit test holds on to the current
 * seam over a wider range than it needs to pick a new one.
 */
#include "model/rules/TimelineSeams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tavlen::TimelineSeams {

namespace {

constexpr double freshReach = 10.5;
constexpr double stickyReach = 12;
constexpr double infinity = std::numeric_limits<double>::infinity();

// The insertion line runs through the middle of the gap above row r. An r past the end puts it
// half a gap below the last row, and without rows it sits at 2 + 2.5 = 4.5.
double lineAbove(std::size_t r, const std::vector<Span>& spans) {
    if (r < spans.size()) return spans[r].minY - rowGap / 2;
    if (!spans.empty()) return spans.back().maxY + rowGap / 2;
    return topInset + rowGap / 2;
}

// (lane index, row index) of the rows of one lane kind, by lane index.
std::vector<std::pair<int, std::size_t>> laneRows(const std::vector<Row>& rows, TrackSlot::Kind kind) {
    std::vector<std::pair<int, std::size_t>> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].slot && rows[i].slot->kind == kind) out.emplace_back(rows[i].slot->index, i);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// With openEnded, a spot at the outer end of its lanes loses its far bound, so the pointer may go
// any distance beyond it. The near bound still holds.
bool within(double y, double lo, double hi, const Spot& spot, bool openEnded) {
    if (openEnded && spot.endsAbove) lo = -infinity;
    if (openEnded && spot.endsBelow) return y >= lo;
    return lo <= y && y <= hi;
}

}  // namespace

std::vector<Span> rowSpans(const std::vector<Row>& rows, std::optional<std::size_t> gapBefore, double gap) {
    std::vector<Span> spans;
    double y = topInset;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only the rows from gapBefore on move down. With heights 26 and 50 the second row starts
        // at 33, or at 56 with the full gap before it. An index equal to the row count moves
        // nothing.
        if (gapBefore && *gapBefore == i) y += gap;
        spans.push_back({y, y + rows[i].height});
        y += rows[i].height + rowGap;
    }
    return spans;
}

std::vector<Spot> spots(const std::vector<Row>& rows, bool audio) {
    const std::vector<Span> spans = rowSpans(rows);
    std::vector<Spot> out;
    if (!audio) {
        const auto lanes = laneRows(rows, TrackSlot::Kind::overlay);
        // Without overlay lanes there is a single spot, just below the leading rows that sit above
        // the tracks.
        if (lanes.empty()) {
            std::size_t below = 0;
            while (below < rows.size() && rows[below].sitsAboveTracks) ++below;
            out.push_back({TimelineSeam::overlay(0), static_cast<int>(below), lineAbove(below, spans), true, false});
            return out;
        }
        // Overlay lanes are taken to stack upwards, the highest index on top. The line above the
        // top lane inserts at n, the line below lane k inserts at k: with two lanes the seams read
        // 2, 1, 0 from top to bottom.
        const int n = static_cast<int>(lanes.size());
        const std::size_t top = lanes.back().second;
        out.push_back({TimelineSeam::overlay(n), static_cast<int>(top), lineAbove(top, spans), true, false});
        for (auto it = lanes.rbegin(); it != lanes.rend(); ++it) {
            const std::size_t below = it->second + 1;
            out.push_back({TimelineSeam::overlay(it->first), static_cast<int>(below), lineAbove(below, spans), false, false});
        }
        return out;
    }
    const auto lanes = laneRows(rows, TrackSlot::Kind::audio);
    // Audio lanes run downwards, so seam i lies above lane i and one more follows the last lane,
    // or the last row of all when there is no audio lane.
    for (std::size_t i = 0; i < lanes.size(); ++i)
        out.push_back({TimelineSeam::audio(static_cast<int>(i)), static_cast<int>(lanes[i].second),
                       lineAbove(lanes[i].second, spans), false, false});
    const std::size_t below = lanes.empty() ? rows.size() : lanes.back().second + 1;
    out.push_back({TimelineSeam::audio(static_cast<int>(lanes.size())), static_cast<int>(below), lineAbove(below, spans),
                   false, true});
    return out;
}

std::optional<int> rowBelow(const TimelineSeam& s, const std::vector<Row>& rows) {
    for (const Spot& spot : spots(rows, s.kind == TimelineSeam::Kind::audio))
        if (spot.seam == s) return spot.rowBelow;
    return std::nullopt;
}

std::optional<Span> insertionBand(const TimelineSeam& s, const std::vector<Row>& rows) {
    const std::optional<int> c = rowBelow(s, rows);
    if (!c) return std::nullopt;
    const std::vector<Span> spans = rowSpans(rows);
    // The band starts where the row above ends, or at 0 when the seam is above the first row. Its
    // 28 points equal the normal gap of 5 plus the pending 23.
    const double top = *c >= 1 && static_cast<std::size_t>(*c - 1) < spans.size() ? spans[*c - 1].maxY : 0;
    return Span{top, top + bandHeight};
}

Hit seam(double y, const std::vector<Row>& rows, const std::optional<TimelineSeam>& current,
         const std::vector<TimelineSeam>& allowed, bool openEnded) {
    std::vector<Spot> candidates;
    for (bool audio : {false, true})
        for (const Spot& s : spots(rows, audio))
            if (std::find(allowed.begin(), allowed.end(), s.seam) != allowed.end()) candidates.push_back(s);
    // The current seam is tested first and against its whole band, which stops it flickering at
    // the edge. If the row above ends at 52, the line is at 54.5: a fresh hit needs y in 44...65,
    // while the current seam holds over 40...92.
    if (current)
        for (const Spot& s : candidates)
            if (s.seam == *current) {
                if (const auto band = insertionBand(s.seam, rows);
                    band && within(y, band->minY - stickyReach, band->maxY + stickyReach, s, openEnded))
                    return {current, false};
                break;
            }
    // The first match wins, and overlay spots come before audio spots, so an overlay seam is
    // preferred where the two ranges overlap.
    for (const Spot& s : candidates)
        if (within(y, s.line - freshReach, s.line + freshReach, s, openEnded)) return {s.seam, true};
    return {std::nullopt, true};
}

std::unordered_set<TimelineSeam> idleSeams(const platform::Uuid& dragging, const TimelineState& state) {
    const std::optional<ClipLocation> where = state.location(dragging);
    if (!where || where->track.kind == TrackSlot::Kind::main) return {};
    if (state.clips(where->track).size() != 1) return {};
    // A lane's own index is the seam on one side and index + 1 the seam on the other, so lane 1
    // gives seams 1 and 2.
    const int c = where->track.index;
    if (where->track.kind == TrackSlot::Kind::overlay) return {TimelineSeam::overlay(c), TimelineSeam::overlay(c + 1)};
    return {TimelineSeam::audio(c), TimelineSeam::audio(c + 1)};
}

std::optional<std::size_t> nearestTrackRow(double y, const std::vector<Row>& rows, bool audio) {
    const std::vector<Span> spans = rowSpans(rows);
    std::optional<std::size_t> best;
    double bestDistance = infinity;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].slot) continue;
        const bool isAudio = rows[i].slot->kind == TrackSlot::Kind::audio;
        // With `audio` false both the main track and the overlay lanes qualify.
        if (isAudio != audio) continue;
        const double d = std::abs((spans[i].minY + spans[i].maxY) / 2 - y);
        // Strictly nearer, so of two rows equally far from y the upper one is kept.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace tavlen::TimelineSeams
