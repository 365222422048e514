/*
 * Works out from a clip's flags, its file on disk and the probe cache whether an edit can have the
 * picture size now, and turns the cases that cannot go on into refusals telling whether a retry
 * can help. The checks run in a fixed order: sound, pending still, file on disk, size already on
 * the clip, then the probe cache. One path answers through a callback and can wait for a probe;
 * the other answers by return or throw and leaves the probe running behind it. The clip is only
 * read, so taking over a returned MediaInfo is left to the caller.
 */
#include "Tavlen/ai/clip/AIClipMediaReadiness.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tavlen::AIClipEdit {

namespace {

using mcpkit::JSONValue;

// The leading space is part of the ending: it is appended straight after a message's full stop,
// and the check for an existing ending compares it too.
constexpr const char* kNothingApplied = " Nothing was applied.";

// Text that does not convert as a file URL is taken as a plain path.
std::filesystem::path readinessPath(const std::string& url) {
    return FileURL::toPath(url).value_or(std::filesystem::path(url));
}

// The error_code form does not throw on a failed lookup; a file that cannot be checked counts as
// missing.
bool readinessFileExists(const std::string& url) {
    std::error_code ec;
    return std::filesystem::exists(readinessPath(url), ec);
}

// Both sides must be above zero, so 1920 by 0 counts as unknown.
bool hasPictureSize(const MediaInfo& info) { return info.displaySize.width > 0 && info.displaySize.height > 0; }

bool pictureSizeKnown(const EditClip& clip) { return clip.info && hasPictureSize(*clip.info); }

bool endsWith(const std::string& text, const std::string& end) {
    // The length test must come first: for a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

AIToolError retryableRefusal(const EditClip& clip, bool retryable, const std::string& reason, const std::string& message) {
    JSONValue::Object details{{"status", retryable ? "media_loading" : "media_unavailable"},
                              {"retryable", retryable},
                              {"reason", reason},
                              {"clip_id", lower(clip.id.toString())},
                              {"file", clip.mediaName()}};
    // Present only when waiting can help, so a final refusal gives no delay to act on.
    if (retryable) details["retry_after_ms"] = kRetryAfterMilliseconds;
    // A message that already ends so is not given the ending twice.
    const std::string text = endsWith(message, kNothingApplied) ? message : message + kNothingApplied;
    return AIToolError(text, JSONValue(std::move(details)));
}

// An empty optional handed to `done` means "go on, nothing new learned"; it covers sound, a size
// already known and a pending still the caller tolerates. Each early branch returns with its
// answer, so `done` is not reached twice.
void pictureInfo(const EditClip& clip, MediaProbeCache& probes, bool refusingPendingStill,
                 std::function<void(PictureInfoOutcome)> done) {
    // Sound has no picture to wait for, whether or not its file is at hand.
    if (clip.isAudioOnly) return done(std::optional<MediaInfo>{});
    if (clip.needsStillConversion) {
        // While conversion is pending the original image is what must exist; the source URL stands
        // in when no image URL is set.
        if (readinessFileExists(clip.stillImageURL.value_or(clip.sourceURL.get()))) {
            if (refusingPendingStill)
                return done(retryableRefusal(clip, true, "still_conversion_pending",
                                             "The image is still becoming a timeline clip; its dimensions are not ready. "
                                             "Retry this edit after conversion finishes."));
            return done(std::optional<MediaInfo>{});
        }
        // Not retryable, since waiting does not bring a file back.
        return done(retryableRefusal(clip, false, "source_missing",
                                     "The source image is missing. Relink it or use edit_clip file to replace it."));
    }
    // Checked before the known size, so a clip that already carries its dimensions is still
    // refused once its file is gone.
    if (!readinessFileExists(clip.sourceURL.get()))
        return done(retryableRefusal(clip, false, "media_unavailable",
                                     "The timeline media is missing. Relink it or replace it from the original image."));
    if (pictureSizeKnown(clip)) return done(std::optional<MediaInfo>{});
    const std::filesystem::path file = readinessPath(clip.sourceURL.get());
    // A probe already under way is answered with a retry instead of being waited for.
    if (std::holds_alternative<MediaProbeCache::Probing>(probes.state(file)))
        return done(retryableRefusal(clip, true, "metadata_probe_running",
                                     "Orvik is loading the picture dimensions. Retry this edit shortly."));
    // A cached answer or a fresh probe; a failure remembered from before is probed again.
    probes.info(file, [clip, done = std::move(done)](std::optional<MediaInfo> info) {
        // A probe that succeeds but yields no usable size ends in the same refusal as one that
        // fails.
        if (info && hasPictureSize(*info)) return done(std::move(info));
        done(retryableRefusal(clip, false, "metadata_probe_failed",
                              "Orvik could not load picture metadata after probing this file. It may be unsupported or "
                              "unavailable; relink it or provide another file."));
    });
}

void pictureInfo(const EditClip& clip, VideoEditProject& project, bool refusingPendingStill,
                 std::function<void(PictureInfoOutcome)> done) {
    pictureInfo(clip, project.mediaProbes(), refusingPendingStill, std::move(done));
}

// Nothing returned means no new facts are needed; every refusal is thrown. Unlike the callback
// path, a pending still is always refused here.
std::optional<MediaInfo> mediaReadiness(const EditClip& clip, MediaProbeCache& probes) {
    if (clip.isAudioOnly) return std::nullopt;
    if (clip.needsStillConversion) {
        if (readinessFileExists(clip.stillImageURL.value_or(clip.sourceURL.get())))
            throw retryableRefusal(clip, true, "still_conversion_pending", "The image is still converting; retry shortly.");
        throw retryableRefusal(clip, false, "source_missing", "The source image is missing; relink it.");
    }
    if (!readinessFileExists(clip.sourceURL.get()))
        throw retryableRefusal(clip, false, "source_missing", "The source file is missing; relink it.");
    if (pictureSizeKnown(clip)) return std::nullopt;
    const std::filesystem::path file = readinessPath(clip.sourceURL.get());
    if (std::optional<MediaInfo> cached = probes.cachedInfo(file); cached && hasPictureSize(*cached)) return cached;
    // Must be asked before a new probe is started: a remembered failure ends the matter here,
    // while the callback path probes again.
    if (std::holds_alternative<MediaProbeCache::Failed>(probes.state(file)))
        throw retryableRefusal(clip, false, "metadata_probe_failed",
                               "Picture metadata could not be loaded; use edit_clip file to replace or re-probe the source.");
    // The probe fills the cache for the AI's retry; its answer itself is not needed here.
    probes.info(file, [](std::optional<MediaInfo>) {});
    // Thrown even though the probe has just been started, because this path cannot wait for its
    // result.
    throw retryableRefusal(clip, true, "metadata_probe_running", "Picture metadata is loading; retry shortly.");
}

std::optional<MediaInfo> mediaReadiness(const EditClip& clip, VideoEditProject& project) {
    return mediaReadiness(clip, project.mediaProbes());
}

}  // namespace tavlen::AIClipEdit
