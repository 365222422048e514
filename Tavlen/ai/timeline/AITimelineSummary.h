#pragma once
// The timeline as the AI reads it in get_timeline: every track with its clips, the texts, the
// looks and the subtitle tracks, with short ids the edit tools take back. Reads only.
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

namespace AITimelineSummary {

struct Context {
    AIShortIDs ids;
    std::optional<std::filesystem::path> workspace;
    double playhead = 0;
    std::vector<platform::Uuid> selection;
    double renderWidth = 0, renderHeight = 0;
    std::optional<std::string> project;  // the document's file name; none while never saved
};

// dB of a linear gain: -60 for silence (and anything not positive and finite), at most 20·log10 2.
// A gain made from a dB value reads back as that value, not as one a last bit away from it.
double decibels(double gain);
std::string shortID(const platform::Uuid& id, std::size_t length);

mcpkit::JSONValue timelineJSON(const TimelineState& state, const Context& context);
mcpkit::JSONValue clipJSON(const EditClip& clip, const EditClip* next, const Context& context, ProjectFrameRate rate);
// How the clip's picture covers the canvas; null when unknown, and, without the position, when an
// untouched clip simply fills the frame.
mcpkit::JSONValue pictureJSON(const EditClip& clip, bool includePosition, double canvasWidth, double canvasHeight);
mcpkit::JSONValue textJSON(const TextOverlay& text, const Context& context);
// The clip's keys inside its source window as the AI reads them: per property a list of
// [timeline seconds, value(s), easing]; position pairs x with y, scale is against the fitted
// size. Null when no key is left.
mcpkit::JSONValue keyframeSummary(const EditClip& clip, ProjectFrameRate rate, double canvasWidth, double canvasHeight);
mcpkit::JSONValue subtitlesJSON(const TimelineState& state);
// The answer of get_timeline for an open project.
AIToolResult projectJSON(const VideoEditProject& project, const std::optional<std::filesystem::path>& workspace);

}  // namespace AITimelineSummary
}  // namespace tavlen
