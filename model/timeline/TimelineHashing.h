#pragma once
// Hashing of the timeline records, field by field over the same fields that
// equality compares (equal values hash alike; -0 hashes like 0).

#include <cstddef>
#include <functional>

namespace tavlen {
struct Keyframe;
struct KeyframeTrack;
struct ClipAnimation;
struct ClipCrop;
struct ClipPresetAnimation;
struct ClipMarker;
struct SoundScene;
struct ClipUpscaleRecord;
struct FilterClip;
struct EditClip;
struct EditLane;
struct TimelineState;
}  // namespace tavlen

#define TAVLEN_DECLARE_HASH(T)                                   \
    template <>                                                  \
    struct std::hash<tavlen::T> {                                \
        std::size_t operator()(const tavlen::T& v) const noexcept; \
    };

TAVLEN_DECLARE_HASH(Keyframe)
TAVLEN_DECLARE_HASH(KeyframeTrack)
TAVLEN_DECLARE_HASH(ClipAnimation)
TAVLEN_DECLARE_HASH(ClipCrop)
TAVLEN_DECLARE_HASH(ClipPresetAnimation)
TAVLEN_DECLARE_HASH(ClipMarker)
TAVLEN_DECLARE_HASH(SoundScene)
TAVLEN_DECLARE_HASH(ClipUpscaleRecord)
TAVLEN_DECLARE_HASH(FilterClip)
TAVLEN_DECLARE_HASH(EditClip)
TAVLEN_DECLARE_HASH(EditLane)
TAVLEN_DECLARE_HASH(TimelineState)

#undef TAVLEN_DECLARE_HASH
