#pragma once
// What a look mode looks at: the media file, the seconds of it and the clip it came through,
// or the permission question to answer with instead; and the moments the AI named. Main
// thread only.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/perception/LookRequest.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

struct EditClip;
struct TimelineState;

// The ten extensions the look modes treat as still pictures (compared in lower case).
bool isStillImageExtension(const std::filesystem::path& file);

struct AILookTarget {
    std::filesystem::path url;
    double rangeStart = 0, rangeEnd = 0;
    std::optional<EditClip> clip;

    // Seconds in the target's file as seconds on the timeline (unchanged without a clip).
    double timelineTime(double sourceSeconds) const;

    // The permission question, or the target to look at.
    using Resolution = std::variant<AIToolResult, AILookTarget>;
};

namespace AILook {

// The `file` text as a location that may be read: the question to ask when it lies outside the
// readable places, else the location. The access check comes first, so a path outside the
// granted folders tells nothing about whether it exists; then a missing file fails with the
// text as written followed by " does not exist.".
std::variant<AIToolResult, std::filesystem::path> resolveFile(const std::string& text, const LookRequest& request);
// The clip a `clip_id` text names; the short ids' refusals, or the text + " is not a clip.".
EditClip resolveClip(const std::string& text, const TimelineState& timeline);
// "clip " + short id + " (" + file name without extension + ")".
std::string clipLabel(const EditClip& clip, const TimelineState& timeline);
// The last path component without extension of the clip's still picture, else its source.
std::string clipFileStem(const EditClip& clip);
// `time`, then the entries of `times`: at most 12, in the order given.
std::vector<double> momentTimes(const AIToolArguments& arguments);

// round(value × 10^k) / 10^k, halves away from zero.
double roundedDecimals(double value, int decimals);

}  // namespace AILook
}  // namespace tavlen
