#pragma once
// The production readiness report: shot by shot and cue by cue, which recorded observations of
// the plan still hold for the timeline as it is now, and what must be inspected or recorded
// again before the next generation.
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <vector>

namespace tavlen {
struct TimelineState;
}

namespace tavlen::AIFilmProductionEvidence {

struct EvidenceFingerprints;

// {"shots", "sound_cues", "evidence", ...}. Never fails: a check that cannot be made becomes a
// finding word or a false flag. Only reads.
mcpkit::JSONValue readiness(const std::vector<FilmProductionState::SoundCue>& soundCues,
                            const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline,
                            const AIFilmProductionCapture::ReadableFiles& readableFiles);
// The same report from the fingerprints already built over this timeline.
mcpkit::JSONValue readiness(const std::vector<FilmProductionState::SoundCue>& soundCues,
                            const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline,
                            const AIFilmProductionCapture::ReadableFiles& readableFiles,
                            const EvidenceFingerprints& known);

// Whether the frame a role feeds comes from a bound output: some graph shot with an output clip
// is `shot` itself or the neighbour its film record names on the role's side.
bool frameHasBoundSource(FilmProductionState::Role role, const AIFilmProductionGraph::Shot& shot,
                         const std::vector<AIFilmProductionGraph::Shot>& shots);

}  // namespace tavlen::AIFilmProductionEvidence
