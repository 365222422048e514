#pragma once
// The linkage: lane clips, shapes, texts, looks and subtitle cues attached to the
// main-track clips they sit over follow those clips when an edit moves, trims, splits,
// re-times or deletes them. Pure functions of timeline values; the project's mutation
// entry calls `reconcile` after the edit body and the magnet.

#include "model/edits/TimelineEditReport.h"
#include "model/rules/TimelineSpan.h"
#include "model/timeline/TimelineState.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavlen {

namespace TimelineLinkage {

// Times are compared with this tolerance throughout.
inline constexpr double kTolerance = 0.0005;

// A quick hash for the per-call indexes: random ids need no byte-wise mixing.
struct IdHash {
    std::size_t operator()(const platform::Uuid& id) const noexcept {
        std::uint64_t a, b;
        std::memcpy(&a, id.bytes().data(), 8);
        std::memcpy(&b, id.bytes().data() + 8, 8);
        return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

struct Signature {
    platform::Uuid id;
    double start = 0;
    double sourceStart = 0;
    double sourceDuration = 0;
    double speed = 0;  // as stored
    friend bool operator==(const Signature&, const Signature&) = default;
};

// A clip's picture as a mapping between timeline time and source time. Built per call
// from states that outlive it: the asset's URL points into the clip it was made from.
struct Piece {
    struct AssetKey {
        std::string_view url;  // the still image when there is one, else the source
        bool audioOnly = false;
        friend bool operator==(const AssetKey&, const AssetKey&) = default;
    };
    platform::Uuid id;
    double start = 0;
    double end = 0;
    double sourceStart = 0;
    double speed = 1;  // at least 0.05
    AssetKey asset;

    static Piece of(const EditClip& clip);
    double sourceEnd() const { return sourceStart + (end - start) * speed; }
    // This piece's timing, showing `previous`'s media: replacing a clip's file never
    // moves what is attached to it.
    Piece keepingAssetOf(const Piece& previous) const;
};

// Pieces in track order with a fast search for the ones under a span.
class PieceList {
public:
    PieceList() = default;
    explicit PieceList(std::vector<Piece> pieces);
    const std::vector<Piece>& pieces() const { return pieces_; }
    bool empty() const { return pieces_.empty(); }
    // The pieces p with p.start < b - tolerance and a < p.end - tolerance, in track order.
    void overlapping(double a, double b, std::vector<const Piece*>& out) const;

private:
    std::vector<Piece> pieces_;
    bool ordered_ = true;  // starts and ends both non-decreasing: the overlap is one run
};

struct PieceSets {
    PieceList oldMain;
    std::unordered_map<platform::Uuid, Piece, IdHash> currentByID;
    std::vector<Piece> addedMain;
};

struct FollowOutcome {
    enum class Kind { move, stay, remove };
    Kind kind = Kind::stay;
    double delta = 0;
    static FollowOutcome move(double d) { return {Kind::move, d}; }
    static FollowOutcome stay() { return {Kind::stay, 0}; }
    static FollowOutcome remove() { return {Kind::remove, 0}; }
    friend bool operator==(const FollowOutcome&, const FollowOutcome&) = default;
};

struct Plan {
    struct Kind {
        std::unordered_map<platform::Uuid, double> moves;  // new starts, clamped at 0
        std::unordered_set<platform::Uuid> deletes;
        // First-seen order of the moves, so applying them is deterministic.
        std::vector<platform::Uuid> moveOrder;
        void addMove(const platform::Uuid& id, double start) {
            if (moves.emplace(id, start).second) moveOrder.push_back(id);
        }
    };
    struct CueKind {
        std::unordered_map<platform::Uuid, SubtitleTrackEditing::Timing> timings;
        std::unordered_set<platform::Uuid> deletes;
        std::unordered_set<platform::Uuid> shortened;
        std::unordered_set<platform::Uuid> left;
        bool isEmpty() const { return timings.empty() && deletes.empty() && shortened.empty() && left.empty(); }
    };
    Kind clips, shapes, texts, filters;
    CueKind cues;

    TimelineEditReport report() const;
};

std::vector<Signature> signatures(const TimelineState& state);
PieceSets pieces(const TimelineState& previous, const TimelineState& current);
FollowOutcome follow(double start, double end, bool deleting, const PieceSets& pieces);

// Brings `current` in line with the main-track changes since `previous`. `deleting` is
// true only for edits that delete items: then items whose picture is gone are deleted
// instead of left where they are.
TimelineEditReport reconcile(const TimelineState& previous, TimelineState& current, bool deleting);

// Writing a plan and repairing the overlaps its moves caused.
void apply(const Plan& plan, TimelineState& state);
void resolveLaneOverlaps(const std::unordered_set<platform::Uuid>& moved, bool audio, TimelineState& state);
void resolveTextOverlaps(const std::unordered_set<platform::Uuid>& moved, TimelineState& state);
void resolveFilterOverlaps(const std::unordered_set<platform::Uuid>& moved, TimelineState& state);

// Cue passes (the main-track pass runs inside the reconcile body, the lane pass always).
Plan::CueKind mainTrackCuePlan(const TimelineState& previous, const TimelineState& current, const PieceSets& pieces,
                               bool deleting);
Plan::CueKind laneCuePlan(const TimelineState& previous, const TimelineState& current, bool deleting);

// Items that travel live with dragged main-track clips.
struct Attachment {
    platform::Uuid id;
    TimelineSpan span;
    platform::Uuid host;
    friend bool operator==(const Attachment&, const Attachment&) = default;
};
struct Attachments {
    std::vector<Attachment> clips, shapes, texts, cues, filters;
    static Attachments empty() { return {}; }
    std::unordered_set<platform::Uuid> attachmentIDs() const;
    friend bool operator==(const Attachments&, const Attachments&) = default;
};
Attachments attachments(const std::unordered_set<platform::Uuid>& hosts, const TimelineState& state);

}  // namespace TimelineLinkage
}  // namespace tavlen
