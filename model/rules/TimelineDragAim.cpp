/*
 * Turns the pointer's position during a timeline drag into a target: a track row or open seam for
 * a clip, a row number for a text overlay. A clip drag first asks TimelineSeams about insertion
 * seams and falls back to the nearest track row when the pointer is not in the open gap. The
 * caller keeps the open seam and passes it back in, as nothing is remembered between calls. The
 * file also places an open seam's gap among the rows and gives the autoscroll speed near a
 * viewport edge.
 */
#include "model/rules/TimelineDragAim.h"

#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace TimelineDragAim {

namespace {

// Keeps one entry per row in the same order, so an index that TimelineSeams returns is also an
// index into `rows`.
std::vector<TimelineSeams::Row> seamRows(const std::vector<TimelineRowSpec>& rows) {
    std::vector<TimelineSeams::Row> out;
    out.reserve(rows.size());
    for (const TimelineRowSpec& r : rows) out.push_back(r.seamRow());
    return out;
}

TrackDropTarget targetOf(const TrackSlot& slot) {
    switch (slot.kind) {
    case TrackSlot::Kind::overlay: return TrackDropTarget::overlay(slot.index);
    case TrackSlot::Kind::audio: return TrackDropTarget::audio(slot.index);
    case TrackSlot::Kind::main: break;
    }
    return TrackDropTarget::main();
}

}  // namespace

RowAim seamAim(const TimelineSeam& seam) {
    return {seamRowID, seam.kind == TimelineSeam::Kind::audio ? TrackDropTarget::insertAudio(seam.index)
                                                              : TrackDropTarget::insertOverlay(seam.index)};
}

VerticalAim clipAim(const TimelineState& state, const std::vector<TimelineRowSpec>& rows, const platform::Uuid& clipID,
                    TrackSlot from, double translationHeight, double y, const std::optional<TimelineSeam>& openSeam) {
    // Written as a negation so that a height that is not a number also gives no aim; exactly 18
    // points still counts as no movement.
    if (!(std::abs(translationHeight) > verticalSlack)) return {};
    const EditClip* clip = state.clip(clipID);
    if (!clip) return {};
    const std::vector<TimelineSeams::Row> seams = seamRows(rows);
    const auto origin = std::find_if(rows.begin(), rows.end(), [&](const TimelineRowSpec& r) { return r.slot == from; });
    if (origin == rows.end()) return {};
    const std::size_t originIndex = static_cast<std::size_t>(origin - rows.begin());

    // A clip alone in its lane is not offered the seams around it: the lane would go empty.
    const std::unordered_set<TimelineSeam> blocked = TimelineSeams::idleSeams(clipID, state);
    std::vector<TimelineSeam> allowed;
    for (const TimelineSeams::Spot& s : TimelineSeams::spots(seams, clip->isAudioOnly))
        if (!blocked.contains(s.seam)) allowed.push_back(s.seam);
    const TimelineSeams::Hit hit = TimelineSeams::seam(y, seams, openSeam, allowed, true);
    // A seam hit without a change means the pointer is still in the gap already open, so the drop
    // inserts a new lane there and no row is aimed at.
    if (hit.seam && !hit.changed) return {seamAim(*hit.seam), std::nullopt, true};

    VerticalAim aim;
    // A newly reached seam is only reported as the dwell; the aim below still names a row until
    // the caller passes that seam back as open.
    aim.dwell = hit.seam;
    const std::optional<std::size_t> nearest = TimelineSeams::nearestTrackRow(y, seams, clip->isAudioOnly);
    // The clip's own row gives no aim, which leaves the clip on its track.
    if (nearest && *nearest != originIndex && rows[*nearest].slot)
        aim.row = RowAim{rows[*nearest].id, targetOf(*rows[*nearest].slot)};
    return aim;
}

std::optional<int> textDropRow(const TimelineState& state, const std::vector<TimelineRowSpec>& rows,
                               const platform::Uuid& textID, double translationHeight, double y) {
    if (!(std::abs(translationHeight) > verticalSlack)) return std::nullopt;
    const auto text = std::find_if(state.textOverlays.begin(), state.textOverlays.end(),
                                   [&](const TextOverlay& t) { return t.id == textID; });
    if (text == state.textOverlays.end()) return std::nullopt;
    std::vector<TimelineRowLayout> textRows;
    for (const TimelineRowLayout& l : TimelineRowLayout::resolve(rows))
        if (l.spec.textRow) textRows.push_back(l);
    if (textRows.empty()) return std::nullopt;
    // Only text rows count here, so "above them all" means above the highest text row, whatever
    // other rows lie higher.
    const double top = std::min_element(textRows.begin(), textRows.end(), [](const auto& a, const auto& b) {
                           return a.minY < b.minY;
                       })->minY;
    if (y < top) return TimelineRows::textRowCount(state);
    for (const TimelineRowLayout& l : textRows)
        if (l.minY <= y && y < l.maxY) {
            if (*l.spec.textRow == text->row) return std::nullopt;
            return *l.spec.textRow;
        }
    return std::nullopt;
}

GapPlacement gapPlacement(const std::vector<TimelineRowSpec>& rows, const std::optional<TimelineSeam>& openSeam) {
    if (!openSeam) return {};
    const std::vector<TimelineSeams::Row> seams = seamRows(rows);
    const std::optional<int> below = TimelineSeams::rowBelow(*openSeam, seams);
    if (!below) return {};
    GapPlacement out;
    // With 4 rows, a row below of 2 names the third row, while 4 means the gap follows the last
    // row and no id is set.
    out.atEnd = *below >= static_cast<int>(rows.size());
    if (!out.atEnd && *below >= 0) out.rowID = rows[static_cast<std::size_t>(*below)].id;
    if (const std::optional<TimelineSeams::Span> band = TimelineSeams::insertionBand(*openSeam, seams))
        out.top = band->minY;
    return out;
}

}  // namespace TimelineDragAim

double TimelineAutoScroll::axisVelocity(double position, double extent, double zone) {
    // With two zones or less the edge zones would meet or overlap, leaving no resting place
    // between them.
    if (!(extent > 2 * zone)) return 0;
    if (zone - position > 0) {
        // For a zone of 44 and a position of 22, t is 0.5 and the speed is -900 * 0.25 = -225;
        // past the edge t stays at 1, which holds the speed at 900.
        const double t = std::min((zone - position) / zone, 1.0);
        return -speed * t * t;
    }
    if (position - (extent - zone) > 0) {
        const double t = std::min((position - (extent - zone)) / zone, 1.0);
        return speed * t * t;
    }
    return 0;
}

}  // namespace tavlen
