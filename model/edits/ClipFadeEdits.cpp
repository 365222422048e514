#include "model/edits/ClipFadeEdits.h"

#include "model/edits/EditTiming.h"
#include "model/rules/ClipDragPlan.h"
#include "model/timeline/Limit.h"

#include <algorithm>
#include <cmath>

namespace tavlen::ClipFadeEdits {

using EditTiming::updateClip;

void setPreset(EditClip& clip, ClipPresetKind kind, bool exit) {
    double& fade = exit ? clip.videoFadeOutDuration : clip.videoFadeInDuration;
    (exit ? clip.presetAnimation.exit : clip.presetAnimation.entrance) = kind;
    if (kind == ClipPresetKind::none)
        fade = 0;
    else if (!(fade > 0))
        fade = defaultPresetFade;
}

void setPresetAnimation(TimelineState& state, ClipPresetKind kind, bool exit,
                        const std::vector<platform::Uuid>& clipIDs) {
    for (const platform::Uuid& id : clipIDs) updateClip(state, id, [&](EditClip& c) { setPreset(c, kind, exit); });
}

double safeIntensity(double value) {
    if (!std::isfinite(value)) return 0.6;
    return limit(value, 0, 1);
}

void setPresetIntensity(TimelineState& state, double value, const std::vector<platform::Uuid>& clipIDs) {
    const double v = safeIntensity(value);
    for (const platform::Uuid& id : clipIDs)
        updateClip(state, id, [&](EditClip& c) { c.presetAnimation.intensity = v; });
}

void setVideoFade(TimelineState& state, double seconds, bool fadeOut, const std::vector<platform::Uuid>& clipIDs) {
    for (const platform::Uuid& id : clipIDs)
        updateClip(state, id,
                   [&](EditClip& c) { (fadeOut ? c.videoFadeOutDuration : c.videoFadeInDuration) = seconds; });
}

double liveFadeValue(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    return seconds;
}

double clampedSpeed(double value) {
    // NaN fails both tests of `limit`; a speed must stay a number, so it takes the floor.
    if (std::isnan(value)) return minimumSpeed;
    return limit(value, minimumSpeed, maximumSpeed);
}

void setSpeed(TimelineState& state, double speed, const std::set<platform::Uuid>& clipIDs) {
    // A lane clip slowed down grows only up to the next clip on its lane; linked clips keep
    // one speed, so the tightest of them holds them all.
    for (const platform::Uuid& id : clipIDs) {
        const EditClip* c = state.clip(id);
        const std::optional<TimelineSpan> room = ClipDragPlan::laneRoom(state, id);
        if (!c || !room) continue;
        const double reach = room->end - c->timelineStart;
        if (reach > 0 && std::isfinite(reach)) speed = std::max(speed, c->sourceDuration / reach);
    }
    for (const platform::Uuid& id : clipIDs) updateClip(state, id, [&](EditClip& c) { c.speed = speed; });
}

std::set<platform::Uuid> speedTargets(const TimelineState& state, const platform::Uuid& clipID, bool linkageEnabled) {
    if (!linkageEnabled) return {clipID};
    const auto linked = state.linkedClipIDs(clipID);
    std::set<platform::Uuid> out(linked.begin(), linked.end());
    if (out.empty()) out.insert(clipID);
    return out;
}

double clampedVolume(double value) {
    if (std::isnan(value)) return 1;  // a gain must stay a number; NaN keeps unity
    return limit(value, 0, 2);
}

void setVolume(TimelineState& state, double volume, const platform::Uuid& clipID) {
    const double v = clampedVolume(volume);
    updateClip(state, clipID, [&](EditClip& c) { c.volume = v; });
}

void setMuted(TimelineState& state, bool muted, const platform::Uuid& clipID) {
    updateClip(state, clipID, [&](EditClip& c) { c.isMuted = muted; });
}

void setAudioFade(TimelineState& state, double seconds, bool fadeOut, const platform::Uuid& clipID) {
    updateClip(state, clipID, [&](EditClip& c) { (fadeOut ? c.fadeOutDuration : c.fadeInDuration) = seconds; });
}

bool canDetachAudio(const TimelineState& state, const platform::Uuid& clipID) {
    const EditClip* c = state.clip(clipID);
    return c && !c->isAudioOnly && c->info && c->info->hasAudio && !c->isMuted;
}

}  // namespace tavlen::ClipFadeEdits
