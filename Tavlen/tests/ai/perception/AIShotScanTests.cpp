/*
 * Checks the shot scan on small movies generated with ffmpeg: waits on one movie share a scan, a
 * finished result stays readable, a failed scan can be asked for again, and cuts are picked out of
 * a result by window. The scan's state is static and outlives a test, so each test calls
 * forgetAll() before it scans. Outcomes of a running scan come back through the event loop, so the
 * tests turn events until a promise is fulfilled or isRunning() turns false.
 */
#include "Tavlen/ai/perception/AIShotScan.h"

#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include <unistd.h>
#include <algorithm>

namespace tavlen {
namespace {

// Turns the callback into a return value: the callback fulfils a promise while pumpUntil turns
// events. The promise is move-only, so the lambda holds it through a shared pointer and stays
// copyable.
AIShotScan::Outcome waitFor(const std::filesystem::path& file, double seconds) {
    testing::eventLoop();
    auto promise = std::make_shared<std::promise<AIShotScan::Outcome>>();
    auto future = promise->get_future();
    AIShotScan::result(file, seconds, [promise](AIShotScan::Outcome outcome) { promise->set_value(std::move(outcome)); });
    return testing::pumpUntil(future);
}

// A movie of two scenes that cut at 2 s.
std::filesystem::path twoScenes() {
    // Two sources of 2 s at 25 fps make 100 frames, and -g 100 allows a key frame distance as long
    // as the whole movie.
    return mediatest::cachedMedia("scan-two-scenes.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i",
                                   "smptehdbars=size=160x90:rate=25:duration=2", "-filter_complex", "[0][1]concat=n=2:v=1",
                                   "-c:v", "libx264", "-g", "100"});
}

TEST(AIShotScan, TwoWaitsShareOneScanAndTheResultIsKept) {
    AIShotScan::forgetAll();
    const auto movie = twoScenes();
    testing::eventLoop();
    auto first = std::make_shared<std::promise<AIShotScan::Outcome>>();
    auto second = std::make_shared<std::promise<AIShotScan::Outcome>>();
    auto a = first->get_future(), b = second->get_future();
    // Both waits are registered before events are pumped, so the second one can join the scan that
    // the first one started.
    AIShotScan::result(movie, 30, [first](AIShotScan::Outcome o) { first->set_value(std::move(o)); });
    AIShotScan::result(movie, 30, [second](AIShotScan::Outcome o) { second->set_value(std::move(o)); });
    const auto one = testing::pumpUntil(a), two = testing::pumpUntil(b);
    ASSERT_TRUE(std::holds_alternative<AIShotScan::Result>(one));
    EXPECT_EQ(std::get<AIShotScan::Result>(one), std::get<AIShotScan::Result>(two));
    const auto& shots = std::get<AIShotScan::Result>(one).shots;
    ASSERT_EQ(shots.size(), 2u);
    // A frame lasts 1/25 = 0.04 s, so the cut may be found one frame off; 1e-9 absorbs rounding.
    EXPECT_NEAR(shots[1].start, 2, 0.04 + 1e-9);
    EXPECT_EQ(AIShotScan::cachedResult(movie), std::get<AIShotScan::Result>(one));
    EXPECT_FALSE(AIShotScan::isRunning(movie));
}

TEST(AIShotScan, AZeroWaitLeavesTheScanRunningAndItsJobEndsDone) {
    AIShotScan::forgetAll();
    const auto movie = twoScenes();
    // With no time to wait, the outcome is std::monostate: neither a result nor an error text, and
    // the scan goes on.
    auto outcome = waitFor(movie, 0);
    ASSERT_TRUE(std::holds_alternative<std::monostate>(outcome));
    AIJobs jobs;
    auto job = AIShotScan::job(movie, jobs, AICallContext{});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id.rfind("shots-", 0), 0u);
    // Asking again while the scan runs gives the same job, not a second one.
    EXPECT_EQ(AIShotScan::job(movie, jobs, AICallContext{}), job);
    outcome = waitFor(movie, 60);
    ASSERT_TRUE(std::holds_alternative<AIShotScan::Result>(outcome));
    EXPECT_EQ(job->status, AIJobs::Status::done);
    EXPECT_EQ(job->detail, mcpkit::JSONValue::object({{"shots", 2.0}}));
    // Once the scan has finished there is nothing left to follow, so no job is made for it.
    EXPECT_FALSE(AIShotScan::job(movie, jobs, AICallContext{}));
}

TEST(AIShotScan, FailuresAreRetriedAndARewrittenFileIsScannedAgain) {
    AIShotScan::forgetAll();
    const auto& f = mediatest::fixtures();
    // The second round asks again after a failure and must get the same error text, not an empty
    // outcome.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto outcome = waitFor(f.audioOnly, 30);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), f.audioOnly.filename().string() + " has no picture to find shots in.");
    }
    const auto copy = f.folder / "rewritten.mp4";
    std::filesystem::copy_file(twoScenes(), copy, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(std::holds_alternative<AIShotScan::Result>(waitFor(copy, 60)));
    // The path stays the same while the content changes, so a result kept by path alone would
    // still be handed out here.
    std::filesystem::copy_file(f.h264Audio, copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(AIShotScan::cachedResult(copy));
    const auto again = waitFor(copy, 60);
    ASSERT_TRUE(std::holds_alternative<AIShotScan::Result>(again));
    EXPECT_EQ(std::get<AIShotScan::Result>(again).shots.size(), 1u);
}

TEST(AIShotScan, CutsInsideAClipKeepClearOfItsEdges) {
    AIShotScan::Result result{{{0, 2}, {2, 2.04}, {2.04, 5}, {5, 9.97}, {9.97, 12}}, 12};
    // In the window that begins at 2, the cut at 2 lies on the edge and 2.04 just 0.04 s after it,
    // so both are dropped and 5 stays. In the window from 0 the same two are well inside and are
    // kept.
    EXPECT_EQ(AIShotScan::cutsInWindow(result, 2, 8), (std::vector<double>{5}));
    EXPECT_EQ(AIShotScan::cutsInWindow(result, 0, 12), (std::vector<double>{2, 2.04, 5, 9.97}));

    // An unscanned file longer than two minutes starts nothing and has no cuts.
    testing::eventLoop();
    AIShotScan::forgetAll();
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(twoScenes());
    clip.sourceDuration = 4;
    clip.info = MediaInfo{};
    clip.info.edit().duration = 180;
    std::optional<std::vector<double>> cuts;
    // The callback writes to a local and is checked on the next line: with nothing to scan it must
    // run before cuts() returns.
    AIShotScan::cuts(clip, [&](std::vector<double> c) { cuts = std::move(c); });
    ASSERT_TRUE(cuts);
    EXPECT_TRUE(cuts->empty());
    EXPECT_FALSE(AIShotScan::isRunning(twoScenes()));
    // A probed length of 0 starts nothing either, whatever the clip's own window.
    clip.info.edit().duration = 0;
    cuts.reset();
    AIShotScan::cuts(clip, [&](std::vector<double> c) { cuts = std::move(c); });
    ASSERT_TRUE(cuts);
    EXPECT_TRUE(cuts->empty());
    EXPECT_FALSE(AIShotScan::isRunning(twoScenes()));
    // A short one is scanned and waited for.
    clip.info.edit().duration = 4;
    // Here a scan has to run first, so the callback comes later and the test pumps events for it.
    auto promise = std::make_shared<std::promise<std::vector<double>>>();
    auto future = promise->get_future();
    AIShotScan::cuts(clip, [promise](std::vector<double> c) { promise->set_value(std::move(c)); });
    const auto found = testing::pumpUntil(future);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0], 2, 0.04 + 1e-9);
}

// Finished scans are kept for the whole run, however many files were scanned after them: a
// result is never forgotten and scanned again.
TEST(AIShotScan, EveryFinishedScanIsKeptForTheRun) {
    AIShotScan::forgetAll();
    testing::eventLoop();
    // 0.2 s at 10 fps is two frames, which keeps 300 scans short.
    const auto tiny = mediatest::cachedMedia("scan-tiny.mp4", {"-f", "lavfi", "-i", "testsrc2=size=48x27:rate=10:duration=0.2",
                                                               "-c:v", "libx264"});
    // The process id in the folder name keeps test runs that overlap from sharing files.
    const auto folder = std::filesystem::temp_directory_path() / ("orvik-scans-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(folder / ("take-" + std::to_string(i) + ".mp4"));
        std::filesystem::copy_file(tiny, files.back(), std::filesystem::copy_options::overwrite_existing);
    }
    // A wait of 0 starts the scans without holding up the loop; the outcomes are ignored because
    // the kept results are read afterwards.
    for (const auto& file : files) AIShotScan::result(file, 0, [](AIShotScan::Outcome) {});
    while (std::any_of(files.begin(), files.end(), [](const auto& f) { return AIShotScan::isRunning(f); }))
        testing::turnEvents(20);
    for (const auto& file : files) EXPECT_TRUE(AIShotScan::cachedResult(file)) << file;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavlen
