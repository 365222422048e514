/*
 * Exercises the probe cache as a caller sees it: ask for a file's facts, let the event loop
 * deliver the answer to the callback, then look at the state and the cached value. Most tests
 * inject a probe function with a fixed answer, so that they can count probes or force a failure;
 * the one with the growing file reads real media and takes ffprobe as the judge. A callback runs
 * no earlier than the next turn of the event loop, so each test has to spin the loop before it
 * looks at what was delivered.
 */
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/media/read/MediaRead.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <mutex>
#include <thread>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// Returns when the condition holds or after 5000 rounds of at least 2 ms, about 10 seconds,
// without telling which. Callers therefore have to check the condition again, or a value that
// depends on it, afterwards.
template <typename Pred>
void spinUntil(Pred done) {
    // Results come back through the event loop; the bound only stops a hung probe.
    for (int i = 0; i < 5000 && !done(); ++i) {
        mediatest::app().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

MediaInfo infoOf(double duration) {
    MediaInfo info;
    info.duration = duration;
    return info;
}

double ffprobeDuration(const fs::path& file) {
    auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                 "file:" + file.string()});
    // from_chars leaves the value untouched when it finds no number, so empty ffprobe output stays
    // NaN. A NaN fails every EXPECT_NEAR, whereas a start value of 0 could agree with a wrong
    // duration of 0.
    double v = NAN;
    std::from_chars(r.out.data(), r.out.data() + r.out.size(), v);
    return v;
}

}  // namespace

TEST(MediaProbeCacheTest, ConcurrentRequestsShareOneProbe) {
    mediatest::app();
    std::atomic<int> probes{0};
    MediaProbeCache cache([&](const fs::path&, const std::optional<fs::path>&) -> std::variant<MediaInfo, std::string> {
        ++probes;
        return infoOf(7);
    }, [] { return std::nullopt; });
    const fs::path file = mediatest::fixtures().h264Audio;
    EXPECT_EQ(cache.state(file), MediaProbeCache::State(MediaProbeCache::Unprobed{}));
    EXPECT_FALSE(cache.cachedInfo(file));
    std::vector<std::optional<MediaInfo>> got;
    cache.info(file, [&](std::optional<MediaInfo> i) { got.push_back(i); });
    // The second request arrives while the first is still pending. It has to join that probe, so
    // one probe run answers both callbacks with equal facts.
    cache.info(file, [&](std::optional<MediaInfo> i) { got.push_back(i); });
    EXPECT_EQ(cache.state(file), MediaProbeCache::State(MediaProbeCache::Probing{}));
    spinUntil([&] { return got.size() == 2; });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(cache.runningProbes(), 0u);
    EXPECT_EQ(cache.state(file), MediaProbeCache::State(MediaProbeCache::Ready{}));
    EXPECT_EQ(cache.cachedInfo(file)->duration, 7);
}

TEST(MediaProbeCacheTest, FailuresAreReportedAndProbedAgain) {
    mediatest::app();
    std::atomic<int> probes{0};
    MediaProbeCache cache([&](const fs::path&, const std::optional<fs::path>&) -> std::variant<MediaInfo, std::string> {
        // The counter picks the answer: the first run fails with a message, the second succeeds. A
        // failure kept as a final result would never reach the second branch.
        return ++probes == 1 ? std::variant<MediaInfo, std::string>(std::string("Could not read it."))
                             : std::variant<MediaInfo, std::string>(infoOf(3));
    }, [] { return std::nullopt; });
    const fs::path file = mediatest::fixtures().truncated;
    int calls = 0;
    // Starts with a value, so that finding it empty later proves the callback delivered an empty
    // result and did not merely fail to run.
    std::optional<MediaInfo> last = infoOf(-1);
    cache.info(file, [&](std::optional<MediaInfo> i) { last = i, ++calls; });
    spinUntil([&] { return calls == 1; });
    EXPECT_FALSE(last);
    EXPECT_EQ(cache.state(file), MediaProbeCache::State(MediaProbeCache::Failed{"Could not read it."}));
    cache.info(file, [&](std::optional<MediaInfo> i) { last = i, ++calls; });
    // Probing again shows as probing, not as the old failure.
    EXPECT_EQ(cache.state(file), MediaProbeCache::State(MediaProbeCache::Probing{}));
    spinUntil([&] { return calls == 2; });
    EXPECT_EQ(probes, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(cache.state(file), MediaProbeCache::State(MediaProbeCache::Ready{}));
}

TEST(MediaProbeCacheTest, AFileThatChangesOnDiskIsProbedAgain) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    mediatest::app();
    const auto& fx = mediatest::fixtures();
    const fs::path file = fx.folder / "growing.mp4";
    // First the short file, as a recording still being written would look.
    fs::copy_file(fx.h264Audio, file, fs::copy_options::overwrite_existing);
    // No probe function is injected here, so the durations and sizes checked below have to come
    // from the files themselves.
    MediaProbeCache cache({}, [] { return std::optional<fs::path>("/usr/bin/ffmpeg"); });
    std::optional<MediaInfo> got;
    int calls = 0;
    cache.info(file, [&](std::optional<MediaInfo> i) { got = i, ++calls; });
    spinUntil([&] { return calls == 1; });
    MediaProbeCache::State state = cache.state(file);
    // Reports the probe's own message before the next assertion ends the test with nothing more
    // than an empty optional.
    if (auto* failed = std::get_if<MediaProbeCache::Failed>(&state)) ADD_FAILURE() << failed->message;
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->duration, ffprobeDuration(file), 0.05);
    EXPECT_EQ(got->displaySize.width, 320);
    // Then the finished recording: another length, another size on disk.
    fs::copy_file(fx.gop, file, fs::copy_options::overwrite_existing);
    // The path is the same but the contents are not, so the facts of the short file must no longer
    // be handed out, even before a new probe is requested.
    EXPECT_FALSE(cache.cachedInfo(file));
    cache.info(file, [&](std::optional<MediaInfo> i) { got = i, ++calls; });
    spinUntil([&] { return calls == 2; });
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->duration, ffprobeDuration(file), 0.05);
    EXPECT_EQ(got->displaySize.width, 64);

    // Audio durations: a failed load leaves nothing behind and is tried again.
    std::vector<std::optional<double>> durations;
    const fs::path audio = fx.folder / "late.m4a";
    // The file does not exist yet, so this load has to answer with an empty duration. The copy
    // below then makes the same path readable.
    cache.audioDuration(audio, [&](std::optional<double> d) { durations.push_back(d); });
    spinUntil([&] { return durations.size() == 1; });
    fs::copy_file(fx.audioOnly, audio, fs::copy_options::overwrite_existing);
    cache.audioDuration(audio, [&](std::optional<double> d) { durations.push_back(d); });
    spinUntil([&] { return durations.size() == 2; });
    ASSERT_EQ(durations.size(), 2u);
    EXPECT_FALSE(durations[0]);
    ASSERT_TRUE(durations[1]);
    EXPECT_NEAR(*durations[1], ffprobeDuration(audio), 0.05);
    // Called directly, the loader throws for a picture without sound; through the cache a failed
    // load arrives as an empty optional.
    EXPECT_THROW(MediaProbeCache::loadAudioDuration(fx.still), platform::media::MediaReadError);
}

TEST(MediaProbeCacheTest, AProbeDoesNotWaitBehindTheAnalysisReads) {
    // Both analysis slots held by reads that end only when the probe has answered.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 2; ++i) {
        MediaRead::analysis().add([release, held] {
            ++*held;
            // The bound is about 30 seconds, well beyond the 10 or so that spinUntil waits. A
            // probe stuck behind these reads therefore fails the test before the slots come free
            // by themselves.
            for (int wait = 0; wait < 6000 && !release->load(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
    spinUntil([&] { return held->load() == 2; });
    ASSERT_EQ(held->load(), 2);
    MediaProbeCache cache([](const fs::path&, const std::optional<fs::path>&) -> std::variant<MediaInfo, std::string> {
        return infoOf(4);
    }, [] { return std::optional<fs::path>{}; });
    std::optional<MediaInfo> got;
    cache.info("/media/a.mov", [&](std::optional<MediaInfo> info) { got = info; });
    spinUntil([&] { return got.has_value(); });
    // Let the reads go before asserting, since a failed assertion returns at once and would leave
    // both slots held until their bound runs out.
    release->store(true);
    ASSERT_TRUE(got.has_value()) << "the probe waited for the analysis reads";
    EXPECT_EQ(got->duration, 4);
}
