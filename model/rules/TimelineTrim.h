#pragma once
// The rules of dragging an item's start or end edge: how far each edge may go, which
// items trim together, and how the moving edge snaps.

#include "model/rules/TimelineSpan.h"
#include "platform/system/Uuid.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tavlen {

struct TimelineState;
struct FilterClip;

namespace TimelineTrim {

enum class Kind { clip, shape, text, filter, cue };

struct Member {
    platform::Uuid id;
    Kind kind = Kind::clip;
    friend bool operator==(const Member&, const Member&) = default;
};

// A closed range of offsets; upper may be +infinity.
struct Limits {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const Limits&, const Limits&) = default;
};

struct SnapContext {
    double anchor = 0;     // the time of the edge that moves on screen
    double direction = 1;  // +1 or -1: how the trim offset moves that edge
    std::vector<double> candidates;
    friend bool operator==(const SnapContext&, const SnapContext&) = default;
};

// Nothing when the item is gone. A clip on an overlay or audio lane stops at the clips
// beside it on that lane, as a drag does.
std::optional<Limits> limits(const Member& member, bool leading, const TimelineState& state);

// One member per id, ordered by the ids' text so the order never depends on set order.
std::vector<Member> members(const std::set<platform::Uuid>& ids, Kind kind);

std::optional<TimelineSpan> span(const Member& member, const TimelineState& state);

// The limits shared by every member that still exists, or nothing when they do not
// overlap or no member exists.
std::optional<Limits> commonLimits(const std::vector<Member>& members, bool leading, const TimelineState& state);

// The offset that the members can move together: the proposed one clamped into their
// common limits, or 0 when there are none or it is not finite.
double allowedOffset(double offset, const std::vector<Member>& members, bool leading, const TimelineState& state);

// Nothing when no member exists in the timeline.
std::optional<SnapContext> snapContext(const std::vector<Member>& members, bool leading, bool magnet,
                                       const TimelineState& state, double playhead);

double snapDelta(double offset, const std::vector<double>& candidates, double pixelsPerSecond, double anchor,
                 double direction);

// Moves one edge of one member by `delta` seconds (positive towards later times), limited
// by the member's own limits, and brings the item back into range afterwards (a square,
// circle or arc stays square; a text or look keeps its minimum length). Returns the move
// made; 0 when the item is gone. Every trim goes through here: the project's live trim,
// its trims to the playhead and the AI tools'.
double apply(const Member& member, bool leading, double delta, TimelineState& state);

// Moves the same edge of every member by one amount, the largest that every member that
// still exists allows. Returns the move made: 0, with nothing changed, when it is not finite,
// when the members' limits do not overlap or when the clamped move is 0. Members deleted
// meanwhile are skipped; with none left the requested amount is answered unapplied.
double applyShared(const std::vector<Member>& members, bool leading, double requested, TimelineState& state);

// Moves one edge of a look; markers keep their timeline positions.
void trim(FilterClip& look, bool leading, double by);
// The look with `id` trimmed, then kept at a start of 0 or later, at least 0.2 s long and
// its strength within 0...1; nothing when no look has the id.
void trimFilter(TimelineState& state, const platform::Uuid& id, bool leading, double by);

// Moves one edge of a subtitle cue in whichever track holds it. Returns false when no
// track holds the cue.
bool setCueTime(TimelineState& state, const platform::Uuid& id, bool leading, double by);

}  // namespace TimelineTrim
}  // namespace tavlen
