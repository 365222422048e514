/*
 * Takes one audio host through apply, install, a volume change, a second install and shutdown,
 * using a silent output and one audio-only clip, and checks along the way which engine the host
 * holds and what the clock uses as its audio source.
 */
#include "Tavlen/editor/controller/PreviewAudioHost.h"

#include "ProjectTestQt.h"

#include <gtest/gtest.h>

using namespace tavlen;

TEST(PreviewAudioHost, MakesOneEngineOnTheFirstBuildAndAttachesItToTheClock) {
    tavlen::testing::ensureApplication();
    PlayerClock clock(0.05);
    platform::audio::TimelineAudioEngine::Options options;
    options.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
    PreviewAudioHost host(&clock, options);
    TimelineState state;
    EditClip clip;
    clip.sourceURL = "/tmp/missing-sound.wav";
    clip.isAudioOnly = true;
    clip.sourceDuration = 2;
    state.audioTracks = SharedList<EditLane>({EditLane{}});
    state.audioTracks.edit(0).clips = SharedList<EditClip>({clip});

    host.apply(state);  // no engine yet: the next build makes one
    EXPECT_FALSE(host.hasEngine());
    host.install(state);
    ASSERT_TRUE(host.hasEngine());
    auto* engine = host.engine();
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(clock.audioSource(), engine);
    EXPECT_EQ(engine->feederThreadNames(), (std::vector<std::string>{"AudioTrackFeeder A1"}));

    state.masterVolume = 0.5;
    host.apply(state);
    EXPECT_FLOAT_EQ(engine->outputVolume(), 0.5f);
    host.install(state);
    EXPECT_EQ(host.engine(), engine);  // later builds reuse the engine

    // The clock was handed the engine, so shutdown has to clear the clock's source too; otherwise
    // the clock would refer to an engine the host no longer has.
    host.shutdown();
    EXPECT_FALSE(host.hasEngine());
    EXPECT_EQ(clock.audioSource(), nullptr);
}
