/*
 * Hashes the timeline records by folding their fields, in the order given, into a seed that starts
 * at zero. Each specialisation hands its fields to all, which calls mix on them one by one; mix
 * unwraps optionals, vectors and the shared holders, and sends other class types to std::hash.
 * That leads back to the specialisations here when a field is itself such a record, so a nested
 * record enters its parent as a single number.
 */
#include "model/timeline/TimelineHashing.h"

#include "model/timeline/SharedList.h"
#include "model/timeline/TimelineState.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace {

// Declared ahead because the bodies below call mix on element types known only at instantiation.
// Argument-dependent lookup searches the element type's own namespace, not this unnamed one, so an
// overload declared later would not be found.
template <typename T>
void mix(std::size_t& seed, const T& value);
template <typename T>
void mix(std::size_t& seed, const tavlen::SharedList<T>& list);
template <typename T>
void mix(std::size_t& seed, const tavlen::SharedOptional<T>& v);
template <typename T>
void mix(std::size_t& seed, const tavlen::SharedValue<T>& v);

// The old seed is shifted into the result, which makes order count. A hash of 0 still changes the
// seed, because the constant is added as well. Overflow wraps, as the type is unsigned.
inline void mixRaw(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

template <typename T>
void mix(std::size_t& seed, const std::optional<T>& v) {
    // Without this mark an empty optional would add nothing and could not be told from a field
    // that is not there.
    mixRaw(seed, v ? 1 : 0);
    if (v) mix(seed, *v);
}

template <typename T>
void mix(std::size_t& seed, const std::vector<T>& list) {
    // The length keeps neighbouring lists apart: {a}, {b, c} mixes 1 and 2 as lengths, {a, b}, {c}
    // mixes 2 and 1, though the elements run in the same order.
    mixRaw(seed, list.size());
    for (const auto& x : list) mix(seed, x);
}

template <typename T>
void mix(std::size_t& seed, const tavlen::SharedList<T>& list) {
    // The holder adds nothing of its own; what get() returns is mixed directly.
    mix(seed, list.get());
}

template <typename T>
void mix(std::size_t& seed, const tavlen::SharedOptional<T>& v) {
    mixRaw(seed, v ? 1 : 0);
    if (v) mix(seed, *v);
}

template <typename T>
void mix(std::size_t& seed, const tavlen::SharedValue<T>& v) {
    mix(seed, v.get());
}

template <typename T>
void mix(std::size_t& seed, const T& value) {
    // if constexpr drops the branches not taken, so an enum needs no std::hash. Adding 0.0 turns
    // -0.0 into +0.0 and leaves other numbers as they are.
    if constexpr (std::is_enum_v<T>) mixRaw(seed, static_cast<std::size_t>(value));
    else if constexpr (std::is_same_v<T, double>) mixRaw(seed, std::hash<double>{}(value + 0.0));
    else mixRaw(seed, std::hash<T>{}(value));
}

template <typename... Ts>
std::size_t all(const Ts&... fields) {
    // The comma fold runs from left to right, so swapping two arguments in a call changes the
    // hash.
    std::size_t seed = 0;
    (mix(seed, fields), ...);
    return seed;
}

}  // namespace

using namespace tavlen;

std::size_t std::hash<Keyframe>::operator()(const Keyframe& k) const noexcept { return all(k.time, k.value, k.easing); }
std::size_t std::hash<KeyframeTrack>::operator()(const KeyframeTrack& t) const noexcept { return all(t.keys); }
std::size_t std::hash<ClipAnimation>::operator()(const ClipAnimation& a) const noexcept {
    return all(a.centerX, a.centerY, a.width, a.height, a.rotation, a.opacity);
}
std::size_t std::hash<ClipCrop>::operator()(const ClipCrop& c) const noexcept {
    return all(c.top, c.bottom, c.leading, c.trailing);
}
std::size_t std::hash<ClipPresetAnimation>::operator()(const ClipPresetAnimation& p) const noexcept {
    return all(p.entrance, p.exit, p.intensity);
}
std::size_t std::hash<ClipMarker>::operator()(const ClipMarker& m) const noexcept {
    return all(m.id, m.sourceTime, m.color, m.text);
}
std::size_t std::hash<SoundScene>::operator()(const SoundScene& s) const noexcept {
    return all(s.kind, s.amount, s.first, s.second);
}
std::size_t std::hash<ClipUpscaleRecord>::operator()(const ClipUpscaleRecord& r) const noexcept {
    // The time point goes in as its tick count, which gives mix a plain integer.
    return all(r.originalURL, r.sourceOffset, r.tier, r.originalInfo, r.originalRemoteKey,
               static_cast<std::int64_t>(r.madeAt.time_since_epoch().count()), r.costUSD, r.credits);
}
std::size_t std::hash<FilterClip>::operator()(const FilterClip& f) const noexcept {
    return all(f.id, f.preset, f.strength, f.timelineStart, f.duration, f.layer, f.isHidden, f.markers);
}

std::size_t std::hash<EditClip>::operator()(const EditClip& c) const noexcept {
    // The temporary string lives until the whole call to all has returned, so the reference taken
    // to it stays valid.
    return all(c.id, c.sourceURL, c.isAudioOnly, c.sourceStart, c.sourceDuration, c.speed, c.timelineStart, c.isMuted,
               c.volume, c.fadeInDuration, c.fadeOutDuration, c.linkGroup, std::string(rawValue(c.transitionAfter)),
               c.transitionDuration, c.videoFadeInDuration, c.videoFadeOutDuration, c.placement, c.rotationDegrees,
               c.opacity, c.flippedHorizontally, c.flippedVertically, c.crop, c.animation, c.presetAnimation,
               c.markers, c.isHidden, c.volumeCurve, c.soundScene, c.upscale, c.info, c.audioAssetDuration,
               c.stillImageURL, c.remoteKey, c.needsStillConversion, c.renderHoldHead, c.renderHoldTail);
}

std::size_t std::hash<EditLane>::operator()(const EditLane& l) const noexcept {
    return all(l.id, l.clips, l.isHidden, l.colorIndex, l.volume);
}

std::size_t std::hash<TimelineState>::operator()(const TimelineState& s) const noexcept {
    // Reduced to a number from the companion's contents; when there is none, the empty optional
    // still records that.
    const std::optional<std::size_t> companion =
        s.subtitleCompanion ? std::optional<std::size_t>(std::hash<SubtitleCompanion>{}(*s.subtitleCompanion))
                            : std::nullopt;
    // The inner all starts a seed of its own, so the five production fields reach the outer hash
    // as one value.
    const std::optional<std::size_t> production =
        s.production ? std::optional<std::size_t>(all(s.production->revision, s.production->story, s.production->shots,
                                                      s.production->soundCues, s.production->raw))
                     : std::nullopt;
    // The frame rate counts through fps(), so two rates that give the same fps() add the same
    // value.
    return all(s.mainClips, s.mainHidden, s.mainMagnet, s.mainVolume, s.masterVolume, s.overlayTracks, s.audioTracks,
               s.subtitle, s.subtitleHidden, s.translationHidden, s.subtitleLayout, s.translationLayout,
               s.projectSubtitleStyle, s.subtitleHighlight, s.subtitleMaxLines, s.subtitleURL, companion, s.shapes,
               s.textOverlays, s.filters, s.rulerMarkers, std::string(rawValue(s.canvasRatio)), s.frameRate.fps(),
               production);
}
