#pragma once
// Whether a clip's media can take a picture or source edit now: usable, usable after a probe,
// worth retrying in a moment, or unusable. Refusals carry a machine-readable status and reason
// so the AI knows whether to wait and retry or to relink the file.
#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/EditClip.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

class MediaProbeCache;
class VideoEditProject;

namespace AIClipEdit {

// How long the AI is asked to wait before a retry.
inline constexpr int kRetryAfterMilliseconds = 500;

// The refusal of an edit whose media is not usable: `message` ending " Nothing was applied." and
// details with status, retryable, reason, clip_id, file and, when retryable, retry_after_ms.
AIToolError retryableRefusal(const EditClip& clip, bool retryable, const std::string& reason, const std::string& message);

// A newly probed MediaInfo, nothing when no new information was needed, or the refusal.
using PictureInfoOutcome = std::variant<std::optional<MediaInfo>, AIToolError>;

// For edit_clip: waits for the probe cache when the picture size is not known yet. `done` runs on
// the main thread, at once when no probe is needed.
void pictureInfo(const EditClip& clip, MediaProbeCache& probes, bool refusingPendingStill,
                 std::function<void(PictureInfoOutcome)> done);
void pictureInfo(const EditClip& clip, VideoEditProject& project, bool refusingPendingStill,
                 std::function<void(PictureInfoOutcome)> done);

// For tools that must answer at once: never waits. A missing probe is started in the background
// (filling the cache for the AI's retry) and the call is refused as retryable.
std::optional<MediaInfo> mediaReadiness(const EditClip& clip, MediaProbeCache& probes);
std::optional<MediaInfo> mediaReadiness(const EditClip& clip, VideoEditProject& project);

}  // namespace AIClipEdit
}  // namespace tavlen
