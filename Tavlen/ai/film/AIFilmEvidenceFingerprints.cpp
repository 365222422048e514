/*
 * Computes the fingerprints of a production's output bindings, output clips, seams and sound cues
 * from one shared set of timeline forms. Each is built on its own, so a failure leaves an empty
 * entry and the others still go ahead. Entries keep the input order, so index i of the bindings
 * and outputs belongs to shot i.
 */
#include "Tavlen/ai/film/AIFilmEvidenceFingerprints.h"

#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"
#include "Tavlen/ai/film/AIFilmTimelineForms.h"

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;

namespace {

// The fingerprint of what `build` makes, or none when it fails: the report and its readiness
// absorb every failure.
template <class Build>
std::optional<std::string> evidenceFingerprintOf(Build&& build) {
    // The snapshot is built inside the try, so refusals thrown while building are absorbed as well
    // as failures in fingerprinting.
    try {
        return fingerprint(build());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

EvidenceFingerprints evidenceFingerprints(const std::vector<FilmProductionState::SoundCue>& soundCues,
                                          const std::vector<AIFilmProductionGraph::Shot>& shots,
                                          const TimelineForms& forms) {
    EvidenceFingerprints out;
    out.bindings.reserve(shots.size());
    out.outputs.reserve(shots.size());
    for (const AIFilmProductionGraph::Shot& shot : shots) {
        out.bindings.push_back(evidenceFingerprintOf([&] { return outputBinding(shot, forms); }));
        // A built binding has an output clip.
        out.outputs.push_back(out.bindings.back() ? evidenceFingerprintOf([&] {
            // Reached only when the binding succeeded, so an empty binding always comes with an
            // empty output.
            return outputSnapshot(*shot.record.outputClipID, forms, true);
        })
                                                  : std::nullopt);
    }
    // Writing i + 1 < size avoids the wrap of size - 1 for an empty list; three shots give two
    // seams.
    for (std::size_t i = 0; i + 1 < shots.size(); ++i)
        out.seams.push_back(evidenceFingerprintOf([&] { return seamSnapshot(shots[i], shots[i + 1], forms); }));
    out.cues.reserve(soundCues.size());
    for (const FilmProductionState::SoundCue& cue : soundCues)
        out.cues.push_back(evidenceFingerprintOf([&] { return alignmentSnapshot(cue, shots, forms); }));
    return out;
}

}  // namespace tavlen::AIFilmProductionEvidence
