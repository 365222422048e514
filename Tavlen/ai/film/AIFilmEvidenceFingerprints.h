#pragma once
// The fingerprints of every snapshot a production report shows, built once over one timeline so
// that the report's expected snapshots and its readiness read the same values.
#include "core/film/FilmProductionState.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen::AIFilmProductionGraph {
struct Shot;
}

namespace tavlen::AIFilmProductionEvidence {

class TimelineForms;

// Each member is none where its value cannot be built.
struct EvidenceFingerprints {
    std::vector<std::optional<std::string>> bindings;  // per shot: its output binding
    // Per shot whose binding was built: the picture-use output snapshot of its output clip.
    std::vector<std::optional<std::string>> outputs;
    std::vector<std::optional<std::string>> seams;  // per cut: the seam snapshot of shots i and i + 1
    std::vector<std::optional<std::string>> cues;   // per sound cue: its alignment snapshot
};

EvidenceFingerprints evidenceFingerprints(const std::vector<FilmProductionState::SoundCue>& soundCues,
                                          const std::vector<AIFilmProductionGraph::Shot>& shots,
                                          const TimelineForms& forms);

}  // namespace tavlen::AIFilmProductionEvidence
