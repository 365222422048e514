/*
 * Turns a stored plan into a decoded, ordered list of shots and rejects one whose parts contradict
 * each other. shots() narrows down from plan limits through unique ids and clips to the agreement
 * of neighbours, and hands over to the evidence validation last; the first failure throws, so a
 * returned list has passed every step. checkRevisions then compares an authored list with the
 * stored one. The remaining functions are side-effect-free tests on times, ids, anchors and
 * alignments, and those that take a list of requests hold when it is empty.
 */
#include "Tavlen/ai/film/AIFilmProductionGraph.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmStoredEvidence.h"
#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "model/timeline/EditClip.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace tavlen::AIFilmProductionGraph {

namespace {

const char* const productionGraphShotsField = "production.shots";
const char* const productionGraphRevisionField = "production.shot.revision";

// Recorded times come back through decimal text, so a difference that equals the tolerance in
// decimal may exceed it by a rounding step in binary; this slack is far below any frame.
constexpr double productionGraphCoverSlack = 1e-9;

// The neighbour agrees with the shot it names: id, render, sound bed and the state at the seam.
bool productionGraphNeighbourMatches(const std::optional<PellamFilm::Neighbor>& neighbour, const Shot& shot,
                                     const PellamFilm::State& boundary) {
    // A missing neighbour fails as well, so a shot cannot leave out the one beside it.
    return neighbour && neighbour->shotID == shot.film.shot.id && neighbour->render == shot.render &&
           neighbour->soundBedID == shot.film.sound.bedID && neighbour->state == boundary;
}

// An absent neighbour gives no cut rather than an error; shots() has already established that both
// sides exist when it compares them.
std::optional<PellamFilm::Cut> productionGraphCut(const std::optional<PellamFilm::Neighbor>& neighbour) {
    if (!neighbour) return std::nullopt;
    return neighbour->cut;
}

}  // namespace

std::vector<Shot> shots(const FilmProductionState& plan) {
    // Checked before anything is reserved or decoded, so the work below is bounded by
    // maximumShots.
    if (plan.revision < minimumRevision || plan.revision > maximumRevision || plan.shots.empty() ||
        plan.shots.size() > maximumShots)
        throw PellamFilmError("production", "Invalid stored revision or shot count.");
    // Wrapped as a JSON value only because the shared length check takes one.
    const mcpkit::JSONValue story(plan.story);
    requireBoundedString(&story, "production.story", maximumStoryLength);

    std::vector<Shot> graph;
    graph.reserve(plan.shots.size());
    // Keeps the order of plan.shots, which the index check and the neighbour lookup below rely on.
    for (const auto& record : plan.shots) graph.push_back(Shot::decode(record));

    // Lookups by id elsewhere take the first match, so a duplicate would hide the second shot from
    // them.
    std::set<std::string> ids;
    for (const auto& shot : graph)
        if (!ids.insert(shot.film.shot.id).second) throw PellamFilmError(productionGraphShotsField, "Shot ids must be unique.");
    // Shots without an output clip are passed over, so several may be unbound.
    std::set<platform::Uuid> clips;
    for (const auto& shot : graph)
        if (shot.record.outputClipID && !clips.insert(*shot.record.outputClipID).second)
            throw PellamFilmError(productionGraphShotsField, "An output clip cannot belong to two shots.");

    const auto n = static_cast<std::int64_t>(graph.size());
    for (std::int64_t i = 0; i < n; ++i) {
        const auto& shot = graph[static_cast<std::size_t>(i)];
        // In a plan of three shots the indexes must be 0, 1, 2 and each total 3, so moving or
        // removing a shot means restating the others.
        if (shot.film.shot.index != i || shot.film.shot.total != n)
            throw PellamFilmError(productionGraphShotsField, "Shot index/total must match the authoritative ordered list.");
        const Shot* before = i > 0 ? &graph[static_cast<std::size_t>(i - 1)] : nullptr;
        const Shot* after = i < n - 1 ? &graph[static_cast<std::size_t>(i + 1)] : nullptr;
        // The states cross the seam: shot 1 must quote the exit state of shot 0 as its previous
        // and the entry state of shot 2 as its next.
        if ((before && !productionGraphNeighbourMatches(shot.film.previous, *before, before->film.shot.exit)) ||
            (after && !productionGraphNeighbourMatches(shot.film.next, *after, after->film.shot.entry)))
            throw PellamFilmError(productionGraphShotsField,
                                  "Neighbor id/render/state/sound bed must match the authoritative shot.");
        // Compared from the right-hand shot only, so each cut is tested once. The left shot's
        // declaration of this neighbour was verified in the preceding pass.
        if (before && productionGraphCut(before->film.next) != productionGraphCut(shot.film.previous))
            throw PellamFilmError(productionGraphShotsField, "Both declarations of the same cut must agree.");
    }

    // Comes last because it receives the graph, whose ids and order are established by now.
    AIFilmProductionEvidence::validateStoredEvidence(plan.shots, plan.soundCues, graph);
    return graph;
}

// Walks the authored shots only, so a stored shot that was dropped raises no objection. The map
// points into `stored`, which must stay unchanged meanwhile.
void checkRevisions(const std::vector<Shot>& authored, const std::vector<Shot>& stored) {
    std::map<std::string, const Shot*> storedByID;
    for (const auto& shot : stored) storedByID.emplace(shot.film.shot.id, &shot);
    for (const auto& shot : authored) {
        const auto found = storedByID.find(shot.film.shot.id);
        if (found == storedByID.end()) {
            // A shot given another id counts as new and has to start over at 1.
            if (shot.film.shot.revision != 1)
                throw PellamFilmError(productionGraphRevisionField, "A new shot starts at revision 1.");
            continue;
        }
        const Shot& before = *found->second;
        // Only the declaration counts; the binding, review and anchors may change freely.
        PellamFilm film = shot.film;
        // Levels the revision in a copy, as the number itself would otherwise make every advanced
        // shot look changed.
        film.shot.revision = before.film.shot.revision;
        const bool unchanged = film == before.film && shot.render == before.render;
        // With a stored revision of 3, an unchanged shot must still say 3 and a changed one 4; a
        // changed shot that says 3 or 5 is refused.
        const std::int64_t expected = before.film.shot.revision + (unchanged ? 0 : 1);
        if (shot.film.shot.revision != expected)
            throw PellamFilmError(productionGraphRevisionField,
                                  "Changed shot declarations advance by exactly one; unchanged shots keep their "
                                  "revision.");
    }
}

bool allShotsExist(const std::vector<std::string>& ids, const std::vector<Shot>& shots) {
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return std::any_of(shots.begin(), shots.end(), [&](const Shot& shot) { return shot.film.shot.id == id; });
    });
}

// The range is half open: start 2 and length 3 accept 2.0 and 4.9 but not 5.0. Infinite and NaN
// times fail.
bool allTimes(const std::vector<double>& times, double start, double length) {
    return std::all_of(times.begin(), times.end(),
                       [&](double t) { return std::isfinite(t) && t >= start && t < start + length; });
}

// Spans from the start of the first clip to the end of the second, gap included. A second clip at
// 10 with 6 seconds of source at speed 2 ends at 13, which is itself outside; a speed under
// minimumSpeed is counted as minimumSpeed.
bool time(double seconds, const EditClip& first, const EditClip& second) {
    const double end = second.timelineStart + second.sourceDuration / std::max(second.speed, EditClip::minimumSpeed);
    return seconds >= first.timelineStart && seconds < end;
}

// A cue without a saved alignment is never current; otherwise the expected value is fingerprinted
// afresh and compared with the saved one.
bool alignmentIsCurrent(const mcpkit::JSONValue& expected, const FilmProductionState::SoundCue& cue) {
    return cue.alignment && cue.alignment->fingerprint == AIFilmProductionEvidence::fingerprint(expected);
}

// One recorded time may cover several requested ones: 1.0 with tolerance 0.5 covers 0.6 and 1.5,
// not 1.6. The slack matters for 0.4 against 0.3 with tolerance 0.1, where the binary difference
// comes out slightly above 0.1.
bool covers(const std::vector<double>& requested, const std::vector<double>& recorded, double tolerance) {
    return std::all_of(requested.begin(), requested.end(), [&](double wanted) {
        return std::any_of(recorded.begin(), recorded.end(), [&](double seen) {
            return std::isfinite(seen) && std::abs(seen - wanted) <= tolerance + productionGraphCoverSlack;
        });
    });
}

// Each role needs at least one anchor; repeated anchors and those for other roles make no
// difference.
bool hasAnchors(const std::vector<FilmProductionState::Role>& roles,
                const std::vector<FilmProductionState::SourceAnchor>& anchors) {
    return std::all_of(roles.begin(), roles.end(), [&](FilmProductionState::Role role) {
        return std::any_of(anchors.begin(), anchors.end(),
                           [&](const FilmProductionState::SourceAnchor& anchor) { return anchor.role == role; });
    });
}

}  // namespace tavlen::AIFilmProductionGraph
