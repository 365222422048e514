/*
 * Lists the timeline's rows from top to bottom, gives them vertical positions and tells which
 * items a row holds. TimelineRowSpec::rows() derives the list from the state, and the order of its
 * push_back calls is the order on screen. resolve() then turns the specs into spans, opening a gap
 * where a seam is pending. TimelineRowContent::of() reduces a spec to its kind and number or slot,
 * which itemIDs() looks up in the state. Nothing is cached, so specs and layouts have to be built
 * again after an edit.
 */
#include "model/rules/TimelineRowSpec.h"

#include "model/timeline/TimelineRowHeights.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace tavlen {

namespace {

// Leaves the slot, layer, text row, subtitle and shapes fields at their defaults; the caller sets
// the one that gives the row its kind.
TimelineRowSpec fixedRow(std::string id, std::string icon, double height) {
    TimelineRowSpec r;
    r.id = std::move(id);
    r.icon = std::move(icon);
    r.height = height;
    return r;
}

TimelineRowSpec trackRow(const TimelineState& state, const TimelineRowHeights& heights,
                         const RowHeightRules::DefaultHeights& defaults, TrackSlot slot, std::string id,
                         std::string icon, bool hidden) {
    TimelineRowSpec r = fixedRow(std::move(id), std::move(icon),
                                 RowHeightRules::trackRowHeight(state, heights, slot, defaults));
    r.slot = slot;
    r.heightKey = RowHeightRules::key(state, slot);
    r.isHidden = hidden;
    return r;
}

// Being a set, the result holds a repeated id once and does not keep the order of the items.
std::set<platform::Uuid> idsOf(const auto& items) {
    std::set<platform::Uuid> ids;
    for (const auto& item : items) ids.insert(item.id);
    return ids;
}

// Empty rows that a gap between numbered rows (look layers, text rows) may show: far more than
// edits leave (each new row is one drag above the top), and few enough to build at every change.
constexpr int kMostEmptyNumberedRows = 1024;

// The numbered rows to show, highest first: every number from the count down to 0, as edits
// leave them. A damaged file that names row 2000000000 would make that many rows; where the
// empty ones would be more than edits leave, only the numbers in use get a row, so every item stays
// on screen and nothing is built for the gap.
std::vector<int> shownNumbers(int count, const std::set<int>& used) {
    std::vector<int> out;
    // Negative numbers get no row and are left out of the count, so count minus inUse is the
    // number of empty rows.
    const auto inUse = static_cast<int>(std::count_if(used.begin(), used.end(), [](int n) { return n >= 0; }));
    // Rows 0 and 3 give a count of 4 with 2 empty, so 3, 2, 1 and 0 are shown. Rows 0 and 5000
    // give 4999 empty ones, over the limit, so only 5000 and 0 are. A gap of exactly 1024 is still
    // shown in full.
    if (count - inUse <= kMostEmptyNumberedRows) {
        for (int n = count - 1; n >= 0; --n) out.push_back(n);
        return out;
    }
    // The set is sorted, so walking it backwards gives the highest first, and the first negative
    // number ends the loop because the rest are lower still.
    for (auto it = used.rbegin(); it != used.rend() && *it >= 0; ++it) out.push_back(*it);
    return out;
}

}  // namespace

namespace TimelineRows {

int textRowCount(const TimelineState& state) {
    // Starting at -1 makes the count 0 when there are no texts or only negative rows.
    int highest = -1;
    for (const TextOverlay& t : state.textOverlays) highest = std::max(highest, t.row);
    // Adding 1 to the largest int would overflow, which is undefined for signed numbers.
    if (highest == std::numeric_limits<int>::max()) return highest;
    return std::max(highest + 1, 0);
}

int filterLayerCount(const TimelineState& state) {
    int highest = -1;
    for (const FilterClip& f : state.filters) highest = std::max(highest, f.layer);
    // The topmost layer a damaged file can name has no room above it.
    return highest == std::numeric_limits<int>::max() ? highest : highest + 1;
}

// A hidden track or subtitle row still reports its kind, but with no ids, so hidden items cannot
// be picked up through it. Text rows, look layers and shapes have no such check.
TimelineRowItems itemIDs(const TimelineState& state, const TimelineRowContent& content) {
    using Kind = TimelineRowItems::Kind;
    switch (content.kind) {
    case TimelineRowContent::Kind::track: {
        // The main track is handled first because its hidden flag sits on the state itself, not on
        // a lane. Below, a slot that is not an overlay is read as audio.
        if (content.slot.kind == TrackSlot::Kind::main)
            return {Kind::clip, state.mainHidden ? std::set<platform::Uuid>{} : idsOf(state.mainClips)};
        const auto& lanes = content.slot.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
        const int i = content.slot.index;
        // The range check guards only the read of the hidden flag; an index outside the lanes goes
        // on to state.clips().
        if (i >= 0 && static_cast<std::size_t>(i) < lanes.size() && lanes[static_cast<std::size_t>(i)].isHidden)
            return {Kind::clip, {}};
        return {Kind::clip, idsOf(state.clips(content.slot))};
    }
    case TimelineRowContent::Kind::textRow: {
        std::set<platform::Uuid> ids;
        for (const TextOverlay& t : state.textOverlays)
            if (t.row == content.number) ids.insert(t.id);
        return {Kind::text, ids};
    }
    case TimelineRowContent::Kind::filterLayer: {
        std::set<platform::Uuid> ids;
        for (const FilterClip& f : state.filters)
            if (f.layer == content.number) ids.insert(f.id);
        return {Kind::filter, ids};
    }
    case TimelineRowContent::Kind::subtitle: {
        // Each subtitle track has its own hidden flag, so hiding the original does not empty the
        // translation.
        if (content.subtitle == SubtitleTrack::original) {
            if (state.subtitleHidden || !state.subtitle) return {Kind::subtitleCue, {}};
            return {Kind::subtitleCue, idsOf(state.subtitle->cues)};
        }
        if (state.translationHidden || !state.subtitleCompanion || !state.subtitleCompanion->translation)
            return {Kind::subtitleCue, {}};
        return {Kind::subtitleCue, idsOf(state.subtitleCompanion->translation->cues)};
    }
    case TimelineRowContent::Kind::shapes:
        return {Kind::shape, idsOf(state.shapes)};
    }
    // Reached only by a kind outside the cases above.
    return {};
}

}  // namespace TimelineRows

std::vector<TimelineRowSpec> TimelineRowSpec::rows(const TimelineState& state, const TimelineRowHeights& heights,
                                                   const RowHeightRules::DefaultHeights& defaults) {
    std::vector<TimelineRowSpec> out;
    TimelineRowSpec ruler = fixedRow("ruler", "", fixedRowHeight);
    ruler.isRuler = true;
    out.push_back(ruler);

    std::set<int> layers, textRows;
    for (const FilterClip& f : state.filters) layers.insert(f.layer);
    for (const TextOverlay& t : state.textOverlays) textRows.insert(t.row);
    // The numbers in use are passed along with the count so that a huge gap between layers does
    // not become a huge number of rows.
    for (int layer : shownNumbers(TimelineRows::filterLayerCount(state), layers)) {
        TimelineRowSpec r = fixedRow("filter-" + std::to_string(layer), "camera.filters", fixedRowHeight);
        r.filterLayer = layer;
        out.push_back(r);
    }
    // Overlay lanes are listed from the last index down, which puts the highest on top, while
    // audio lanes further below run upwards from 0. The signed index lets the loop end, and with
    // no lanes it starts at -1 and does nothing.
    for (int i = static_cast<int>(state.overlayTracks.size()) - 1; i >= 0; --i) {
        const EditLane& lane = state.overlayTracks[static_cast<std::size_t>(i)];
        // The row id comes from the lane's id, not its index, so it stays the same when lanes
        // above or below are added or removed.
        out.push_back(trackRow(state, heights, defaults, TrackSlot::overlay(i), "overlay-" + lane.id.toString(), "film",
                               lane.isHidden));
    }
    for (int row : shownNumbers(TimelineRows::textRowCount(state), textRows)) {
        TimelineRowSpec r = fixedRow("text-" + std::to_string(row), "textformat", fixedRowHeight);
        r.textRow = row;
        out.push_back(r);
    }
    if (!state.shapes.empty()) {
        TimelineRowSpec r = fixedRow("shapes", "square.on.square.dashed", fixedRowHeight);
        r.isShapes = true;
        out.push_back(r);
    }
    // Added even when the main track is empty or hidden, unlike the optional rows around it.
    out.push_back(trackRow(state, heights, defaults, TrackSlot::main(), "main", "film", state.mainHidden));
    if (state.subtitle) {
        TimelineRowSpec r = fixedRow("subtitle-original", "captions.bubble", subtitleRowHeight);
        r.subtitleKind = SubtitleTrack::original;
        r.isHidden = state.subtitleHidden;
        out.push_back(r);
        // Nested in the check for the original, so a translation without an original document gets
        // no row.
        if (state.subtitleCompanion && state.subtitleCompanion->translation) {
            TimelineRowSpec t = fixedRow("subtitle-translation", "character.bubble", subtitleRowHeight);
            t.subtitleKind = SubtitleTrack::translation;
            t.isHidden = state.translationHidden;
            out.push_back(t);
        }
    }
    for (std::size_t i = 0; i < state.audioTracks.size(); ++i) {
        const EditLane& lane = state.audioTracks[i];
        out.push_back(trackRow(state, heights, defaults, TrackSlot::audio(static_cast<int>(i)),
                               "audio-" + lane.id.toString(), "music.note", lane.isHidden));
    }
    return out;
}

// The last value is true only for the ruler and look layers. Text, shape and subtitle rows pass
// false and no slot.
TimelineSeams::Row TimelineRowSpec::seamRow() const { return {slot, height, isRuler || filterLayer.has_value()}; }

std::vector<TimelineRowLayout> TimelineRowLayout::resolve(const std::vector<TimelineRowSpec>& rows,
                                                          const std::optional<TimelineSeam>& pendingSeam,
                                                          double gap) {
    std::vector<TimelineSeams::Row> seamRows;
    for (const TimelineRowSpec& r : rows) seamRows.push_back(r.seamRow());
    std::optional<std::size_t> gapBefore;
    // The gap opens only above a row that exists; a seam with no row below it, or an index out of
    // range, leaves the rows closed up.
    if (pendingSeam)
        if (const std::optional<int> below = TimelineSeams::rowBelow(*pendingSeam, seamRows);
            below && *below >= 0 && static_cast<std::size_t>(*below) < rows.size())
            gapBefore = static_cast<std::size_t>(*below);
    const std::vector<TimelineSeams::Span> spans = TimelineSeams::rowSpans(seamRows, gapBefore, gap);
    std::vector<TimelineRowLayout> out;
    // Bounded by the shorter of the two lists, so neither is read past its end. The middle value
    // is the row's centre: a span from 40 to 64 gives 52.
    for (std::size_t i = 0; i < std::min(rows.size(), spans.size()); ++i)
        out.push_back({rows[i], spans[i].minY, (spans[i].minY + spans[i].maxY) / 2, spans[i].maxY});
    return out;
}

// The ruler has none of these fields and gives no content. Hidden rows do give content here; it is
// itemIDs() that empties hidden tracks and subtitles.
std::optional<TimelineRowContent> TimelineRowContent::of(const TimelineRowSpec& row) {
    TimelineRowContent c;
    if (row.filterLayer) {
        c.kind = Kind::filterLayer;
        c.number = *row.filterLayer;
    } else if (row.slot) {
        c.kind = Kind::track;
        c.slot = *row.slot;
    } else if (row.subtitleKind) {
        c.kind = Kind::subtitle;
        c.subtitle = *row.subtitleKind;
    } else if (row.textRow) {
        c.kind = Kind::textRow;
        c.number = *row.textRow;
    } else if (row.isShapes) {
        c.kind = Kind::shapes;
    } else {
        return std::nullopt;
    }
    return c;
}

}  // namespace tavlen
