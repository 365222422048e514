/*
 * Builds clips, media info and lanes for the edit tests, setting only a few fields and leaving the
 * others at their types' defaults.
 */
#pragma once
// Small timeline values for the edit tests.
#include "Tavlen/editor/timeline/TimelineState.h"

#include <string>

namespace tavlen::testing {

// The length is stored as source duration, whatever the speed. The id is not set here.
inline EditClip makeClip(double start, double length, double speed = 1, double sourceStart = 0) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    c.speed = speed;
    c.sourceStart = sourceStart;
    return c;
}

// The duration is always 10, so tests vary only the size and the sound.
inline MediaInfo videoInfo(double width = 1920, double height = 1080, bool audio = true) {
    MediaInfo i;
    i.duration = 10;
    i.displaySize.width = width;
    i.displaySize.height = height;
    i.hasAudio = audio;
    return i;
}

inline EditLane laneOf(std::vector<EditClip> clips) {
    EditLane l;
    l.clips = std::move(clips);
    return l;
}

}  // namespace tavlen::testing
