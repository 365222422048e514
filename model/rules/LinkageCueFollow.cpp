/*
 * Decides whether a subtitle cue is retimed, removed, left or unchanged after the clips under it
 * were edited. mainTrackCuePlan and laneCuePlan pick the old pieces, the current candidates and a
 * fallback for each cue. follow() then splits the cue into surviving segments by source time,
 * checks how much is left, and maps the old times through the segments or asks the fallback.
 * record() files each outcome in the plan. Decisions start from the cue as it was before the edit,
 * and index pointers refer into the previous state, which must stay unmodified meanwhile.
 */
#include "model/rules/LinkageCueFollow.h"

#include "model/rules/TimelineCues.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen::LinkageCueFollow {

namespace {
constexpr double eps = TimelineLinkage::kTolerance;
using TimelineLinkage::FollowOutcome;

// Both comparisons give up eps, so a piece that only touches the range, or overlaps it by no more
// than the tolerance, does not count.
bool overlaps(const Piece& p, double a, double b) { return p.start < b - eps && a < p.end - eps; }

// The end moves by the shift actually applied after clamping at 0, which keeps the duration: a cue
// at 1–3 with delta -2.5 becomes 0–2. Word times are relative to the cue start and need no change.
CueOutcome retimeWhole(const SubtitleCue& cue, double delta) {
    CueOutcome o;
    o.kind = CueOutcome::Kind::retime;
    o.timing.start = std::max(cue.start + delta, 0.0);
    o.timing.end = cue.end + (o.timing.start - cue.start);
    o.timing.words = cue.words;
    return o;
}

// A `stay` result becomes the default outcome, which is unchanged.
CueOutcome fromFallback(const SubtitleCue& cue, const FollowOutcome& f) {
    switch (f.kind) {
        case FollowOutcome::Kind::move: return retimeWhole(cue, f.delta);
        case FollowOutcome::Kind::remove: return {CueOutcome::Kind::remove, {}, false};
        case FollowOutcome::Kind::stay: break;
    }
    return {};
}
}  // namespace

// Turns the words' cue-relative times into a timeline span: a cue at 10 with words at 0.2–0.8 and
// 1.0–1.5 gives 10.2–11.5. Without words, or with an extent within the tolerance, there is no
// span.
std::optional<Span> speechSpan(const SubtitleCue& cue) {
    if (!cue.words || cue.words->empty()) return std::nullopt;
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    for (const auto& w : *cue.words) {
        lo = std::min(lo, w.start);
        hi = std::max(hi, w.end);
    }
    if (!(hi - lo > eps)) return std::nullopt;
    return Span{cue.start + lo, cue.start + hi};
}

// Picks the range whose survival decides the cue's fate: its own words, else the words of the
// first source cue it translates, else the whole cue. Further source ids are not consulted.
Span followSpan(const SubtitleCue& cue, const std::unordered_map<platform::Uuid, const SubtitleCue*>& originals,
                const SubtitleCompanion* links) {
    if (auto own = speechSpan(cue)) return *own;
    if (links) {
        auto link = links->translationLinks.find(cue.id);
        if (link != links->translationLinks.end() && !link->second.sourceIDs.empty())
            if (auto it = originals.find(link->second.sourceIDs.front()); it != originals.end())
                if (auto source = speechSpan(*it->second)) return *source;
    }
    return {cue.start, cue.end};
}

// Pieces outside the range give a negative term and are skipped. Pieces that overlap each other
// would be counted twice.
double coverage(const std::vector<const Piece*>& pieces, double a, double b) {
    double sum = 0;
    for (const Piece* p : pieces) {
        const double term = std::min(p->end, b) - std::max(a, p->start);
        if (term >= 0) sum += term;
    }
    return sum;
}

// Matches old and current material in source time. For an old piece at 10 with source start 0 and
// speed 2, a cue at 11–13 covers source 2–6. If the current piece starts at 10 with source 4
// onward at the same speed, source 4–6 survives: old 12–13 now lies at 10–11.
std::vector<Segment> segments(const std::vector<const Piece*>& oldPieces, const Candidates& candidates, double a,
                              double b) {
    std::vector<Segment> out;
    std::vector<const Piece*> now;
    std::vector<Span> remaining, next;
    for (const Piece* p : oldPieces) {
        if (!overlaps(*p, a, b)) continue;
        const double s0 = p->sourceStart + (std::max(a, p->start) - p->start) * p->speed;
        const double s1 = p->sourceStart + (std::min(p->end, b) - p->start) * p->speed;
        // `remaining` holds the source ranges not yet claimed. Earlier candidates take their share
        // first, so material present in two candidates is mapped only once.
        remaining.assign(1, {s0, s1});
        candidates(*p, now);
        for (const Piece* c : now) {
            next.clear();
            const double cs = c->sourceStart, ce = c->sourceEnd();
            for (const auto& [f, t] : remaining) {
                const double lo = std::max(f, cs), hi = std::min(t, ce);
                if (!(hi - lo > eps)) {
                    next.push_back({f, t});
                    continue;
                }
                out.push_back({p->start + (lo - p->sourceStart) / p->speed, p->start + (hi - p->sourceStart) / p->speed,
                               c->start + (lo - cs) / c->speed, c->start + (hi - cs) / c->speed});
                if (lo - f > eps) next.push_back({f, lo});
                if (t - hi > eps) next.push_back({hi, t});
            }
            remaining.swap(next);
        }
    }
    // Segments were found in candidate order within a piece. keepsOrder and the front and back
    // lookups in follow() rely on old time order.
    std::stable_sort(out.begin(), out.end(), [](const Segment& x, const Segment& y) { return x.oldStart < y.oldStart; });
    return out;
}

// The kept share of the material under the range, not of the range itself, so empty timeline does
// not count as loss. Returns nothing if no material lay there, which also avoids dividing by zero.
std::optional<double> survivingFraction(const TimelineLinkage::PieceList& oldPieces, const Candidates& candidates,
                                        double a, double b) {
    std::vector<const Piece*> under;
    oldPieces.overlapping(a, b, under);
    const double d = coverage(under, a, b);
    if (!(d > eps)) return std::nullopt;
    double kept = 0;
    for (const auto& s : segments(under, candidates, a, b)) kept += s.oldEnd - s.oldStart;
    return kept / d;
}

// Neighbouring segments must stay in sequence, and the gap between them may shrink but not grow.
// Two segments that used to touch and now lie 2 s apart fail, since one cue cannot sensibly span
// them.
bool keepsOrder(const std::vector<Segment>& segs) {
    for (std::size_t k = 0; k + 1 < segs.size(); ++k) {
        const Segment &x = segs[k], &y = segs[k + 1];
        if (!(y.newStart >= x.newEnd - eps)) return false;
        if (!(y.newStart - x.newEnd <= y.oldStart - x.oldEnd + eps)) return false;
    }
    return true;
}

// Finds the source time under the cue start and where the current piece plays it, extrapolating if
// the piece no longer contains it. If a piece at 10 with source 0 is trimmed to start at 12 with
// source 2, a cue at 13 still maps to 13, so there is no shift.
std::optional<double> startShift(const SubtitleCue& cue, const Piece& old, const Piece& now) {
    const double t = cue.start;
    const double source = old.sourceStart + (t - old.start) * old.speed;
    const double shift = now.start + (source - now.sourceStart) / now.speed - t;
    if (!(std::fabs(shift) > eps)) return std::nullopt;
    return shift;
}

// The checks run from coarse to fine: no material under the cue, no surviving segment, too little
// of the span kept, broken order, then a rigid move, and finally a remap of each boundary.
CueOutcome follow(const SubtitleCue& cue, const TimelineLinkage::PieceList& oldPieces, const Candidates& candidates,
                  bool deleting, const Fallback& fallback, Span span) {
    const double L = cue.start, M = cue.end;
    if (!std::isfinite(L) || !std::isfinite(M) || M < L) return {};

    std::vector<const Piece*> G;
    oldPieces.overlapping(L, M, G);
    if (G.empty()) return fromFallback(cue, fallback());

    // When deleting, the cue is removed either way. Otherwise it is left if an old piece under it
    // has no candidate with the same id, and removed if all those pieces still exist but no longer
    // hold enough of its material.
    auto materialGone = [&]() -> CueOutcome {
        std::vector<const Piece*> now;
        for (const Piece* p : G) {
            candidates(*p, now);
            const bool stillThere = std::any_of(now.begin(), now.end(), [&](const Piece* c) { return c->id == p->id; });
            if (!stillThere) return {deleting ? CueOutcome::Kind::remove : CueOutcome::Kind::leave, {}, false};
        }
        return {CueOutcome::Kind::remove, {}, false};
    };

    const std::vector<Segment> S = segments(G, candidates, L, M);
    if (S.empty()) return materialGone();

    std::optional<double> F;
    if (std::isfinite(span.first) && std::isfinite(span.second) && span.first <= span.second)
        F = survivingFraction(oldPieces, candidates, span.first, span.second);
    // The whole cue is measured instead when the span is unusable or had no material under it.
    if (!F) F = survivingFraction(oldPieces, candidates, L, M);
    // The limit sits just under one half so that rounding does not reject a cue that kept exactly
    // half, such as 2 s of 4.
    if (F && *F < 0.499999999) return materialGone();

    if (!keepsOrder(S)) return fromFallback(cue, fallback());

    const Segment &first = S.front(), &last = S.back();
    const double before = coverage(G, L, first.oldStart);
    const double after = coverage(G, last.oldEnd, M);
    const double total = coverage(G, L, M);
    double kept = 0;
    for (const auto& s : S) kept += s.oldEnd - s.oldStart;
    // Loss at the front, at the end or in total each counts; the total also catches a hole in the
    // middle.
    const bool shortened = std::max({before, after, total - kept}) > eps;

    if (!shortened) {
        const double delta = first.newStart - first.oldStart;
        // If each segment moved by the same delta and kept its length, the cue can move as a block
        // with its words untouched.
        const bool whole = std::all_of(S.begin(), S.end(), [&](const Segment& s) {
            return std::fabs((s.newStart - s.oldStart) - delta) <= eps &&
                   std::fabs((s.newEnd - s.newStart) - (s.oldEnd - s.oldStart)) <= eps;
        });
        if (whole) return std::fabs(delta) > eps ? retimeWhole(cue, delta) : CueOutcome{};
    }

    // Maps an old timeline time to a new one, linearly inside a segment: with old 10–12 now at
    // 5–6, time 11 becomes 5.5. A time in a hole between segments goes to the start of the next
    // segment.
    auto map = [&](double T) {
        for (const auto& s : S) {
            if (s.oldStart - eps <= T && T <= s.oldEnd + eps) {
                double r = 0;
                if (s.oldEnd - s.oldStart > eps) r = std::clamp((T - s.oldStart) / (s.oldEnd - s.oldStart), 0.0, 1.0);
                return s.newStart + (s.newEnd - s.newStart) * r;
            }
        }
        // Outside the segments, lost material makes the time snap to the nearest surviving edge.
        // If there was no material there, the time keeps its old distance from that edge.
        if (T < first.oldStart) return before > eps ? first.newStart : first.newStart - (first.oldStart - T);
        if (T > last.oldEnd) return after > eps ? last.newEnd : last.newEnd + (T - last.oldEnd);
        for (const auto& s : S)
            if (s.oldStart > T) return s.newStart;
        return last.newEnd;
    };

    const double ns = std::max(map(L), 0.0);
    // The end is held at or after the start, so the duration D used for the words is not negative.
    const double ne = std::max(ns, map(M));
    if (std::fabs(ns - L) <= eps && std::fabs(ne - M) <= eps && !shortened) return {};

    CueOutcome o;
    o.kind = CueOutcome::Kind::retime;
    o.shortened = shortened;
    o.timing.start = ns;
    o.timing.end = ne;
    if (cue.words) {
        const double D = ne - ns;
        std::vector<SubtitleCueWord> words;
        words.reserve(cue.words->size());
        for (const auto& w : *cue.words) {
            SubtitleCueWord nw = w;
            // Words are mapped as absolute times, then made relative to the new start and clamped
            // to 0...D. No word is dropped: one whose material was cut from the front collapses to
            // zero length at 0.
            nw.start = std::min(D, std::max(0.0, map(L + w.start) - ns));
            nw.end = std::min(D, std::max(nw.start, map(L + w.end) - ns));
            words.push_back(nw);
        }
        o.timing.words = std::move(words);
    }
    return o;
}

}  // namespace tavlen::LinkageCueFollow

namespace tavlen::TimelineLinkage {

namespace {
// An unchanged cue leaves no trace in the plan.
void record(Plan::CueKind& plan, const platform::Uuid& id, const LinkageCueFollow::CueOutcome& o) {
    using K = LinkageCueFollow::CueOutcome::Kind;
    switch (o.kind) {
        case K::retime:
            plan.timings[id] = o.timing;
            if (o.shortened) plan.shortened.insert(id);
            break;
        case K::remove: plan.deletes.insert(id); break;
        case K::leave: plan.left.insert(id); break;
        case K::unchanged: break;
    }
}

using CueIndex = std::unordered_map<platform::Uuid, const SubtitleCue*>;

// emplace keeps the entry already present, so cues added first win over later ones with the same
// id.
void addCues(CueIndex& index, const std::vector<SubtitleCue>& cues) {
    for (const auto& c : cues) index.emplace(c.id, &c);
}

CueIndex cuesByID(const std::vector<SubtitleCue>& cues) {
    CueIndex index;
    index.reserve(cues.size());
    addCues(index, cues);
    return index;
}
}  // namespace

Plan::CueKind mainTrackCuePlan(const TimelineState& previous, const TimelineState& current, const PieceSets& sets,
                               bool deleting) {
    Plan::CueKind plan;
    // The original cues, then the translation's; the first of equal ids counts.
    CueIndex originals, all;
    if (previous.subtitle) originals = cuesByID(previous.subtitle->cues);
    all = originals;
    if (previous.subtitleCompanion && previous.subtitleCompanion->translation)
        addCues(all, previous.subtitleCompanion->translation->cues);
    if (all.empty()) return plan;
    const SubtitleCompanion* links = previous.subtitleCompanion ? &*previous.subtitleCompanion : nullptr;

    // The piece with the same id comes first, then added pieces of the same asset. segments()
    // serves candidates in this order, so the original clip claims shared material before the
    // added ones.
    const LinkageCueFollow::Candidates candidates = [&](const Piece& p, std::vector<const Piece*>& out) {
        out.clear();
        if (auto it = sets.currentByID.find(p.id); it != sets.currentByID.end()) out.push_back(&it->second);
        for (const auto& n : sets.addedMain)
            if (n.asset == p.asset) out.push_back(&n);
    };
    auto visit = [&](const SubtitleCue& cue) {
        auto it = all.find(cue.id);
        // Only cues identical to their previous version are handled; a cue that is new or was
        // itself changed by the edit keeps its current state.
        if (it == all.end() || !(*it->second == cue)) return;
        const SubtitleCue& old = *it->second;
        const auto fallback = [&] { return follow(old.start, old.end, deleting, sets); };
        record(plan, cue.id,
               LinkageCueFollow::follow(old, sets.oldMain, candidates, deleting, fallback,
                                        LinkageCueFollow::followSpan(old, originals, links)));
    };
    if (current.subtitle)
        for (const auto& c : current.subtitle->cues) visit(c);
    if (current.subtitleCompanion && current.subtitleCompanion->translation)
        for (const auto& c : current.subtitleCompanion->translation->cues) visit(c);
    return plan;
}

// Handles cues whose provenance names a clip that was not on the main track before the edit. Each
// follows that one clip alone, whatever else lies under it.
Plan::CueKind laneCuePlan(const TimelineState& previous, const TimelineState& current, bool deleting) {
    Plan::CueKind plan;
    if (!previous.subtitleCompanion || !previous.subtitle || !current.subtitle) return plan;
    const SubtitleCompanion& companion = *previous.subtitleCompanion;
    if (companion.cueMeta.empty()) return plan;
    const auto originals = cuesByID(previous.subtitle->cues);

    for (const auto& cue : current.subtitle->cues) {
        auto it = originals.find(cue.id);
        if (it == originals.end()) continue;
        const SubtitleCue& old = *it->second;
        // A cue whose times already differ from before is skipped, so it is not shifted a second
        // time.
        if (old.start != cue.start || old.end != cue.end) continue;
        auto meta = companion.cueMeta.find(cue.id);
        if (meta == companion.cueMeta.end() || !meta->second.provenance || !meta->second.provenance->clipID) continue;
        const platform::Uuid* clipID = &*meta->second.provenance->clipID;
        const auto where = previous.location(*clipID);
        if (!where || where->track.kind == TrackSlot::Kind::main) continue;
        const EditClip* now = current.clip(*clipID);
        if (!now) {
            (deleting ? plan.deletes : plan.left).insert(cue.id);
            continue;
        }
        const Piece oldPiece = Piece::of(*previous.clip(*clipID));
        Piece newPiece = Piece::of(*now);
        if (!(oldPiece.asset == newPiece.asset)) newPiece = newPiece.keepingAssetOf(oldPiece);
        const PieceList oldPieces({oldPiece});
        // The one current clip is the candidate for whichever old piece is asked about.
        const LinkageCueFollow::Candidates candidates = [&](const Piece&, std::vector<const Piece*>& out) {
            out.assign(1, &newPiece);
        };
        // Used when the cue did not overlap its clip or the segment order broke: the cue shifts
        // with the source time at its start, or stays if that did not move.
        const auto fallback = [&] {
            const auto shift = LinkageCueFollow::startShift(old, oldPiece, newPiece);
            return shift ? FollowOutcome::move(*shift) : FollowOutcome::stay();
        };
        const auto span = LinkageCueFollow::speechSpan(old).value_or(LinkageCueFollow::Span{old.start, old.end});
        record(plan, cue.id, LinkageCueFollow::follow(old, oldPieces, candidates, deleting, fallback, span));
    }
    return plan;
}

}  // namespace tavlen::TimelineLinkage
