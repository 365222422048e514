#pragma once
// One piece of a media file placed on a track of the timeline.

#include "model/timeline/ClipAnimation.h"
#include "model/timeline/ClipCrop.h"
#include "model/timeline/ClipMarker.h"
#include "model/timeline/ClipPlacement.h"
#include "model/timeline/ClipPresetAnimation.h"
#include "model/timeline/ClipTransition.h"
#include "model/timeline/ClipUpscaleRecord.h"
#include "model/timeline/FadeWindow.h"
#include "model/timeline/KeyframeTrack.h"
#include "model/timeline/MediaInfo.h"
#include "core/media/ProjectFrameRate.h"
#include "model/timeline/SharedList.h"
#include "model/timeline/SoundScene.h"
#include "platform/system/Uuid.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

struct EditClip {
    platform::Uuid id = platform::Uuid::random();
    // Absolute URL text. Shared between copies of the clip like its large parts below:
    // reads as a const std::string, written by assignment.
    SharedValue<std::string> sourceURL;
    bool isAudioOnly = false;
    double sourceStart = 0;
    double sourceDuration = 0;
    double speed = 1;
    double timelineStart = 0;
    bool isMuted = false;
    double volume = 1;
    double fadeInDuration = 0;
    double fadeOutDuration = 0;
    std::optional<platform::Uuid> linkGroup;
    ClipTransition transitionAfter = ClipTransition::none;
    double transitionDuration = 0.5;
    double videoFadeInDuration = 0;
    double videoFadeOutDuration = 0;
    std::optional<ClipPlacement> placement;
    double rotationDegrees = 0;
    double opacity = 1;
    bool flippedHorizontally = false;
    bool flippedVertically = false;
    std::optional<ClipCrop> crop;
    // The large parts are shared between copies of the clip (undo steps, the preview's
    // copy) until one of them changes: read as an optional, write with edit() or by
    // assigning a whole value.
    SharedOptional<ClipAnimation> animation;
    ClipPresetAnimation presetAnimation;
    SharedValue<std::vector<ClipMarker>> markers;  // reads as a const vector; write with edit()
    bool isHidden = false;
    KeyframeTrack volumeCurve;
    SharedOptional<SoundScene> soundScene;
    SharedOptional<ClipUpscaleRecord> upscale;
    SharedOptional<MediaInfo> info;
    std::optional<double> audioAssetDuration;
    std::optional<std::string> stillImageURL;
    std::optional<std::string> remoteKey;
    // Working values of the editor and the export; never saved.
    bool needsStillConversion = false;
    double renderHoldHead = 0;
    double renderHoldTail = 0;

    // 20·log10(2): the decibel value of the largest clip gain, 2.
    static constexpr double maximumVolumeDecibels = 6.020599913279624;
    static constexpr double minimumSpeed = 0.05;

    // max(speed, 0.05); a NaN speed counts as 0.05. Every mapping between
    // timeline and source time uses it, so a damaged speed never yields an
    // infinite or NaN time.
    double effectiveSpeed() const { return speed > minimumSpeed ? speed : minimumSpeed; }
    double timelineDuration() const { return sourceDuration / effectiveSpeed(); }
    double timelineEnd() const { return timelineStart + timelineDuration(); }
    double sourceTime(double timelineTime) const {
        return sourceStart + (timelineTime - timelineStart) * effectiveSpeed();
    }
    double timelineTime(double sourceTime) const {
        return timelineStart + (sourceTime - sourceStart) / effectiveSpeed();
    }

    bool isStillImage() const { return stillImageURL.has_value(); }
    // Sound-only, or probed with a sound track (muting and volume aside).
    bool carriesSound() const { return isAudioOnly || (info && info->hasAudio); }
    std::string mediaName() const;
    void replaceMediaURL(const std::string& oldURL, const std::string& newURL);
    ClipPlacement fittedPlacement(double canvasWidth, double canvasHeight) const;
    bool hasKeyframes() const { return animation && animation->hasKeys(); }
    FadeWindow effectiveVideoFades() const;
    bool hasMotionPreset() const;
    bool needsCompositing() const;
    bool coversCanvas(double width, double height) const;
    bool hasAlphaRender() const;

    // Keyframes (source time).
    // `placement` is the stored field, so the keyed placement at a time is placementAt.
    ClipPlacement placementAt(double at, double canvasWidth, double canvasHeight) const;
    std::optional<ClipAnimation> animationTrimmedToSource(ProjectFrameRate frameRate) const;
    std::vector<double> keyframeSampleTimes(ProjectFrameRate frameRate,
                                            const std::vector<std::pair<double, double>>& extraRanges) const;

    // Markers: the clip's marker time is its source time, mapped with the stored speed
    // (a NaN speed gives a time outside every window, so no marker is added).
    double markerSourceTime(double atTimelineTime) const {
        return sourceStart + (atTimelineTime - timelineStart) * speed;
    }
    bool containsSourceTime(double s) const {
        return sourceStart - 0.0005 <= s && s <= sourceStart + sourceDuration + 0.0005;
    }

    // Audio mix.
    FadeWindow clampedAudioFades() const;
    EditClip detachedAudioClip(std::optional<platform::Uuid> linkGroup) const;

    // Cuts the clip at timeline time t into (head, tail); none when t does not
    // fall strictly inside its media.
    std::optional<std::pair<EditClip, EditClip>> splitTail(double at) const;

    json::Json toJson() const;
    static EditClip fromJson(const json::Json& j);

    // A rotation as it is drawn: its remainder within one turn, the same picture. A saved
    // rotation is kept as it is, however many turns it holds; the renderers and ffmpeg's filter
    // expressions take this remainder, which stays small for every finite number (1e308 too).
    static double drawnRotation(double degrees) {
        return std::isfinite(degrees) ? std::fmod(degrees, 360.0) : 0.0;
    }

    friend bool operator==(const EditClip&, const EditClip&) = default;
};

}  // namespace tavlen
