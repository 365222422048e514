/*
 * Tests how a track's feeder and its renderer work together. The feeder's pump(), given a playhead
 * in timeline frames, opens streams, fills their rings, takes in seeks and updates, and retires
 * finished streams. The renderer then mixes what lies in the rings into the caller's buffers. Both
 * are called in turn on the test's own thread, so a pump must come before the render that needs
 * its frames, and every result can be checked to the frame. The last tests cover the thread name
 * cut and the feeder's wake, which need no audio.
 */
#include "platform/audio/AudioTrackFeeder.h"
#include "platform/audio/AudioTrackRenderer.h"

#include "AudioTestFiles.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace platform::audio;

namespace {

constexpr double kPi = 3.14159265358979323846;

// lavfi's sine source: amplitude 1/8.
float tone(double freq, std::int64_t sourceFrame) {
    // The frame counts from the start of the source file at 48 kHz, not from the timeline, so
    // callers first add a segment's source offset or subtract its start.
    return static_cast<float>(0.125 * std::sin(2 * kPi * freq * static_cast<double>(sourceFrame) / 48000.0));
}

AudioEngineConfig::Track trackOf(std::vector<AudioEngineConfig::Segment> segments, std::string name = "main") {
    AudioEngineConfig::Track t;
    t.name = std::move(name);
    t.meterKey = "main";
    t.segments = std::move(segments);
    return t;
}

// Returns null when no set is published, and also when the set holds no stream or more than one.
// The published set keeps ownership, so the pointer is only good while a set still holds that
// stream.
const SegmentStream* onlyStream(AudioTrackFeeder& feeder) {
    const StreamSet* set = feeder.published().load();
    return set && set->streams.size() == 1 ? set->streams[0].get() : nullptr;
}

// The two channels of one render call, with renderTrack's return value in missing: 0 means that
// the rings held every frame the block needed.
struct Block {
    std::vector<float> left, right;
    std::int64_t missing = 0;
};

// The renderer adds to what the buffers hold, so they start at zero here and the result is the
// track alone.
Block render(AudioTrackRenderer& renderer, std::int64_t at, std::int64_t frames) {
    Block b{std::vector<float>(static_cast<std::size_t>(frames)), std::vector<float>(static_cast<std::size_t>(frames))};
    b.missing = renderer.renderTrack(at, frames, b.left.data(), b.right.data());
    return b;
}

// Every test in this fixture decodes generated audio and so needs ffmpeg. The tests of names and
// wakes use plain TEST to run without it.
class TrackFeeder : public ::testing::Test {
protected:
    void SetUp() override { ORVIK_REQUIRE_TOOL("ffmpeg"); }
    std::filesystem::path stereo440() { return audiotest::sound("s440.wav", "sine=frequency=440:duration=4"); }
};

}  // namespace

TEST_F(TrackFeeder, OpensAStreamOneSecondAheadAndFillsItsRing) {
    auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({audiotest::segment(stereo440(), 2.0, 4.0)}));
    // The segment starts at frame 96000. From 48000 it is exactly one second away and stays
    // closed; one frame later it is 47999 frames away and opens.
    feeder->pump(96000 - 48000);
    EXPECT_EQ(onlyStream(*feeder), nullptr);
    feeder->pump(96000 - 47999);
    const SegmentStream* s = onlyStream(*feeder);
    ASSERT_NE(s, nullptr);
    // Five 4096-frame chunks fit in the look-ahead; a sixth no longer does.
    EXPECT_EQ(s->ring.head(), 5 * 4096);
    // The write position is kept in timeline frames: the segment's start plus the 20480 frames
    // written, which is 116480.
    EXPECT_EQ(s->writePosition, 96000 + 5 * 4096);
}

TEST_F(TrackFeeder, StartsBehindThePlayheadAtThePlayheadAndRendersTheSource) {
    auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({audiotest::segment(stereo440(), 0.0, 3.0, 0.25)}));
    AudioTrackRenderer renderer(feeder, 0.5f);
    // The first pump comes with the playhead already half a second into the segment, so the stream
    // must start there and not at the segment's first frame.
    feeder->pump(24000);
    const Block b = render(renderer, 24000, 512);
    EXPECT_EQ(b.missing, 0);
    for (int i = 0; i < 512; i += 37) {
        // Timeline 0.5 s plays source 0.75 s; the fader halves it.
        EXPECT_NEAR(b.left[static_cast<std::size_t>(i)], 0.5f * tone(440, 36000 + i), 1e-4) << i;
        EXPECT_NEAR(b.right[static_cast<std::size_t>(i)], b.left[static_cast<std::size_t>(i)], 1e-6);
    }
    // 512 frames hold more than four periods of 440 Hz, so the block reaches the tone's peak, and
    // the meter shows it after the fader: 0.5 * 0.125.
    EXPECT_NEAR(renderer.meterSlot().left.load(), 0.5f * 0.125f, 0.01f);
}

TEST_F(TrackFeeder, LeavesTheOutputBeforeTheStartAloneAndSoundsMonoOnBothSides) {
    const auto mono = audiotest::sound("m440.wav", "sine=frequency=440:duration=2", 48000, 1);
    auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({audiotest::segment(mono, 1000.0 / 48000, 1.0)}));
    AudioTrackRenderer renderer(feeder, 1.0f);
    feeder->pump(0);
    // The buffers are filled with 0.25 beforehand, so the test can tell samples left alone from
    // samples overwritten with silence, and mixing from replacing.
    Block b{std::vector<float>(2048, 0.25f), std::vector<float>(2048, 0.25f)};
    b.missing = renderer.renderTrack(0, 2048, b.left.data(), b.right.data());
    // The 1000 frames before the segment's start are not missing: nothing was due there.
    EXPECT_EQ(b.missing, 0);
    for (int i = 0; i < 1000; ++i) ASSERT_FLOAT_EQ(b.left[static_cast<std::size_t>(i)], 0.25f) << i;
    // Timeline frame 1000 plays source frame 0, added to the 0.25 already there. Both sides must
    // be equal, although the source has one channel.
    for (int i = 1000; i < 2048; i += 101) {
        EXPECT_NEAR(b.left[static_cast<std::size_t>(i)], 0.25f + tone(440, i - 1000), 1e-4) << i;
        EXPECT_FLOAT_EQ(b.left[static_cast<std::size_t>(i)], b.right[static_cast<std::size_t>(i)]);
    }
}

TEST_F(TrackFeeder, RetiresAStreamAFifthOfASecondAfterItsEnd) {
    auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({audiotest::segment(stereo440(), 0.0, 2.0)}));
    feeder->pump(90000);
    ASSERT_NE(onlyStream(*feeder), nullptr);
    // The segment ends at frame 96000. Its stream is still published at 100799 and gone at 100800,
    // 4800 frames after the end.
    feeder->pump(100799);
    EXPECT_NE(onlyStream(*feeder), nullptr);
    feeder->pump(100800);
    // The set itself must still be published, only empty. onlyStream() gives null in both cases,
    // so the set is examined directly.
    ASSERT_NE(feeder->published().load(), nullptr);
    EXPECT_TRUE(feeder->published().load()->streams.empty());
}

TEST_F(TrackFeeder, GainMovesInAStraightLineWithinEach64FrameBlock) {
    auto seg = audiotest::segment(audiotest::sound("dc.wav", "aevalsrc=0.5:d=1"), 0.0, 1.0);
    // A step from 1 to 0 at frame 32 is spread over the first 64 frames.
    seg.gain = std::make_shared<audiotest::PointGain>(std::vector<std::pair<double, float>>{{0, 1}, {32.0 / 48000, 1}, {32.0 / 48000, 0}});
    auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({seg}));
    AudioTrackRenderer renderer(feeder, 1.0f);
    feeder->pump(0);
    const Block b = render(renderer, 0, 128);
    // The gain is sampled at the block's ends only, 1 at frame 0 and 0 at frame 64, and falls by
    // 1/64 per frame. Frame 16 thus gets 0.5 * 0.75 = 0.375, and frame 32 is at half gain instead
    // of at the step.
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(b.left[static_cast<std::size_t>(i)], 0.5f * (1.0f - i / 64.0f), 1e-5) << i;
    for (int i = 64; i < 128; ++i) EXPECT_NEAR(b.left[static_cast<std::size_t>(i)], 0.0f, 1e-6) << i;
}

// Within a 64-frame block each frame takes the gain reached by adding the block's step once per
// frame, from the sampler's value at the block's start: the same float sums, bit for bit.
TEST_F(TrackFeeder, EachFrameOfABlockTakesTheGainStepAddedOnceMore) {
    const auto dc = audiotest::sound("dc.wav", "aevalsrc=0.5:d=1");
    const struct {
        const char* name;
        std::vector<std::pair<double, float>> points;
        std::int64_t from;
    } cases[] = {
        {"a falling ramp", {{0, 1.0f}, {0.01, 0.3f}}, 0},
        {"a rising ramp across blocks", {{0, 0.1f}, {0.02, 0.9f}}, 200},
        {"a slow fade", {{0, 0.8f}, {0.5, 0.0f}}, 4000},
    };
    for (const auto& c : cases) {
        auto seg = audiotest::segment(dc, 0.0, 1.0);
        auto gain = std::make_shared<audiotest::PointGain>(c.points);
        seg.gain = gain;
        auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({seg}));
        AudioTrackRenderer renderer(feeder, 1.0f);
        feeder->pump(c.from);
        const std::int64_t frames = 512;
        const Block b = render(renderer, c.from, frames);
        ASSERT_EQ(b.missing, 0) << c.name;
        // The decoded frames themselves, at gain 1.
        auto plainSegment = audiotest::segment(dc, 0.0, 1.0);
        // A second feeder and renderer without a gain curve give the decoded samples, so the
        // comparison does not rest on the source being exactly 0.5.
        auto plainFeeder = std::make_shared<AudioTrackFeeder>(trackOf({plainSegment}));
        AudioTrackRenderer plainRenderer(plainFeeder, 1.0f);
        plainFeeder->pump(c.from);
        const Block x = render(plainRenderer, c.from, frames);
        const double t0 = static_cast<double>(c.from) / 48000;
        float g = gain->value(t0);
        for (std::int64_t index = 0; index < frames;) {
            // Blocks are counted from the first rendered frame, not from multiples of 64 on the
            // timeline: the second case starts at 200, so its blocks begin at 200, 264, 328 and so
            // on.
            const std::int64_t m = std::min<std::int64_t>(64, frames - index);
            const float next = gain->value(t0 + static_cast<double>(index + m) / 48000);
            const float step = (next - g) / static_cast<float>(m);
            for (std::int64_t i = 0; i < m; ++i) {
                const auto at = static_cast<std::size_t>(index + i);
                // The comparison is exact, so a renderer that computed g + i * step instead of
                // adding step by step could fail it through rounding alone.
                ASSERT_EQ(b.left[at], x.left[at] * g) << c.name << " frame " << index + i;
                g += step;
            }
            // Each block starts again from the sampled value, so the rounding error of 64
            // additions does not carry over into the next one.
            g = next;
            index += m;
        }
    }
}

TEST_F(TrackFeeder, AnUpdateChangesTheGainOfTheRunningStream) {
    auto seg = audiotest::segment(audiotest::sound("dc.wav", "aevalsrc=0.5:d=1"), 0.0, 1.0);
    auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({seg}));
    AudioTrackRenderer renderer(feeder, 1.0f);
    feeder->pump(0);
    const SegmentStream* before = onlyStream(*feeder);
    // The update waits, keyed by clip ID, until the next pump() takes it in.
    feeder->setPendingUpdates({{seg.clipID, SegmentUpdate{std::make_shared<audiotest::PointGain>(
                                                              std::vector<std::pair<double, float>>{{0, 0.25f}}),
                                                          std::nullopt, 1}}});
    feeder->pump(0);
    EXPECT_EQ(onlyStream(*feeder), before);  // same stream, no decoder restart
    // The ring was filled before the update came, so 0.5 * 0.25 = 0.125 at frame 10 shows that the
    // gain is applied when frames are rendered, not when they are decoded.
    EXPECT_NEAR(render(renderer, 0, 64).left[10], 0.125f, 1e-6);
}

// A seek or a play start while paused must not lose the first block: the rings are full of
// frames for the old position that the paused renderer never consumes.
TEST_F(TrackFeeder, ASeekWhilePausedIsFilledBeforeTheFirstBlock) {
    auto feeder = std::make_shared<AudioTrackFeeder>(trackOf({audiotest::segment(stereo440(), 0.0, 4.0)}));
    AudioTrackRenderer renderer(feeder, 1.0f);
    feeder->pump(0);
    EXPECT_EQ(render(renderer, 0, 512).missing, 0);
    feeder->pump(512);  // ring full again; playback pauses here

    struct Case {
        const char* name;
        std::int64_t target;
        bool idleCycleFirst;  // a paused render cycle runs between the seek and the play start
    };
    // The cases share one feeder and one renderer, so their order matters. The second renders two
    // blocks of 512 from 48000, and the third then seeks to 49024, exactly where that playback
    // stopped.
    const Case cases[] = {{"seek far, play at once", 144000, false},
                          {"seek far, paused cycles run", 48000, true},
                          {"play where it paused", 48000 + 1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feeder->requestSeek(c.target);
        feeder->pump(c.target);
        if (c.idleCycleFirst) {
            // The idle cycle gives the renderer its turn without playing anything, and the pump
            // after it must again leave the ring ready for the target.
            renderer.idle();
            feeder->pump(c.target);
        }
        const Block b = render(renderer, c.target, 512);
        EXPECT_EQ(b.missing, 0);
        // The segment starts at 0 with no source offset, so timeline and source frames are the
        // same and a leftover from the old position would show as a wrong phase.
        EXPECT_NEAR(b.left[100], tone(440, c.target + 100), 1e-4);
        // Playback continues seamlessly after the first block.
        feeder->pump(c.target + 512);
        const Block next = render(renderer, c.target + 512, 512);
        EXPECT_EQ(next.missing, 0);
        EXPECT_NEAR(next.left[7], tone(440, c.target + 519), 1e-4);
    }
}

// Linux limits a thread name to 16 bytes with the closing zero, which leaves 15. The cut must not
// leave half of a UTF-8 character behind.
TEST(TrackFeederNames, CutsTheThreadNameToFifteenBytesAtACharacterBoundary) {
    EXPECT_EQ(linuxThreadName("AudioTrackFeeder main"), "AudioTrackFeede");
    EXPECT_EQ(linuxThreadName("short"), "short");
    EXPECT_EQ(linuxThreadName("AudioTrackFeed\xC3\xA9"), "AudioTrackFeed");  // é would straddle byte 15
}

// The feeder's wake counts: each signal ends one wait early, and a wait without one lasts its
// time.
TEST(FeederWakeTests, EachSignalEndsOneWaitAndAnUnsignalledWaitRunsItsCourse) {
    using namespace std::chrono;
    FeederWake wake;
    // Measures one wait on the steady clock, which changes to the system time cannot disturb.
    auto waited = [&](milliseconds timeout) {
        const auto t0 = steady_clock::now();
        wake.waitFor(timeout);
        return steady_clock::now() - t0;
    };
    EXPECT_GE(waited(milliseconds(30)), milliseconds(30));
    wake.signal();
    wake.signal();
    // The gap between the 20 s timeout and the 10 s limit leaves room for a slow machine, while a
    // lost signal still fails the test.
    EXPECT_LT(waited(seconds(20)), seconds(10)) << "a signal before the wait ends it at once";
    EXPECT_LT(waited(seconds(20)), seconds(10)) << "each signal counts: the second ends the next wait";
    EXPECT_GE(waited(milliseconds(30)), milliseconds(30)) << "two signals end two waits, no more";
    // If this thread signals before the wait below has begun, the signal is counted and ends that
    // wait all the same, so the test does not depend on timing.
    std::thread later([&] {
        std::this_thread::sleep_for(milliseconds(20));
        wake.signal();
    });
    EXPECT_LT(waited(seconds(20)), seconds(10)) << "a signal during the wait ends it";
    // The thread uses wake by reference, so it must end before wake goes out of scope.
    later.join();
    EXPECT_LT(waited(milliseconds(0)), seconds(10)) << "a wait of no time returns";
}
