#pragma once
// Prepared anchor references: before a paid generation, each source anchor in use must point at
// exactly the reference image the cloud film workflow prepared for this very generation.
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <vector>

namespace tavlen::AIFilmProductionEvidence {

// One {"role", "file", "asset_url"} per anchor, in anchor order; throws PellamFilmError under
// "production.anchors" (also when `sources` is no list, even with no anchors) or the evidence
// reader's refusal of an anchor's source frame.
mcpkit::JSONValue preparedAnchorReferences(const std::vector<FilmProductionState::SourceAnchor>& anchors,
                                           const mcpkit::JSONValue& sources);
// One anchor against the prepared sources list.
mcpkit::JSONValue preparedAnchorReference(const FilmProductionState::SourceAnchor& anchor,
                                          const mcpkit::JSONValue::Array& sources);

}  // namespace tavlen::AIFilmProductionEvidence
