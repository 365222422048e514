#pragma once
// The clip the timeline benchmarks fill their timelines with: a keyed, marked, faded clip
// with probed media facts, so each benchmark measures the same realistic record.
#include "model/timeline/EditClip.h"

#include <string>

namespace tavlen::bench {

inline EditClip makeClip(int i) {
    EditClip c;
    c.sourceURL = "file:///media/footage/shot-" + std::to_string(i % 400) + ".mov";
    c.sourceStart = (i % 7) * 0.5;
    c.sourceDuration = 2 + (i % 5);
    c.speed = 1 + (i % 3) * 0.25;
    c.timelineStart = i * 1.5;
    c.volume = 0.9;
    c.fadeInDuration = 0.2;
    c.transitionAfter = i % 4 == 0 ? ClipTransition::crossFade : ClipTransition::none;
    c.videoFadeInDuration = 0.3;
    c.placement = ClipPlacement{0.4, 0.6, 0.5, 0.5};
    c.presetAnimation = {ClipPresetKind::rise, ClipPresetKind::fade, 0.6};
    ClipAnimation a;
    a.centerX = KeyframeTrack({{c.sourceStart, 0.2, KeyframeEasing::easeInOut}, {c.sourceStart + 1, 0.8}});
    a.opacity = KeyframeTrack({{c.sourceStart, 0}, {c.sourceStart + 0.5, 1, KeyframeEasing::spring}, {c.sourceStart + 1.5, 1}});
    c.animation = a;
    ClipMarker m;
    m.sourceTime = c.sourceStart + 0.5;
    m.text = "note";
    c.markers = {m};
    MediaInfo info;
    info.duration = 30;
    info.displaySize = {1920, 1080};
    info.frameRate = 30;
    info.videoCodec = "h264";
    info.hasAudio = true;
    c.info = info;
    return c;
}

}  // namespace tavlen::bench
