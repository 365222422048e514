// Screenshots of each inspector section for a person to look at (see InspectorShotFixture for
// when they run and in which language).
#include "Tavlen/tests/editor/inspector/InspectorShotFixture.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

// Builds one project with two main-track clips and a narration on an audio lane, then hands the
// fixture named selections, each bringing up another state of the inspector to be shot. The first
// clip carries a volume curve, a sound scene, keyed opacity and a crop, so that the rows for them
// have something to show.
class InspectorScreenshots : public tavlen::testing::InspectorShotFixture {};

TEST_F(InspectorScreenshots, EverySection) {
    VideoEditProject& project = *this->project;
    MediaInfo info;
    info.displaySize = {1920, 1080};
    info.duration = 75;
    info.hasAudio = true;
    EditClip a, b, voice;
    a.sourceURL = "file:///media/Beach Walk.mov";
    a.sourceDuration = 10;
    a.info = info;
    a.transitionAfter = ClipTransition::crossFade;
    a.volumeCurve.keys = {{0, -10}, {4, -20}};
    a.fadeOutDuration = 0.5;
    a.soundScene = SoundScene(SoundSceneKind::hall, 0.6, 0.5, 0.5);
    ClipAnimation animation;
    animation.opacity.keys = {{1, 1}, {5, 0.4, KeyframeEasing::easeInOut}};
    a.animation = animation;
    // The two sides lose 0.21875 each, which leaves 1920 × 0.5625 = 1080 of the width: a square
    // picture.
    a.crop = ClipCrop{0, 0, 0.21875, 0.21875};
    b.sourceURL = "file:///media/City Lights.mov";
    b.sourceDuration = 3;
    b.timelineStart = 10;
    info.hasAudio = false;
    b.info = info;
    voice.isAudioOnly = true;
    voice.sourceURL = "file:///media/Narration.wav";
    voice.sourceDuration = 8;
    project.mutate([&](TimelineState& s) {
        s.mainClips = {a, b};
        EditLane lane;
        lane.clips = {voice};
        s.audioTracks = {lane};
    });
    // 3 s lies on both the first clip and the narration, between the opacity keys at 1 s and 5 s.
    project.clock().seek(3);
    showInspector(1500);
    shoot({
        {"clip", [&] { project.selectClips({a.id}); }},
        {"audio-clip", [&] { project.selectClips({voice.id}); }},
        {"seam", [&] { project.selectTransitionSeam(a.id); }},
        {"multi-clip", [&] { project.selectClips({a.id, b.id, voice.id}); }},
        {"overview", [&] { project.clearSelection(); }},
    });
}

}  // namespace
