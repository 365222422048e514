/*
 * Drives the engine by three routes. Some realtime tests call renderCycle by hand with chosen
 * sample times, so positions can be checked to the frame without a running thread. Others call
 * start() and let the output and the feeder threads run, polling with a time limit because thread
 * timing varies. The offline tests call renderOffline, which pushes blocks into a sink that counts
 * or collects them. Most sound comes from one generated 440 Hz file, and /proc shows which files
 * and threads the process really holds.
 */
#include "platform/audio/TimelineAudioEngine.h"

#include "AudioTestFiles.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/system/tests/ProcessThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace platform::audio;

namespace {

// The realtime tests pass these options so that the engine gets its output from the factory.
// Offline engines are built without them.
TimelineAudioEngine::Options silentOutput() {
    TimelineAudioEngine::Options o;
    o.makeOutput = [] { return AudioOutput::silent(); };
    return o;
}

// The single segment runs from 0 to end, and the config's duration is set to the same value, so a
// test that wants time after the clip must raise the duration itself.
AudioEngineConfig oneTrack(const std::filesystem::path& file, double end, float master = 1) {
    AudioEngineConfig c;
    AudioEngineConfig::Track t;
    t.name = "main";
    t.meterKey = "main";
    t.segments.push_back(audiotest::segment(file, 0, end));
    c.tracks.push_back(t);
    c.master = master;
    c.duration = end;
    return c;
}

// The names of the files in `folder` that this process holds open.
std::set<std::string> openFilesIn(const std::filesystem::path& folder) {
    // A set holds each name once, so two decoders on the same file count as one. Tests that tell
    // decoders apart must give each its own copy.
    std::set<std::string> names;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(fd.path(), error);
        // A descriptor can close between the directory listing and the readlink, so a failed read
        // is skipped instead of failing the test.
        if (!error && target.parent_path() == folder) names.insert(target.filename().string());
    }
    return names;
}

// Linux lists one entry per thread of the process here, the test's own thread included, so the
// number only means something against a count taken earlier.
int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Plays the part of the output's render callback for one cycle. Host time 0 stands for an unknown
// clock, and only the left channel is returned.
std::vector<std::float_t> cycle(TimelineAudioEngine& e, std::int64_t sampleTime, int frames = 512, std::uint64_t host = 0) {
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    e.renderCycle(sampleTime, host, frames, l.data(), r.data());
    return l;
}


}  // namespace

TEST(TimelineAudioEngine, AnchorsPlaybackToTheRenderClock) {
    TimelineAudioEngine e(AudioEngineConfig{}, TimelineAudioEngine::Mode::realtime, silentOutput());
    cycle(e, 1000);
    // The last cycle covered samples 1000 to 1511, so the new anchor ties sample 1512 to timeline
    // frame 2.0 * 48000 = 96000.
    e.play(2.0);
    EXPECT_TRUE(e.isPlaying());
    EXPECT_EQ(e.feederPosition(), 96000);  // the anchor applies from sample 1512 on
    cycle(e, 1512);
    EXPECT_EQ(e.feederPosition(), 96000);
    // The position follows the sample time and not the number of cycles: 5512 - 1512 = 4000 frames
    // past the anchor gives 100000, although just one more cycle of 512 frames was rendered.
    cycle(e, 5512);
    EXPECT_EQ(e.feederPosition(), 100000);  // a timeline without tracks still advances
    e.pause();
    EXPECT_FALSE(e.isPlaying());
    EXPECT_DOUBLE_EQ(e.playbackPosition(), 100000.0 / 48000);
    // The render clock runs on while paused, but the position must stay at the frame where pause()
    // caught it.
    cycle(e, 9000);
    EXPECT_DOUBLE_EQ(e.playbackPosition(), 100000.0 / 48000);
    // A negative time is clamped to the start of the timeline, and seeking does not start
    // playback.
    e.seek(-3);
    EXPECT_EQ(e.feederPosition(), 0);
    EXPECT_FALSE(e.isPlaying());
}

TEST(TimelineAudioEngine, ExtrapolatesThePositionByAtMostTwoCycles) {
    TimelineAudioEngine e(AudioEngineConfig{}, TimelineAudioEngine::Mode::realtime, silentOutput());
    e.play(1.0);
    cycle(e, 0, 512, 0);
    EXPECT_DOUBLE_EQ(e.playbackPosition(), 1.0);  // no host time yet: nothing added
    // One second of host time would be 48000 frames, but the addition stops at two cycles of 512.
    // The cycle itself starts 512 frames after the anchor, which gives 48000 + 512 + 1024.
    cycle(e, 512, 512, hostClockNanos() - 1000000000ull);  // that cycle ended a second ago
    EXPECT_DOUBLE_EQ(e.playbackPosition(), (48000.0 + 512 + 1024) / 48000);
}

TEST(TimelineAudioEngine, OutputVolumeFollowsMasterDuckAndMute) {
    AudioEngineConfig c;
    c.master = 0.8f;
    TimelineAudioEngine e(c, TimelineAudioEngine::Mode::realtime, silentOutput());
    EXPECT_FLOAT_EQ(e.outputVolume(), 0.8f);
    e.setDuckGain(0.25118864f);
    // Master and duck multiply: 0.8 * 0.25118864 is about 0.20095.
    EXPECT_NEAR(e.outputVolume(), 0.201, 0.001);
    e.setMuted(true);
    EXPECT_EQ(e.outputVolume(), 0.0f);
}

TEST(TimelineAudioEngine, GainOnlyChangesKeepTheUnitsAndOthersReplaceThem) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    AudioEngineConfig c = oneTrack(file, 2);
    TimelineAudioEngine e(c, TimelineAudioEngine::Mode::realtime, silentOutput());
    // The slot serves as the identity of the track's units: it compares equal while they live on
    // and differs once they have been rebuilt.
    const auto slot = e.trackSlots().at(0).second;

    // Fader, master and a segment's gain curve all change at once, and none of them may cost a
    // rebuild, which would restart the decoders during playback.
    AudioEngineConfig louder = c;
    louder.tracks[0].fader = 0.5f;
    louder.master = 0.5f;
    louder.tracks[0].segments[0].gain = std::make_shared<audiotest::PointGain>(std::vector<std::pair<double, float>>{{0, 2}});
    e.apply(louder);
    EXPECT_EQ(e.trackSlots().at(0).second, slot);
    EXPECT_FLOAT_EQ(e.outputVolume(), 0.5f);

    // A further segment changes what has to be decoded, so here the units must be replaced.
    // Starting from the louder config leaves the segment as the only difference.
    AudioEngineConfig longer = louder;
    longer.tracks[0].segments.push_back(audiotest::segment(file, 2, 3));
    e.apply(longer);
    EXPECT_NE(e.trackSlots().at(0).second, slot);
}

TEST(TimelineAudioEngine, RebuildsKeepTheDecodersOfNoMoreThanTheUnitsTheyReplaced) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    namespace fs = std::filesystem;
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    // Each rebuild plays another copy, so that the open files tell the units apart.
    const fs::path copies = audiotest::folder() / "rebuilds";
    fs::create_directories(copies);
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(copies / ("copy" + std::to_string(i) + ".wav"));
        fs::copy_file(file, files.back(), fs::copy_options::overwrite_existing);
    }
    // The feeder thread opens the file some time after apply() returns, so this polls for about
    // five seconds before it gives up. The final look decides the result.
    auto opened = [&](const fs::path& f) {
        for (int i = 0; i < 1000 && !openFilesIn(copies).contains(f.filename().string()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return openFilesIn(copies).contains(f.filename().string());
    };
    TimelineAudioEngine e(oneTrack(files[0], 2), TimelineAudioEngine::Mode::realtime, silentOutput());
    e.start();
    ASSERT_TRUE(opened(files[0]));
    for (std::size_t i = 1; i < files.size(); ++i) {
        e.apply(oneTrack(files[i], 2));
        ASSERT_TRUE(opened(files[i])) << files[i];
        // The render thread goes on between rebuilds, as it does while someone edits.
        const std::int64_t now = e.renderClock().sampleTime.load();
        // Replaced units can go only when the render thread has moved on, so each round waits for
        // 1024 more samples, or for about two seconds at most.
        for (int k = 0; k < 1000 && e.renderClock().sampleTime.load() < now + 1024; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The units in use, and the ones they replaced, which a render call may still have reached.
    const std::set<std::string> open = openFilesIn(copies);
    // After eleven rebuilds, a build-up of old units would show as up to twelve open copies. Two
    // are allowed: the set in use and the one before it.
    EXPECT_LE(open.size(), 2u) << open.size() << " copies open";
    EXPECT_LE(e.keptUnitSets(), 2u);
    e.stop();
}

TEST(TimelineAudioEngine, RunsOneNamedFeederThreadPerTrackAndRestartsAStoppedOutput) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    AudioEngineConfig c = oneTrack(file, 2);
    // push_back may take an element of the same vector, even if the vector has to grow. The copy
    // keeps the clip ID of the first track.
    c.tracks.push_back(c.tracks[0]);
    c.tracks[1].name = "A1";
    TimelineAudioEngine e(c, TimelineAudioEngine::Mode::realtime, silentOutput());
    e.start();
    EXPECT_TRUE(e.isRunning());
    // On a running output the call does nothing and says so by returning false.
    EXPECT_FALSE(e.restartIfStopped());
    EXPECT_EQ(e.feederThreadNames(), (std::vector<std::string>{"AudioTrackFeeder main", "AudioTrackFeeder A1"}));
    // Linux keeps the first 15 bytes of the name.
    for (int i = 0; i < 200 && !orviktest::threadsNamed("AudioTrackFeede"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(orviktest::threadsNamed("AudioTrackFeede"));

    e.seek(1.5);
    e.stop();
    EXPECT_FALSE(e.isRunning());
    // The restart brings the output back but not playback: the engine stays paused at the 1.5 s
    // set by the seek before the stop.
    EXPECT_TRUE(e.restartIfStopped());
    EXPECT_TRUE(e.isRunning());
    EXPECT_FALSE(e.isPlaying());
    EXPECT_DOUBLE_EQ(e.playbackPosition(), 1.5);
    e.stop();
}

TEST(TimelineAudioEngine, RendersOfflineInBlocksUpToTheSinksLimit) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    struct Case {
        const char* name;
        double seconds;
        std::int64_t limit;
        std::int64_t expected;
        int appends;
    };
    // At 48 kHz, 0.5 s is 24000 frames: five blocks of 4096 make 20480, and a sixth carries the
    // last 3520. With a limit of 10000, two full blocks make 8192 and a third is cut to 1808. Zero
    // seconds must not append even an empty block.
    const Case cases[] = {{"whole half second", 0.5, 1 << 20, 24000, 6}, {"sink limit", 0.5, 10000, 10000, 3},
                          {"nothing", 0.0, 1 << 20, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineAudioEngine e(oneTrack(file, 4), TimelineAudioEngine::Mode::offline);
        audiotest::CollectingSink sink(c.limit);
        // Starts as true to show that a render that runs through resets the flag itself.
        bool cancelled = true;
        e.renderOffline({}, cancelled, sink, c.seconds);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(sink.received(), c.expected);
        EXPECT_EQ(sink.appends, c.appends);
        EXPECT_EQ(e.underruns(), 0);
        // The source tone peaks at 0.125, so a meter above 0.1 shows that sound reached the
        // master. The empty render has nothing to measure.
        if (c.expected > 1000) {
            EXPECT_GT(e.masterSlot()->left.load(), 0.1f);
        }
    }
}

// Offline, no feeder thread runs: the rendering thread decodes every track ahead of each block
// itself, so the process has no thread more while it renders than before.
TEST(TimelineAudioEngine, AnOfflineRenderDecodesEveryTrackOnTheRenderingThread) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    AudioEngineConfig c = oneTrack(file, 2);
    for (const char* name : {"V2", "A1", "A2"}) {
        c.tracks.push_back(c.tracks[0]);
        c.tracks.back().name = name;
        // A fresh ID keeps the copied segments apart, since the copies would otherwise all carry
        // the first track's clip ID.
        c.tracks.back().segments[0].clipID = platform::Uuid::random();
    }
    // Counts threads inside append(), that is, in the middle of the render, and keeps the highest
    // count, so a helper thread alive during any one block would show.
    struct CountingSink final : FrameSink {
        std::int64_t limit() const override { return 1 << 20; }
        std::int64_t received() const override { return frames; }
        void append(const float*, std::int64_t, std::int64_t n) override {
            frames += n;
            most = std::max(most, threadCount());
        }
        std::int64_t frames = 0;
        int most = 0;
    };
    TimelineAudioEngine e(c, TimelineAudioEngine::Mode::offline);
    // Taken after the engine is built, so that whatever the constructor started belongs to the
    // baseline and only threads added by the render can raise the count.
    const int before = threadCount();
    CountingSink sink;
    bool cancelled = false;
    e.renderOffline({}, cancelled, sink, 1.0);
    EXPECT_EQ(sink.received(), 48000);
    EXPECT_EQ(sink.most, before);
    EXPECT_EQ(e.underruns(), 0);
}

// A track renders blocks of up to 8192 frames; a longer block is left silent, not cut up.
TEST(TimelineAudioEngine, ABlockLongerThanATracksScratchIsLeftSilent) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    // 8192 is the longest block a track renders, and 8193 is the first one past it.
    const struct {
        long block;
        bool sounds;
    } cases[] = {{8192, true}, {8193, false}, {9000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        TimelineAudioEngine::Options o;
        o.offlineBlockFrames = c.block;
        TimelineAudioEngine e(oneTrack(file, 2), TimelineAudioEngine::Mode::offline, o);
        audiotest::CollectingSink sink(1 << 20);
        bool cancelled = false;
        e.renderOffline({}, cancelled, sink, 1.0);
        float peak = 0;
        // The sink still receives the silent blocks, so the peak of the samples, and not their
        // number, tells the cases apart.
        for (float x : sink.samples()) peak = std::max(peak, std::fabs(x));
        EXPECT_EQ(peak > 0.1f, c.sounds) << peak;
        if (c.sounds) {
            EXPECT_EQ(e.underruns(), 0);
        }
    }
}

TEST(TimelineAudioEngine, ACancelledOfflineRenderStopsWithTheFlagAndWritesNothingMore) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    TimelineAudioEngine e(oneTrack(file, 4), TimelineAudioEngine::Mode::offline);
    audiotest::CollectingSink sink(1 << 20);
    int asked = 0;
    bool cancelled = false;
    // The callback is asked before each block. It answers no twice and yes the third time, so
    // exactly two blocks of 4096 frames reach the sink.
    e.renderOffline([&] { return ++asked > 2; }, cancelled, sink, 2.0);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(sink.received(), 2 * 4096);
}

TEST(TimelineAudioEngine, AnOfflineRenderWithoutItsBufferFails) {
    TimelineAudioEngine::Options o;
    // A block length of 0 leaves the render without a buffer to work in. It must throw before the
    // sink receives a single frame.
    o.offlineBlockFrames = 0;
    TimelineAudioEngine e(AudioEngineConfig{}, TimelineAudioEngine::Mode::offline, o);
    audiotest::CollectingSink sink(1 << 20);
    bool cancelled = false;
    EXPECT_THROW(e.renderOffline({}, cancelled, sink, 1.0), AudioRenderError);
    EXPECT_EQ(sink.received(), 0);
}

// The live threads together: the silent output's render thread, two feeder threads and the
// owner seeking, updating gains and rebuilding meanwhile (run under ThreadSanitizer).
TEST(TimelineAudioEngine, PlaysLiveThroughSeeksUpdatesAndRebuilds) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    AudioEngineConfig c = oneTrack(file, 3);
    c.tracks.push_back(c.tracks[0]);
    c.tracks[1].name = "A1";
    TimelineAudioEngine e(c, TimelineAudioEngine::Mode::realtime, silentOutput());
    e.start();
    e.play(0.5);
    // Polls for about two seconds or more and then compares once more, so a stalled engine makes
    // the expectation fail instead of hanging the test.
    auto waitPast = [&](std::int64_t frame) {
        for (int i = 0; i < 2000 && e.feederPosition() < frame; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return e.feederPosition() >= frame;
    };
    EXPECT_TRUE(waitPast(24000 + 4800));
    // The seek comes while playing. Its target, frame 96000, lies below the next wait's goal of
    // 100800, so that wait passes only if playback really goes on from there.
    e.seek(2.0);
    AudioEngineConfig quieter = c;
    quieter.tracks[0].fader = 0.25f;
    e.apply(quieter);
    EXPECT_TRUE(waitPast(96000 + 4800));
    AudioEngineConfig other = quieter;
    // A moved segment start is more than a gain change, so this apply() takes the rebuild path
    // while the render thread is running.
    other.tracks[1].segments[0].start = 0.25;
    e.apply(other);
    e.pause();
    e.play(e.playbackPosition());
    EXPECT_TRUE(waitPast(96000 + 9600));
    e.stop();
    EXPECT_GT(e.masterSlot()->left.load(), 0.0f);
}

// With the real scene chains: a reverberant scene rings on after its clip ends, a dry clip
// stops with it.
TEST(TimelineAudioEngine, AReverberantSceneRingsOnPastItsClip) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    auto energyAfter = [&](std::optional<SceneSettings> scene) {
        AudioEngineConfig c = oneTrack(file, 0.5);
        c.tracks[0].segments[0].scene = scene;
        c.duration = 1.5;
        TimelineAudioEngine e(c, TimelineAudioEngine::Mode::offline);
        audiotest::CollectingSink sink(1 << 20);
        bool cancelled = false;
        e.renderOffline({}, cancelled, sink, c.duration);
        double sum = 0;
        // The samples are interleaved stereo, so index 2 * 28800 is frame 28800, or 0.6 s. That is
        // 0.1 s after the clip's end, and the squares are summed from there to the end of the
        // render at 1.5 s.
        for (std::size_t i = 2 * 28800; i < sink.samples().size(); ++i) sum += double(sink.samples()[i]) * sink.samples()[i];
        return sum;
    };
    // Exact zero is meant: without a scene, nothing at all may be left 0.1 s after the clip.
    EXPECT_EQ(energyAfter(std::nullopt), 0.0);
    EXPECT_GT(energyAfter(SceneSettings{5, 1.0, 0.8, 0.8}), 1e-3);  // a hall
}
