#pragma once
// Source anchors: a frame taken natively at the edge of a bound output, fed to a neighbouring
// shot's render as its first or last frame. Read from the AI's JSON with every check of the
// evidence against the current timeline, written back, and revalidated before use.
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <vector>

namespace tavlen {
struct TimelineState;
struct SampleTime;
}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {
struct Shot;
}

namespace tavlen::AIFilmProductionCapture {

using SourceAnchor = FilmProductionState::SourceAnchor;
// The evidence files the AI may read for the project (standardized absolute paths).
using ReadableFiles = std::set<std::filesystem::path>;

// A stored anchor's evidence text is refused beyond this many bytes.
inline constexpr std::size_t maximumSourceFrameBytes = 32768;

// The anchor object the AI reads and writes; throws PellamFilmError (a damaged evidence text
// passes through the JSON reader's error).
mcpkit::JSONValue anchorJSON(const SourceAnchor& anchor);

// Reads the AI's anchor object for `shot` (whose render takes the image), checking it against
// the plan's graph shots, the timeline and the readable files; throws the first failed rule as
// PellamFilmError (the output snapshot's file error and the JSON writer's error pass through).
SourceAnchor anchor(const mcpkit::JSONValue& object, const AIFilmProductionGraph::Shot& shot,
                    const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline,
                    const ReadableFiles& readableFiles);

// Saved anchors of `shot` still give exactly themselves when read again now; throws otherwise.
void validateAnchors(const std::vector<SourceAnchor>& anchors, const AIFilmProductionGraph::Shot& shot,
                     const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline,
                     const ReadableFiles& readableFiles);

// The quantities the edge checks above rest on.
// Source half frame: (0.5 / frameRate) × max(|speed|, 0.0001).
double sourceHalfFrame(double speed, int frameRate);
// Edge time S + v × (edge − T) as a media time of time scale 600: max(t, 0) rounded to the
// nearest 1/600 (halves away from zero), flagged rounded when inexact; invalid when not finite
// or out of range.
SampleTime quantizedEdge(double sourceStart, double speed, double timelineStart, double edge);
// The greatest sampling tolerance a fallback read may have used: max(h, 0.001) s on 1/600, or
// zero without a fallback.
SampleTime toleranceLimit(double halfFrame, bool usedFallback);

}  // namespace tavlen::AIFilmProductionCapture
