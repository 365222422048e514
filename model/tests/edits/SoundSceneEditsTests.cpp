/*
 * Checks how sound scenes are set, adjusted, reset and removed on clips chosen by id. Each call
 * takes a list of ids and skips those that can't take the change, so a mixed selection needs no
 * filtering first. A scene holds a kind, an amount and two further values whose defaults depend on
 * the kind.
 */
#include "model/edits/SoundSceneEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::testing;
using SoundSceneEdits::SceneValue;

namespace {
// Four clips cover the ways to have sound or not: audio only, video with sound, video without, and
// one with no media info. The flags are set before the clips are copied into the state.
struct SceneFixture : ::testing::Test {
    TimelineState state;
    EditClip audio = makeClip(0, 4);
    EditClip video = makeClip(4, 4);
    EditClip silentVideo = makeClip(8, 4);
    EditClip unprobed = makeClip(12, 4);
    SceneFixture() {
        audio.isAudioOnly = true;
        video.info = videoInfo();
        silentVideo.info = videoInfo(1920, 1080, false);
        state.mainClips = {video, silentVideo, unprobed};
        state.audioTracks = {laneOf({audio})};
    }
    // Reads the scene from the state, not from the fixture's member, which stays as it was built.
    // The clip must be in the state, because the lookup result is used unchecked.
    const SharedOptional<SoundScene>& scene(const EditClip& c) const { return state.clip(c.id)->soundScene; }
};
}  // namespace

// A clip without media info is treated like a silent one, and an unknown id is passed over.
// Setting nullopt removes the scene.
TEST_F(SceneFixture, OnlyClipsWithSoundTakeAScene) {
    SoundSceneEdits::setSoundScene(state, SoundSceneKind::telephone,
                                   {audio.id, silentVideo.id, unprobed.id, platform::Uuid::random(), video.id});
    EXPECT_EQ(scene(audio), (SoundScene(SoundSceneKind::telephone, 1, 0.3, 0.5)));
    EXPECT_EQ(scene(video), scene(audio));
    EXPECT_FALSE(scene(silentVideo));
    EXPECT_FALSE(scene(unprobed));
    SoundSceneEdits::setSoundScene(state, std::nullopt, {audio.id, video.id});
    EXPECT_FALSE(scene(audio));
    EXPECT_FALSE(scene(video));
}

// Choosing the kind already set changes nothing. A different kind keeps the amount (0.7) but
// replaces both other values by the new kind's defaults, since the old ones belonged to the hall.
TEST_F(SceneFixture, ChoosingAKindKeepsWhatStillApplies) {
    state.audioTracks.edit(0).clips.edit(0).soundScene = SoundScene(SoundSceneKind::hall, 0.7, 0.2, 0.9);
    SoundSceneEdits::setSoundScene(state, SoundSceneKind::hall, {audio.id});
    EXPECT_EQ(scene(audio), (SoundScene(SoundSceneKind::hall, 0.7, 0.2, 0.9)));
    SoundSceneEdits::setSoundScene(state, SoundSceneKind::forest, {audio.id});
    EXPECT_EQ(scene(audio), (SoundScene(SoundSceneKind::forest, 0.7, 0.5, 0.5)));
    SoundSceneEdits::setSoundScene(state, SoundSceneKind::radio, {video.id});
    EXPECT_EQ(scene(video)->first, 0.25);
    SoundSceneEdits::setSoundScene(state, SoundSceneKind::room, {video.id});
    EXPECT_EQ(scene(video), (SoundScene(SoundSceneKind::room, 1, 0.4, 0.4)));
}

// The cases run in order on one state, so each expected scene builds on the one before. Values are
// limited to 0 to 1, and a NaN brings back the default of that field: amount 0.3 becomes 1, and
// second 0.8 becomes 0.5.
TEST_F(SceneFixture, ValuesAreNormalisedAndNeverCreateAScene) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SoundSceneEdits::setSoundScene(state, SoundSceneKind::hall, {audio.id});
    struct Case {
        SceneValue field;
        double value;
        SoundScene expected;
    } cases[] = {
        {SceneValue::amount, 1.7, SoundScene(SoundSceneKind::hall, 1, 0.5, 0.5)},
        {SceneValue::first, -0.2, SoundScene(SoundSceneKind::hall, 1, 0, 0.5)},
        {SceneValue::amount, 0.3, SoundScene(SoundSceneKind::hall, 0.3, 0, 0.5)},
        {SceneValue::amount, nan, SoundScene(SoundSceneKind::hall, 1, 0, 0.5)},
        {SceneValue::second, 0.8, SoundScene(SoundSceneKind::hall, 1, 0, 0.8)},
        {SceneValue::second, nan, SoundScene(SoundSceneKind::hall, 1, 0, 0.5)},
    };
    for (const Case& c : cases) {
        SoundSceneEdits::setSoundSceneValue(state, c.field, c.value, {audio.id, video.id});
        EXPECT_EQ(scene(audio), c.expected);
        EXPECT_FALSE(scene(video));
    }
    SoundSceneEdits::setSoundSceneValue(state, SceneValue::first, 0.9, {audio.id});
    // Reset keeps the kind and restores its defaults, so first goes from 0.9 to 0.5; a clip
    // without a scene still gets none.
    SoundSceneEdits::resetSoundScene(state, {audio.id, video.id});
    EXPECT_EQ(scene(audio), (SoundScene(SoundSceneKind::hall, 1, 0.5, 0.5)));
    EXPECT_FALSE(scene(video));
}
