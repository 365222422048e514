/*
 * Turns laid-out rows into bands of selectable items and finds which of them a dragged rectangle
 * touches. rows() takes item times from the state and vertical positions from the layouts; hit()
 * scales the times to points and compares both with the rectangle. A Session carries one drag:
 * begin() fixes the anchor and the base, then update() replaces the hit on each move. update()
 * tests whatever rows it is handed, so rows built from an older state yield the items of that
 * state.
 */
#include "model/rules/TimelineMarquee.h"

#include "model/rules/TimelineRowSpec.h"
#include "model/timeline/EditSelection.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TimelineMarquee {

namespace {

// The reference points into h and must not outlive it. The last return covers a value outside the
// enumerators, which the type can still hold.
std::set<platform::Uuid>& setFor(Hit& h, Kind kind) {
    switch (kind) {
    case Kind::clip: return h.clips;
    case Kind::shape: return h.shapes;
    case Kind::text: return h.texts;
    case Kind::subtitleCue: return h.cues;
    case Kind::filter: return h.filters;
    }
    return h.clips;
}

void unite(std::set<platform::Uuid>& into, const std::set<platform::Uuid>& from) { into.insert(from.begin(), from.end()); }

// Item blocks are 20 points high, 3 below the row top; subtitle blocks 14 high, 4 below.
constexpr double blockInset = 3, blockHeight = 20;
constexpr double cueInset = 4, cueHeight = 14;
constexpr double clipMinimumWidth = 6, blockMinimumWidth = 24, cueMinimumWidth = 2;

template <class T>
Item timed(const T& x, Kind kind, double minimumWidth) {
    // Only for items that carry a duration; clips and cues supply their own end.
    return {x.id, x.timelineStart, x.timelineStart + x.duration, kind, minimumWidth};
}

}  // namespace

Hit Hit::merging(const Hit& other) const {
    Hit h = *this;
    unite(h.clips, other.clips);
    unite(h.shapes, other.shapes);
    unite(h.texts, other.texts);
    unite(h.cues, other.cues);
    unite(h.filters, other.filters);
    return h;
}

bool Hit::isEmpty() const { return clips.empty() && shapes.empty() && texts.empty() && cues.empty() && filters.empty(); }

Hit Hit::of(const EditSelection& s) { return {s.clipIDs, s.shapeIDs, s.textIDs, s.subtitleCueIDs, s.filterIDs}; }

EditSelection Hit::selection() const {
    EditSelection s;
    s.clipIDs = clips;
    s.shapeIDs = shapes;
    s.textIDs = texts;
    s.subtitleCueIDs = cues;
    s.filterIDs = filters;
    return s;
}

Session Session::begin(Point at, bool additive, const EditSelection& selection) {
    Session s;
    s.anchor = at;
    s.current = at;
    s.additive = additive;
    if (additive) s.base = Hit::of(selection);
    // Until the first update an additive drag shows the old selection and a plain one shows
    // nothing.
    s.hit = s.base;
    return s;
}

void Session::update(Point p, const std::vector<Row>& rows, double pixelsPerSecond) {
    // Measured from the fixed anchor, so dragging from x 50 back to x 20 gives x 20 and width 30,
    // never a negative size.
    const TimelineRect rect{std::min(anchor.x, p.x), std::min(anchor.y, p.y), std::abs(p.x - anchor.x),
                            std::abs(p.y - anchor.y)};
    // The namespace is spelled out because plain hit names the member inside this method.
    const Hit touched = TimelineMarquee::hit(rows, rect, pixelsPerSecond);
    // The union is with the unchanged base, not the previous hit, so an item the band has left
    // drops out again unless it was selected at the start.
    hit = additive ? base.merging(touched) : touched;
    current = p;
}

Hit hit(const std::vector<Row>& rows, const TimelineRect& rect, double pixelsPerSecond) {
    const double s = std::max(pixelsPerSecond, 1.0);
    const double left = std::min(rect.x, rect.x + rect.width), right = std::max(rect.x, rect.x + rect.width);
    const double top = std::min(rect.y, rect.y + rect.height), bottom = std::max(rect.y, rect.y + rect.height);
    Hit h;
    for (const Row& row : rows) {
        if (row.isHidden || !(row.minY <= bottom && top <= row.maxY)) continue;
        for (const Item& item : row.items) {
            const double l = s * item.start;
            // At 10 points per second a text from 2 s to 2.5 s spans 20 to 25, and its 24-point
            // minimum stretches that to 44. A band starting at x 40 therefore touches it.
            const double r = std::max(s * item.end, l + item.minimumWidth);
            // Both comparisons are inclusive, so a band of zero width still hits what lies under
            // it.
            if (l <= right && left <= r) setFor(h, item.kind).insert(item.id);
        }
    }
    return h;
}

std::vector<Row> rows(const TimelineState& state, const std::vector<TimelineRowLayout>& layouts) {
    std::vector<Row> out;
    for (const TimelineRowLayout& layout : layouts) {
        const TimelineRowSpec& spec = layout.spec;
        Row row;
        row.isHidden = spec.isHidden;
        // The band for text, look and shape rows; the track and subtitle branches replace it.
        row.minY = layout.minY + blockInset;
        row.maxY = layout.minY + blockInset + blockHeight;
        if (spec.slot) {
            row.minY = layout.minY;
            row.maxY = layout.maxY;
            for (const EditClip& c : state.clips(*spec.slot))
                row.items.push_back({c.id, c.timelineStart, c.timelineEnd(), Kind::clip, clipMinimumWidth});
        } else if (spec.isShapes) {
            for (const ShapeAnnotation& x : state.shapes) row.items.push_back(timed(x, Kind::shape, blockMinimumWidth));
        } else if (spec.textRow) {
            for (const TextOverlay& x : state.textOverlays)
                if (x.row == *spec.textRow) row.items.push_back(timed(x, Kind::text, blockMinimumWidth));
        } else if (spec.subtitleKind) {
            row.minY = layout.minY + cueInset;
            row.maxY = layout.minY + cueInset + cueHeight;
            const SubtitleDocumentModel* doc = state.subtitle ? &*state.subtitle : nullptr;
            // The translation does not fall back to the original: without a translation document
            // the row is still added, but empty.
            if (*spec.subtitleKind == SubtitleTrack::translation)
                doc = state.subtitleCompanion && state.subtitleCompanion->translation
                          ? &*state.subtitleCompanion->translation
                          : nullptr;
            if (doc)
                for (const SubtitleCue& cue : doc->cues)
                    row.items.push_back({cue.id, cue.start, cue.end, Kind::subtitleCue, cueMinimumWidth});
        } else if (spec.filterLayer) {
            for (const FilterClip& x : state.filters)
                if (x.layer == *spec.filterLayer) row.items.push_back(timed(x, Kind::filter, blockMinimumWidth));
        } else {
            continue;  // the ruler holds nothing to select
        }
        // Skipped layouts leave no placeholder, so an index in the result need not match the one
        // in layouts.
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace tavlen::TimelineMarquee
