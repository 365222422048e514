#pragma once
// Small timeline values for the edit tests.
#include "model/edits/KeyframeEdits.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlen::testing {

inline EditClip makeClip(double start, double length, double speed = 1, double sourceStart = 0) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    c.speed = speed;
    c.sourceStart = sourceStart;
    return c;
}

inline MediaInfo videoInfo(double width = 1920, double height = 1080, bool audio = true) {
    MediaInfo i;
    i.duration = 10;
    i.displaySize.width = width;
    i.displaySize.height = height;
    i.hasAudio = audio;
    return i;
}

inline EditLane laneOf(std::vector<EditClip> clips, bool hidden = false) {
    EditLane l;
    l.clips = std::move(clips);
    l.isHidden = hidden;
    return l;
}

// One clip on the main track with a playhead at 2 s on a 1920 × 1080 canvas, for the
// edits built at the playhead.
struct OneClipTest : ::testing::Test {
    TimelineState state;
    EditClip clip;
    PlayheadContext at{2, 1920, 1080};

    explicit OneClipTest(EditClip c) : clip(std::move(c)) { clip.info = videoInfo(); }
    void install() { state.mainClips = {clip}; }
    const EditClip& current() const { return state.mainClips[0]; }
    void run(const std::optional<StateEdit>& edit) {
        ASSERT_TRUE(edit.has_value());
        (*edit)(state);
    }
};

}  // namespace tavlen::testing
