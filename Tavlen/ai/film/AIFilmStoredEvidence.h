#pragma once
// The form and bound rules every piece of evidence in a stored film plan must pass: snapshot
// fingerprints, sampled seconds, action samples, seam reviews, historical anchors and the
// spotting plan of sound cues. Whether the evidence still matches the project is judged
// elsewhere; these rules only keep a stored plan well formed.
#include "core/film/FilmProductionState.h"

#include <string>
#include <vector>

namespace tavlen::AIFilmProductionGraph {
struct Shot;
}

namespace tavlen::AIFilmProductionEvidence {

// Every refusal below is a PellamFilmError under this field.
inline constexpr const char* storedEvidenceField = "production";

// Exactly 64 lower-case hexadecimal digits.
void requireFingerprint(const std::string& text);
// At most 128 strictly increasing values, each finite within 0...86400 seconds.
void requireStoredTimes(const std::vector<double>& times);
// 1 to 48 of a-z, 0-9, "_" and "-".
void requireStoredActionID(const std::string& id);
// One output review with its action samples and seam reviews; the first failing rule throws.
void validateStoredReview(const FilmProductionState::OutputReview& review);
// The stored shots (with their reviews and anchors) and sound cues of a plan whose shots decoded
// into `graph`, one graph shot per stored shot in the same order.
void validateStoredEvidence(const std::vector<FilmProductionState::Shot>& shots,
                            const std::vector<FilmProductionState::SoundCue>& soundCues,
                            const std::vector<AIFilmProductionGraph::Shot>& graph);

}  // namespace tavlen::AIFilmProductionEvidence
