#include "model/edits/ClipSourceSwap.h"

#include <algorithm>

namespace tavlen::ClipSourceSwap {

namespace {

double offsetOf(const EditClip& clip) { return clip.upscale ? clip.upscale->sourceOffset : 0.0; }

// Runs `change` on each listed clip where it sits; the ids of those it changed.
template <typename Change>
std::vector<platform::Uuid> overClips(const std::vector<platform::Uuid>& ids, TimelineState& state, Change change) {
    std::vector<platform::Uuid> changed;
    for (const platform::Uuid& id : ids) {
        const std::optional<ClipLocation> at = state.location(id);
        if (!at) continue;
        std::vector<EditClip> clips = state.clips(at->track);
        if (at->clipIndex >= clips.size()) continue;
        if (!change(clips[at->clipIndex])) continue;
        state.setClips(std::move(clips), at->track);
        changed.push_back(id);
    }
    return changed;
}

}  // namespace

std::vector<platform::Uuid> clipIDs(const std::string& url, const TimelineState& state) {
    std::vector<platform::Uuid> ids;
    for (const EditClip& clip : state.allClips()) {
        if (clip.isAudioOnly || clip.isStillImage()) continue;
        if (clip.sourceURL.get() == url || (clip.upscale && clip.upscale->originalURL == url)) ids.push_back(clip.id);
    }
    return ids;
}

bool fits(const EditClip& clip, const Replacement& replacement) {
    if (clip.isAudioOnly || clip.isStillImage()) return false;
    const double w = clip.sourceStart + offsetOf(clip) - replacement.record.sourceOffset;
    return w >= -windowTolerance && w + clip.sourceDuration <= replacement.info.duration + windowTolerance;
}

bool apply(const Replacement& replacement, EditClip& clip) {
    if (!fits(clip, replacement)) return false;
    ClipUpscaleRecord record = replacement.record;
    if (clip.upscale) {
        // An upscale of an upscale still leads back to the first original.
        record.originalURL = clip.upscale->originalURL;
        record.originalInfo = clip.upscale->originalInfo;
        record.originalRemoteKey = clip.upscale->originalRemoteKey;
    } else {
        record.originalURL = clip.sourceURL;
        record.originalInfo = clip.info ? std::optional<MediaInfo>(*clip.info) : std::nullopt;
        record.originalRemoteKey = clip.remoteKey;
    }
    shift(clip, offsetOf(clip) - replacement.record.sourceOffset);
    clip.sourceURL = replacement.url;
    clip.info = replacement.info;
    clip.remoteKey.reset();
    clip.upscale = std::move(record);
    return true;
}

bool revert(EditClip& clip) {
    if (!clip.upscale) return false;
    const ClipUpscaleRecord record = *clip.upscale;
    shift(clip, record.sourceOffset);
    clip.sourceURL = record.originalURL;
    if (record.originalInfo) clip.info = *record.originalInfo;
    else clip.info.reset();
    clip.remoteKey = record.originalRemoteKey;
    clip.upscale.reset();
    return true;
}

void shift(EditClip& clip, double delta) {
    if (delta == 0) return;
    clip.sourceStart = std::max(0.0, clip.sourceStart + delta);
    if (clip.animation)
        for (KeyframeTrack* track : clip.animation.edit().tracks()) track->shift(delta);
    clip.volumeCurve.shift(delta);
    if (!clip.markers.empty())
        for (ClipMarker& marker : clip.markers.edit()) marker.sourceTime += delta;
}

std::vector<platform::Uuid> apply(const Replacement& replacement, const std::vector<platform::Uuid>& ids,
                                  TimelineState& state) {
    return overClips(ids, state, [&](EditClip& clip) { return apply(replacement, clip); });
}

std::vector<platform::Uuid> revert(const std::vector<platform::Uuid>& ids, TimelineState& state) {
    return overClips(ids, state, [](EditClip& clip) { return revert(clip); });
}

}  // namespace tavlen::ClipSourceSwap
