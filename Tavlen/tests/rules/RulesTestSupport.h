/*
 * Each function default-constructs one timeline value and sets only a few of its fields, so a test
 * that depends on another field must set it on the result.
 */
#pragma once
// Small builders of timeline values for the editing-rule tests.

#include "Tavlen/editor/timeline/TimelineState.h"

namespace tavlen::rulestest {

inline EditClip clip(double start, double length, double speed = 1, double sourceStart = 0) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.timelineStart = start;
    // The length is time on the timeline, so the source span scales with speed: 4 at speed 2 uses
    // 8 of the source.
    c.sourceDuration = length * speed;
    c.sourceStart = sourceStart;
    c.speed = speed;
    return c;
}

inline EditLane lane(std::vector<EditClip> clips = {}) {
    EditLane l;
    l.clips = std::move(clips);
    return l;
}

inline TextOverlay text(double start, double duration, int row = 0) {
    TextOverlay t;
    t.timelineStart = start;
    t.duration = duration;
    t.row = row;
    return t;
}

inline FilterClip look(double start, double duration, int layer = 0) {
    FilterClip f;
    f.timelineStart = start;
    f.duration = duration;
    f.layer = layer;
    return f;
}

inline ShapeAnnotation shape(double start, double duration) {
    ShapeAnnotation s;
    s.timelineStart = start;
    s.duration = duration;
    return s;
}

// Takes an end time, where text, look and shape take a duration.
inline SubtitleCue cue(double start, double end) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = "line";
    return c;
}

inline ClipMarker marker(double at) {
    ClipMarker m;
    m.sourceTime = at;
    return m;
}

}  // namespace tavlen::rulestest
