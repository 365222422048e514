/*
 * Starts items from their default constructors and fills in the few fields a test is about, so ids
 * and other settings come from the model's own defaults. Clips take a source range and a speed,
 * while texts, shapes and looks take a timeline start and a duration directly. Unlike the
 * builders, addCues changes a state the test already holds.
 */
#pragma once
// Small builders of timeline items for the tests of the editing rules (linkage, clipboard,
// drags, trims, rows, snapping).

#include "model/timeline/TimelineState.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen::test {

inline EditClip clip(double start, double sourceStart, double sourceDuration, const std::string& file = "a",
                     double speed = 1) {
    EditClip c;
    c.sourceURL = "file:///media/" + file + ".mov";
    c.timelineStart = start;
    c.sourceStart = sourceStart;
    c.sourceDuration = sourceDuration;
    c.speed = speed;
    return c;
}

// A clip by its length on the timeline (the source is `length` × `speed` long).
inline EditClip clipOfLength(double start, double length, double speed = 1, double sourceStart = 0) {
    return clip(start, sourceStart, length * speed, "a", speed);
}

inline TextOverlay text(double start, double duration, int row = 0) {
    TextOverlay t;
    t.text = "Title";
    t.timelineStart = start;
    t.duration = duration;
    t.row = row;
    return t;
}

inline ShapeAnnotation shape(double start, double duration, ShapeKind kind = ShapeKind::rectangle) {
    ShapeAnnotation s;
    s.kind = kind;
    s.timelineStart = start;
    s.duration = duration;
    return s;
}

inline FilterClip look(double start, double duration, int layer = 0) {
    FilterClip f;
    f.timelineStart = start;
    f.duration = duration;
    f.layer = layer;
    return f;
}

inline SubtitleCue cue(double start, double end) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = "Spoken words here";
    return c;
}

// Words as (start, end) pairs relative to the cue's start.
inline SubtitleCue cue(double start, double end, const std::vector<std::pair<double, double>>& words) {
    SubtitleCue c = cue(start, end);
    // Engages the optional first, so an empty `words` list still gives a cue with a word list; the
    // two-argument overload leaves the field untouched.
    c.words.emplace();
    std::int64_t at = 0;
    // Each word claims a run of 3 and the next begins 4 later, so three words sit at 0, 4 and 8;
    // these runs don't follow the cue's fixed text.
    for (auto [s, e] : words) c.words->push_back({at, 3, s, e}), at += 4;
    return c;
}

inline EditLane lane(std::vector<EditClip> clips = {}, bool hidden = false) {
    EditLane l;
    l.clips = std::move(clips);
    l.isHidden = hidden;
    return l;
}

inline ClipMarker marker(double at) {
    ClipMarker m;
    m.sourceTime = at;
    return m;
}

inline void addCues(TimelineState& s, std::vector<SubtitleCue> cues) {
    if (!s.subtitle) s.subtitle = SubtitleDocumentModel{};
    SubtitleDocumentModel& doc = s.subtitle.edit();
    for (auto& c : cues) doc.cues.push_back(std::move(c));
    // Runs after the last cue is in place, so one pass covers the old and the new cues.
    doc.reindex();
}

}  // namespace tavlen::test
