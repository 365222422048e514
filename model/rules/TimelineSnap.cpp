/*
 * Gathers the times that edges can line up with, and uses such a list either to find the offset
 * that snaps a span or to pick the guides to draw. Distances are set in screen points and turned
 * into seconds at the current zoom, so the reach in seconds shrinks as the user zooms in. The
 * order of the list matters, because the earlier of two equally near candidates wins. The landing
 * place in the main track is worked out separately, from clip middles instead of candidates.
 */
#include "model/rules/TimelineSnap.h"

#include "model/rules/VisibleMarkers.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TimelineSnap {

std::vector<double> candidates(const TimelineState& state, const std::unordered_set<platform::Uuid>& excluding,
                               double playhead) {
    // Zero and the playhead come first and so win ties against item edges, which in turn come
    // before all markers.
    std::vector<double> out{0, playhead};
    auto kept = [&](const platform::Uuid& id) { return !excluding.contains(id); };
    const std::vector<EditClip> clips = state.allClips();
    for (const EditClip& c : clips)
        if (kept(c.id)) {
            out.push_back(c.timelineStart);
            out.push_back(c.timelineEnd());
        }
    for (const ShapeAnnotation& s : state.shapes)
        if (kept(s.id)) {
            out.push_back(s.timelineStart);
            out.push_back(s.timelineStart + s.duration);
        }
    for (const TextOverlay& t : state.textOverlays)
        if (kept(t.id)) {
            out.push_back(t.timelineStart);
            out.push_back(t.timelineStart + t.duration);
        }
    for (const FilterClip& f : state.filters)
        if (kept(f.id)) {
            out.push_back(f.timelineStart);
            out.push_back(f.timelineStart + f.duration);
        }
    auto cueEdges = [&](const std::optional<SubtitleDocumentModel>& doc) {
        if (!doc) return;
        for (const SubtitleCue& cue : doc->cues)
            if (kept(cue.id)) {
                out.push_back(cue.start);
                out.push_back(cue.end);
            }
    };
    cueEdges(state.subtitle);
    if (state.subtitleCompanion) cueEdges(state.subtitleCompanion->translation);
    // Clip markers map through the clip's own speed: the floor only guards lengths.
    for (const EditClip& c : clips)
        if (kept(c.id))
            for (const ClipMarker& m : visibleMarkers(c))
                out.push_back(c.timelineStart + (m.sourceTime - c.sourceStart) / c.speed);
    // Markers of texts, shapes and looks count from the start of their item at normal speed, so no
    // division is needed as it is for clips.
    for (const TextOverlay& t : state.textOverlays)
        if (kept(t.id))
            for (const ClipMarker& m : visibleMarkers(t)) out.push_back(t.timelineStart + m.sourceTime);
    for (const ShapeAnnotation& s : state.shapes)
        if (kept(s.id))
            for (const ClipMarker& m : visibleMarkers(s)) out.push_back(s.timelineStart + m.sourceTime);
    for (const FilterClip& f : state.filters)
        if (kept(f.id))
            for (const ClipMarker& m : visibleMarkers(f)) out.push_back(f.timelineStart + m.sourceTime);
    // Ruler markers belong to no item: their time is used as a timeline time, and the exclusion
    // does not touch them.
    for (const ClipMarker& m : state.rulerMarkers) out.push_back(m.sourceTime);
    return out;
}

double spanSnapOffset(double start, double end, const std::vector<double>& candidates, double pixelsPerSecond) {
    if (candidates.empty()) return 0;
    // The reach is the first value to beat: 7 points at 100 pixels per second are 0.07 s. Both
    // edges then compete for the same `best`. For a span 1...3 with candidates 1.05 and 2.98, the
    // start first gives 0.05, then the nearer end replaces it with -0.02.
    double best = pointsToSeconds(snapPoints, pixelsPerSecond);
    double offset = 0;
    for (double c : candidates) {
        if (std::abs(c - start) < best) {
            offset = c - start;
            best = std::abs(c - start);
        }
        if (std::abs(c - end) < best) {
            offset = c - end;
            best = std::abs(c - end);
        }
    }
    return offset;
}

std::vector<double> alignmentGuides(const std::vector<double>& candidates, double start, double duration,
                                    double pixelsPerSecond) {
    const double tol = pointsToSeconds(guidePoints, pixelsPerSecond);
    const double end = start + duration;
    std::vector<double> guides;
    for (double c : candidates) {
        if (!(std::abs(start - c) <= tol || std::abs(end - c) <= tol)) continue;
        // The first candidate of a cluster in list order stands for it, and later ones within the
        // tolerance of a kept guide are dropped. Sorting comes afterwards, so it does not
        // influence which one is kept.
        const bool near = std::any_of(guides.begin(), guides.end(), [&](double g) { return std::abs(g - c) <= tol; });
        if (!near) guides.push_back(c);
    }
    std::sort(guides.begin(), guides.end());
    return guides;
}

MainInsertion mainInsertion(double x, const std::vector<EditClip>& rest, const std::vector<EditClip>& moving) {
    // Positions come from the staying clips alone, as if the dragged ones had already left the
    // track.
    const std::vector<double> restStarts = TimelineState::packedStarts(rest);
    std::size_t index = rest.size();
    for (std::size_t k = 0; k < rest.size(); ++k)
        if (restStarts[k] + rest[k].timelineDuration() * 0.5 > x) {
            index = k;
            break;
        }
    std::vector<EditClip> combined = rest;
    combined.insert(combined.begin() + static_cast<std::ptrdiff_t>(index), moving.begin(), moving.end());
    // Packed a second time with the block in place, since the reported time and length must be
    // those after the drop.
    const std::vector<double> starts = TimelineState::packedStarts(combined);
    MainInsertion result;
    result.index = static_cast<std::int64_t>(index);
    // The index can lie past the list only when nothing is moving; the time is then 0.
    result.time = index < starts.size() ? starts[index] : 0;
    double blockEnd = result.time;
    if (!moving.empty()) {
        const std::size_t last = index + moving.size() - 1;
        if (last < starts.size()) blockEnd = starts[last] + combined[last].timelineDuration();
    }
    result.duration = std::max(0.0, blockEnd - result.time);
    return result;
}

}  // namespace tavlen::TimelineSnap
