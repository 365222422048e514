#pragma once
// Where a subtitle cue goes when the clips under it change: it follows the material it
// was spoken over, in source time, with its word timings carried along.

#include "model/rules/TimelineLinkage.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavlen::LinkageCueFollow {

// One stretch of a cue's material: where it lay before and where it lies now.
struct Segment {
    double oldStart = 0, oldEnd = 0, newStart = 0, newEnd = 0;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct CueOutcome {
    enum class Kind { retime, unchanged, remove, leave };
    Kind kind = Kind::unchanged;
    SubtitleTrackEditing::Timing timing;  // for retime
    bool shortened = false;
    friend bool operator==(const CueOutcome&, const CueOutcome&) = default;
};

using Span = std::pair<double, double>;
using Piece = TimelineLinkage::Piece;
// The current pieces that may now hold an old piece's material, in order.
using Candidates = std::function<void(const Piece&, std::vector<const Piece*>&)>;
using Fallback = std::function<TimelineLinkage::FollowOutcome()>;

std::optional<Span> speechSpan(const SubtitleCue& cue);
Span followSpan(const SubtitleCue& cue, const std::unordered_map<platform::Uuid, const SubtitleCue*>& originals,
                const SubtitleCompanion* links);
double coverage(const std::vector<const Piece*>& pieces, double a, double b);
std::vector<Segment> segments(const std::vector<const Piece*>& oldPieces, const Candidates& candidates, double a,
                              double b);
std::optional<double> survivingFraction(const TimelineLinkage::PieceList& oldPieces, const Candidates& candidates,
                                        double a, double b);
bool keepsOrder(const std::vector<Segment>& segments);
std::optional<double> startShift(const SubtitleCue& cue, const Piece& old, const Piece& now);

// The decision for one cue as it was before the edit. A cue stored with its end before
// its start (or a time that is not finite) has no forward source interval: it is left
// unchanged rather than mapped backwards.
CueOutcome follow(const SubtitleCue& cue, const TimelineLinkage::PieceList& oldPieces, const Candidates& candidates,
                  bool deleting, const Fallback& fallback, Span followSpan);

}  // namespace tavlen::LinkageCueFollow
