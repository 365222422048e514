/*
 * Moves the leading or trailing edge of clips, shapes, texts, looks and subtitle cues, alone or as
 * a group. Amounts are signed timeline seconds, positive meaning later, for either edge. Limits
 * are worked out per item and intersected for a group; a drag offset can be pulled to a nearby
 * candidate through a snap context, and the apply functions clamp once more before they write.
 * Items are named by id and kind and looked up again in each call, so an id that has vanished
 * yields no limits and no change.
 */
#include "model/rules/TimelineTrim.h"

#include "model/rules/ClipDragPlan.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineSnap.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tavlen::TimelineTrim {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double clipMinimum = 0.1;
constexpr double overlayMinimum = 0.2;
constexpr double cueMinimum = 0.1;

template <class T>
const T* byID(const std::vector<T>& list, const platform::Uuid& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& x) { return x.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Works on a const or a mutable document, returning a pointer of the same constness.
template <class Doc>
auto findCue(Doc& doc, const platform::Uuid& id) -> decltype(&doc->cues.front()) {
    if (!doc) return nullptr;
    auto it = std::find_if(doc->cues.begin(), doc->cues.end(), [&](const SubtitleCue& c) { return c.id == id; });
    return it == doc->cues.end() ? nullptr : &*it;
}

const SubtitleCue* findCue(const TimelineState& state, const platform::Uuid& id) {
    // The original subtitle is searched before the translation, so an id found in both yields the
    // original's cue.
    if (const SubtitleCue* c = findCue(state.subtitle, id)) return c;
    if (state.subtitleCompanion) return findCue(state.subtitleCompanion->translation, id);
    return nullptr;
}

// The source left after a clip's window: probed duration, else the audio asset's, else none.
double tail(const EditClip& c) {
    // Media of 10 s with a window that starts at 2 and lasts 5 leaves 3 s. The result can be
    // negative when the window runs past the media, which `limits` turns into 0.
    double available = c.sourceDuration;
    if (c.info)
        available = c.info->duration;
    else if (c.audioAssetDuration)
        available = *c.audioAssetDuration;
    return available - c.sourceStart - c.sourceDuration;
}

// An item at 3 lasting 2 s with a minimum of 0.2 gives -3...1.8 for the leading edge, which stops
// at timeline zero, and -1.8 without upper bound for the trailing edge. An item already below the
// minimum cannot shrink further but may still grow.
Limits overlayLimits(double start, double duration, double minimum, bool leading) {
    const double shrink = std::max(duration - minimum, 0.0);
    return leading ? Limits{-start, shrink} : Limits{-shrink, infinity};
}

}  // namespace

// The range of offsets the edge may move by from where it is now, or nothing when the item does
// not exist.
std::optional<Limits> limits(const Member& member, bool leading, const TimelineState& state) {
    switch (member.kind) {
    case Kind::clip: {
        const EditClip* c = state.clip(member.id);
        if (!c) return std::nullopt;
        // The same floored speed as the clip's length, so a stored speed of 0 never divides.
        const double speed = c->effectiveSpeed();
        const double shrink = std::max(c->timelineDuration() - clipMinimum, 0.0);
        // Without a lane room the neighbours set no bound, and only the source material limits
        // growth.
        const TimelineSpan room = ClipDragPlan::laneRoom(state, member.id).value_or(TimelineSpan{-infinity, infinity});
        // Going earlier ends at the start of the source or at the neighbour, whichever comes
        // first. Source seconds are divided by speed: 3 s of unused source at speed 2 allow 1.5 s
        // on the timeline.
        if (leading)
            return Limits{std::max(-std::max(c->sourceStart, 0.0) / speed, room.start - c->timelineStart), shrink};
        // The trailing edge mirrors this, with the source left after the window and the end of the
        // room.
        return Limits{-shrink, std::min(std::max(tail(*c) / speed, 0.0), room.end - c->timelineEnd())};
    }
    case Kind::shape:
        if (const auto* s = byID(state.shapes, member.id))
            return overlayLimits(s->timelineStart, s->duration, overlayMinimum, leading);
        return std::nullopt;
    case Kind::text:
        if (const auto* t = byID(state.textOverlays, member.id))
            return overlayLimits(t->timelineStart, t->duration, overlayMinimum, leading);
        return std::nullopt;
    case Kind::filter:
        if (const auto* f = byID(state.filters, member.id))
            return overlayLimits(f->timelineStart, f->duration, overlayMinimum, leading);
        return std::nullopt;
    case Kind::cue:
        if (const SubtitleCue* cue = findCue(state, member.id))
            return overlayLimits(cue->start, cue->end - cue->start, cueMinimum, leading);
        return std::nullopt;
    }
    return std::nullopt;
}

// Sorted by the text form of the ids, so the same set gives the same member order whatever order
// the set itself uses.
std::vector<Member> members(const std::set<platform::Uuid>& ids, Kind kind) {
    std::vector<std::pair<std::string, platform::Uuid>> named;
    for (const platform::Uuid& id : ids) named.emplace_back(id.toString(), id);
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Member> out;
    for (const auto& [text, id] : named) out.push_back({id, kind});
    return out;
}

std::optional<TimelineSpan> span(const Member& member, const TimelineState& state) {
    switch (member.kind) {
    case Kind::clip:
        if (const EditClip* c = state.clip(member.id)) return TimelineSpan{c->timelineStart, c->timelineEnd()};
        return std::nullopt;
    case Kind::shape:
        if (const auto* s = byID(state.shapes, member.id)) return TimelineSpan{s->timelineStart, s->timelineStart + s->duration};
        return std::nullopt;
    case Kind::text:
        if (const auto* t = byID(state.textOverlays, member.id))
            return TimelineSpan{t->timelineStart, t->timelineStart + t->duration};
        return std::nullopt;
    case Kind::filter:
        if (const auto* f = byID(state.filters, member.id)) return TimelineSpan{f->timelineStart, f->timelineStart + f->duration};
        return std::nullopt;
    case Kind::cue:
        if (const SubtitleCue* cue = findCue(state, member.id)) return TimelineSpan{cue->start, cue->end};
        return std::nullopt;
    }
    return std::nullopt;
}

// Intersects the ranges of all members found: -3...1.8 and -1...4 give -1...1.8. Missing members
// are skipped; the result is empty when none is found or the ranges do not meet.
std::optional<Limits> commonLimits(const std::vector<Member>& list, bool leading, const TimelineState& state) {
    std::optional<Limits> common;
    for (const Member& m : list) {
        const std::optional<Limits> l = limits(m, leading, state);
        if (!l) continue;
        if (!common)
            common = *l;
        else
            common = Limits{std::max(common->lower, l->lower), std::min(common->upper, l->upper)};
    }
    if (!common || common->lower > common->upper) return std::nullopt;
    return common;
}

double allowedOffset(double offset, const std::vector<Member>& list, bool leading, const TimelineState& state) {
    // NaN would pass through the min and max below, and an infinite offset could pass an open
    // upper limit, so both are refused first.
    if (!std::isfinite(offset)) return 0;
    const std::optional<Limits> l = commonLimits(list, leading, state);
    if (!l) return 0;
    return std::min(std::max(offset, l->lower), l->upper);
}

// Prepares snapping for a group: the candidate times, the edge that visibly moves (`anchor`) and
// whether it follows the offset or runs against it (`direction`). Empty when no member has a span.
std::optional<SnapContext> snapContext(const std::vector<Member>& list, bool leading, bool magnet,
                                       const TimelineState& state, double playhead) {
    std::vector<std::pair<Member, TimelineSpan>> pairs;
    std::unordered_set<platform::Uuid> excluded;
    for (const Member& m : list) {
        // Excluded even if the item has no span, so the group never snaps to its own edges or
        // markers.
        excluded.insert(m.id);
        if (auto s = span(m, state)) pairs.emplace_back(m, *s);
    }
    if (pairs.empty()) return std::nullopt;

    std::vector<TimelineSpan> mainSpans;
    // The id is named apart: clang 14 cannot capture a structured binding in a lambda.
    for (const auto& [member, memberSpan] : pairs) {
        const platform::Uuid& id = member.id;
        if (member.kind == Kind::clip &&
            std::any_of(state.mainClips.begin(), state.mainClips.end(), [&](const EditClip& c) { return c.id == id; }))
            mainSpans.push_back(memberSpan);
    }

    if (magnet && !mainSpans.empty()) {
        // The magnet closes the track up after the trim: later main-track clips move with it.
        double earliest = infinity;
        for (const TimelineSpan& s : mainSpans) earliest = std::min(earliest, s.start);
        // The half millisecond absorbs rounding, so that a clip starting together with the
        // earliest trimmed one is excluded as well.
        for (const EditClip& c : state.mainClips)
            if (c.timelineStart >= earliest - 0.0005) excluded.insert(c.id);
    }
    SnapContext ctx;
    ctx.candidates = TimelineSnap::candidates(state, excluded, playhead);
    // As the magnet closes the track up, a leading trim leaves the clip's start in place and its
    // end moves the other way. Trimming 1 s off the front of a clip at 4...9 brings its end to 8,
    // hence the anchor at the latest end and direction -1.
    if (magnet && leading && !mainSpans.empty()) {
        double latest = -infinity;
        for (const TimelineSpan& s : mainSpans) latest = std::max(latest, s.end);
        ctx.anchor = latest;
        ctx.direction = -1;
        return ctx;
    }
    // Otherwise the outermost edge of the group snaps: the earliest start for a leading trim, the
    // latest end for a trailing one.
    double anchor = leading ? infinity : -infinity;
    for (const auto& [m, s] : pairs) anchor = leading ? std::min(anchor, s.start) : std::max(anchor, s.end);
    ctx.anchor = anchor;
    ctx.direction = 1;
    return ctx;
}

// Turns the offset into the position of the moving edge, looks for the nearest candidate there and
// converts back. With anchor 9, direction -1 and offset 0.95 the edge is at 8.05; a candidate at 8
// within reach gives (8 - 9) / -1 = 1. The direction must not be 0. The result is not held to the
// trim limits, which is left to the functions that clamp.
double snapDelta(double offset, const std::vector<double>& candidates, double pixelsPerSecond, double anchor,
                 double direction) {
    if (candidates.empty()) return offset;
    const double edge = anchor + offset * direction;
    double best = TimelineSnap::pointsToSeconds(TimelineSnap::snapPoints, pixelsPerSecond);
    std::optional<double> chosen;
    for (double c : candidates)
        if (std::abs(c - edge) < best) {
            chosen = c;
            best = std::abs(c - edge);
        }
    return chosen ? (*chosen - anchor) / direction : offset;
}

namespace {

// Shapes and text overlays count their markers from their start, like looks.
template <class Overlay>
void trimOverlay(Overlay& item, bool leading, double by) {
    if (!leading) {
        item.duration += by;
        return;
    }
    // Start and duration change by opposite amounts, so the end stays where it was.
    item.timelineStart += by;
    item.duration -= by;
    item.shiftMarkers(by);
}

// The kinds whose height must equal their width; `apply` restores this after a trim.
bool squareAspect(ShapeKind kind) {
    return kind == ShapeKind::square || kind == ShapeKind::circle || kind == ShapeKind::arc;
}

template <class T>
T* mutableByID(std::vector<T>& list, const platform::Uuid& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& x) { return x.id == id; });
    return it == list.end() ? nullptr : &*it;
}

void trimClip(EditClip& c, bool leading, double by) {
    // Timeline seconds become source seconds: 0.5 s at speed 2 uses 1 s of source. It has to be
    // the same floored speed that `limits` divides by, or the clamped amount could overrun the
    // source.
    const double source = by * c.effectiveSpeed();
    if (leading) {
        c.timelineStart += by;
        // Moving the source start along with the timeline start keeps the remaining frames at
        // their old times. Clip markers are stored in source time and so need no shift.
        c.sourceStart += source;
        c.sourceDuration -= source;
    } else {
        c.sourceDuration += source;
    }
}

}  // namespace

// Trims one item and returns the amount really used, which may be less than `delta`; 0 means that
// nothing changed. The limits are taken from the state as it is now, so callers may pass an
// unclamped value.
double apply(const Member& member, bool leading, double delta, TimelineState& state) {
    const std::optional<Limits> l = limits(member, leading, state);
    if (!l || !std::isfinite(delta)) return 0;
    const double by = std::min(std::max(delta, l->lower), l->upper);
    // Leaves before any mutable lookup, so a trim without effect does not touch the state.
    if (by == 0) return 0;
    switch (member.kind) {
    case Kind::clip:
        if (EditClip* c = state.editableClip(member.id)) trimClip(*c, leading, by);
        break;
    case Kind::shape:
        if (auto* s = mutableByID(state.shapes, member.id)) {
            trimOverlay(*s, leading, by);
            if (squareAspect(s->kind)) s->height = s->width;
        }
        break;
    case Kind::text:
        if (auto* t = mutableByID(state.textOverlays, member.id)) {
            trimOverlay(*t, leading, by);
            t->normalize();
        }
        break;
    case Kind::filter:
        trimFilter(state, member.id, leading, by);
        break;
    case Kind::cue:
        setCueTime(state, member.id, leading, by);
        break;
    }
    return by;
}

// Trims all members by one common amount, so that their edges stay aligned, and returns that
// amount, not a sum. All limits are gathered before the first write.
double applyShared(const std::vector<Member>& list, bool leading, double requested, TimelineState& state) {
    double lower = -infinity, upper = infinity;
    for (const Member& m : list)
        if (const std::optional<Limits> l = limits(m, leading, state)) {
            lower = std::max(lower, l->lower);
            upper = std::min(upper, l->upper);
        }
    // Members whose ranges do not meet block the whole trim; none is moved alone.
    if (lower > upper || !std::isfinite(requested)) return 0;
    const double by = std::min(std::max(requested, lower), upper);
    // An empty list sets no limits, so the request comes back unchanged.
    if (list.empty()) return by;
    if (by == 0) return 0;
    for (const Member& m : list) apply(m, leading, by, state);
    return by;
}

// Does not clamp; the caller must pass an amount within the limits.
void trim(FilterClip& look, bool leading, double by) {
    if (!leading) {
        look.duration += by;
        return;
    }
    look.timelineStart += by;
    look.duration -= by;
    if (by != 0)
        for (ClipMarker& m : look.markers) m.sourceTime -= by;
}

// Unclamped like `trim`; `apply` passes an amount it has already limited. An unknown id is
// ignored.
void trimFilter(TimelineState& state, const platform::Uuid& id, bool leading, double by) {
    FilterClip* look = mutableByID(state.filters, id);
    if (!look) return;
    trim(*look, leading, by);
    look->makeSafe();
}

// Moves one edge of a cue by an unclamped amount and keeps the other. False means that neither
// subtitle track has the id.
bool setCueTime(TimelineState& state, const platform::Uuid& id, bool leading, double by) {
    const SubtitleCue* cue = findCue(state, id);
    if (!cue) return false;
    // Both times are copied out before the documents are handed over for editing, because `cue`
    // points into the state and must not be read once they may have changed.
    const double start = leading ? cue->start + by : cue->start;
    const double end = leading ? cue->end : cue->end + by;
    TimelineCues::withSubtitleDocument(state, false, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::setTime(id, start, end, original, companion);
    });
    return true;
}

}  // namespace tavlen::TimelineTrim
