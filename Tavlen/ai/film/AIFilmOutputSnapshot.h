#pragma once
// What of a clip reaches the rendered output (its output snapshot), and what a production shot
// declares together with the snapshot of its bound clip (its output binding). The plan stores
// only the fingerprints of these values; every check computes them afresh.
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <vector>

namespace tavlen {
struct EditClip;
struct TimelineState;
struct BurnInStyle;
struct SubtitleCue;
struct SubtitleLayout;
struct SubtitleWordHighlight;
struct TextOverlay;
struct ShapeAnnotation;
struct FilterClip;
struct SoundScene;
enum class CanvasRatio;
}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {
struct Shot;
}

namespace tavlen::AIFilmProductionEvidence {

class TimelineForms;

// The value's saved form read back as a JSONValue (numbers as doubles, a missing optional null).
mcpkit::JSONValue jsonValue(CanvasRatio value);
mcpkit::JSONValue jsonValue(const EditClip& value);
mcpkit::JSONValue jsonValue(const BurnInStyle& value);
mcpkit::JSONValue jsonValue(const SubtitleCue& value);
mcpkit::JSONValue jsonValue(const std::optional<SubtitleLayout>& value);
mcpkit::JSONValue jsonValue(const std::optional<SubtitleWordHighlight>& value);
mcpkit::JSONValue jsonValue(const std::vector<TextOverlay>& value);
mcpkit::JSONValue jsonValue(const std::vector<ShapeAnnotation>& value);
mcpkit::JSONValue jsonValue(const std::vector<FilterClip>& value);
mcpkit::JSONValue jsonValue(const std::optional<SoundScene>& value);

// The clip's saved object without what never reaches the output (markers, link group, remote
// key, upscale record) and, for picture use, without its sound settings.
mcpkit::JSONValue clipGeometry(const EditClip& clip, bool visual);

// Throws PellamFilmError under "production.clip_id", or the file system's error of reading a
// file identity, unchanged.
mcpkit::JSONValue outputSnapshot(const platform::Uuid& clipID, const TimelineState& timeline, bool visual);
// The shot's declared content with the picture-use snapshot of its output clip; "Bind an output
// clip first." when it has none.
mcpkit::JSONValue outputBinding(const AIFilmProductionGraph::Shot& shot, const TimelineState& timeline);
// The same values over a report's shared forms of the timeline.
mcpkit::JSONValue outputSnapshot(const platform::Uuid& clipID, const TimelineForms& forms, bool visual);
mcpkit::JSONValue outputBinding(const AIFilmProductionGraph::Shot& shot, const TimelineForms& forms);

}  // namespace tavlen::AIFilmProductionEvidence
