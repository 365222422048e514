// A project's optimized media, end to end: a long-GOP source is probed and planned, its chunks
// are made on the proxy queue, the preview swaps to them, the mode switches what the preview
// reads, and chunks evicted while in use send the preview back to the original file. Sources
// that fail, stick or are cancelled leave the other work going.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/CompositionPreviewEngine.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/optimized/DecodeSpeed.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/OptimizedMediaTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/ThreadNice.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "Tavlen/tests/media/PrivateMediaCache.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

namespace Store = OptimizedMediaStore;
using Coordinator = OptimizedMediaCoordinator;
using Failure = OptimizedMediaTranscoder::Failure;

// 25 s at 30 fps with a keyframe every 10 s: slow to seek in at a modest decode speed.
fs::path longGopSource() {
    return mediatest::cachedMedia("chunk-scrub-source.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=25", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-g", "300", "-pix_fmt", "yuv420p"});
}

TimelineState timelineOf(std::vector<EditClip> clips) {
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    s.mainClips = SharedList<EditClip>(std::move(clips));
    return s;
}

// The real preview engine, noting which files each installed build reads.
class RecordingEngine final : public PreviewEngine {
public:
    explicit RecordingEngine(PlayerClock& clock) : inner_(clock, nullptr) {}
    Build build(const TimelineState& state) override { return inner_.build(state); }
    Build buildWithChunks(const TimelineState& state, const OptimizedMediaCoverage::ReadyMap& chunks) override {
        return inner_.buildWithChunks(state, chunks);
    }
    void install(const TimelineState& state, const Build& build) override {
        inner_.install(state, build);
        files.clear();
        if (build.composition)
            for (const auto* track : build.composition->composition().composition->tracks())
                for (const auto& segment : track->segments())
                    if (segment.source) files.insert(segment.source->path);
        ++installs;
    }
    std::set<fs::path> files;
    int installs = 0;

private:
    CompositionPreviewEngine inner_;
};

class OptimizedMediaCoordination : public ::testing::Test {
protected:
    void SetUp() override {
        isolateUserSettings();
        ensureApplication();
        drainProxy();
        enterOptimizedMediaTest(tmp_.path() / "cache" / "OptimizedMedia");
    }
    void TearDown() override {
        drainProxy();
        leaveOptimizedMediaTest();
    }

    std::unique_ptr<VideoEditProject> projectWithPreview() {
        ProjectServices services;
        services.makePreview = [this](PlayerClock& clock, AudioMeterEngine&) {
            auto engine = std::make_shared<RecordingEngine>(clock);
            engine_ = engine.get();
            return ProjectPreview{engine, nullptr};
        };
        return std::make_unique<VideoEditProject>(std::move(services));
    }
    fs::path copyOf(const fs::path& file, const std::string& folder) {
        fs::create_directories(tmp_.path() / folder);
        const fs::path copy = tmp_.path() / folder / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    ScopedEnv cacheHome_{"XDG_CACHE_HOME", (fs::temp_directory_path() / "orvik-optimized-cache-home").string()};
    TempFolder tmp_;
    RecordingEngine* engine_ = nullptr;
};

TEST_F(OptimizedMediaCoordination, ASourceIsPlannedChunkedSwappedInAndSurvivesEviction) {
    const fs::path source = copyOf(longGopSource(), "media");
    const std::string url = FileURL::fromPath(source);
    auto project = projectWithPreview();
    Coordinator& coordinator = project->optimizedMedia();
    ASSERT_EQ(coordinator.mode(), Coordinator::Mode::optimized);
    project->document().assignWhileLoading(timelineOf({longGopClip(source, 0)}));
    project->scheduleRebuild();

    // The probe writes the keyframe distance into the clip without making an edit.
    ASSERT_TRUE(waitUntil([&] { return project->state().mainClips[0].info->keyframeInterval.has_value(); }));
    EXPECT_NEAR(*project->state().mainClips[0].info->keyframeInterval, 10, 0.05);
    EXPECT_FALSE(project->canUndo());
    EXPECT_FALSE(project->hasUnsavedChanges());

    // Chunks 0 to 2 are made, and the preview is rebuilt from them.
    ASSERT_TRUE(waitLong([&] { return coordinator.ready().count(url) && coordinator.ready().at(url).size() == 3; }));
    ASSERT_TRUE(waitLong([&] { return !coordinator.isWorking() && engine_->files.size() == 3; }));
    EXPECT_EQ(coordinator.pendingCount(), 0);
    EXPECT_TRUE(coordinator.unavailable().empty());
    EXPECT_FALSE(engine_->files.contains(source)) << "the clip plays wholly from its chunks";
    for (const auto& [n, chunkURL] : coordinator.ready().at(url))
        EXPECT_TRUE(engine_->files.contains(*FileURL::toPath(chunkURL))) << n;

    // Refreshing after the swap marks the chunks in use as just used.
    drainProxy();
    const auto index = Store::validIndex(source);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->chunks.size(), 3u);
    // Committed one after another, touched together.
    EXPECT_EQ(index->chunks.at(0).lastUsed, index->chunks.at(2).lastUsed);
    EXPECT_EQ(index->chunks.at(1).lastUsed, index->chunks.at(2).lastUsed);

    // Original mode: the preview reads the source, the queue stays empty, the choice is kept.
    const int installs = engine_->installs;
    Coordinator::setPreviewMode(Coordinator::Mode::original);
    EXPECT_EQ(userSettings().value(Coordinator::previewModeKey).toString(), "original");
    ASSERT_TRUE(waitUntil([&] { return engine_->installs > installs; }));
    EXPECT_EQ(engine_->files, (std::set<fs::path>{source}));
    EXPECT_TRUE(coordinator.queue().empty());
    EXPECT_EQ(coordinator.ready().at(url).size(), 3u) << "switching back needs no new work";
    Coordinator::setPreviewMode(Coordinator::Mode::optimized);
    ASSERT_TRUE(waitUntil([&] { return engine_->files.size() == 3; }));

    // The cache gives the chunks up while the project still lists them: the next preview falls
    // back to the original file instead of showing nothing.
    bool evicted = false;
    runThen(MediaRead::proxy(), [] { Store::enforceCapacity(0); }, [&] { evicted = true; });
    ASSERT_TRUE(waitUntil([&] { return evicted; }));
    EXPECT_EQ(Store::usedBytes(), 0);
    const int beforeEviction = engine_->installs;
    project->scheduleRebuild();
    ASSERT_TRUE(waitUntil([&] { return engine_->installs > beforeEviction; }));
    EXPECT_EQ(engine_->files, (std::set<fs::path>{source}));
    ASSERT_TRUE(project->clock().hasVideo());
}

// A file changed under its path (touched, written over, replaced) no longer matches its
// chunks: the preview goes back to the file at once and the chunks are made again from it.
TEST_F(OptimizedMediaCoordination, AFileChangedUnderItsPathGetsItsChunksMadeAgain) {
    const fs::path source = copyOf(longGopSource(), "media");
    const std::string url = FileURL::fromPath(source);
    auto project = projectWithPreview();
    Coordinator& coordinator = project->optimizedMedia();
    project->document().assignWhileLoading(timelineOf({longGopClip(source, 0)}));
    project->scheduleRebuild();
    const auto fromFreshChunks = [&] {
        if (coordinator.isWorking() || !coordinator.ready().count(url) || coordinator.ready().at(url).size() != 3) return false;
        if (engine_->files.size() != 3 || engine_->files.contains(source)) return false;
        for (const auto& [n, chunkURL] : coordinator.ready().at(url)) {
            const fs::path chunk = *FileURL::toPath(chunkURL);
            if (!engine_->files.contains(chunk) || !fs::exists(chunk)) return false;
        }
        return true;
    };
    ASSERT_TRUE(waitLong(fromFreshChunks));

    const auto bytesOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"touched", [&] { fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5)); }},
        {"written over in place", [&] {
             const std::string bytes = bytesOf(source);
             std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes << std::string(16, '\0');
         }},
        {"replaced by another file", [&] {
             const fs::path other = tmp_.path() / "media" / "other.tmp";
             fs::copy_file(source, other, fs::copy_options::overwrite_existing);
             fs::rename(other, source);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        drainProxy();
        const auto before = Store::identity(source);
        ASSERT_TRUE(before);
        c.apply();
        ASSERT_NE(Store::identity(source), before);
        const int installs = engine_->installs;
        project->scheduleRebuild();
        ASSERT_TRUE(waitUntil([&] { return engine_->installs > installs; }));
        EXPECT_EQ(engine_->files, (std::set<fs::path>{source})) << "no chunk of the file as it was is shown";
        ASSERT_TRUE(waitLong(fromFreshChunks));
        drainProxy();
        const auto index = Store::validIndex(source);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->chunks.size(), 3u);
        EXPECT_EQ(index->identity, *Store::identity(source));
    }
}

TEST_F(OptimizedMediaCoordination, FilesThatCannotBeOptimizedAreListedOnceAndLeaveTheQueue) {
    // Two damaged files of one name in two folders, both long-GOP by their probed facts.
    fs::create_directories(tmp_.path() / "a");
    fs::create_directories(tmp_.path() / "b");
    std::ofstream(tmp_.path() / "a" / "holiday.mp4") << "not a movie";
    std::ofstream(tmp_.path() / "b" / "holiday.mp4") << "not a movie either";
    VideoEditProject project;
    Coordinator& coordinator = project.optimizedMedia();
    const TimelineState state =
        timelineOf({longGopClip(tmp_.path() / "a" / "holiday.mp4", 0, 10), longGopClip(tmp_.path() / "b" / "holiday.mp4", 25, 10)});
    project.setState(state);
    coordinator.noteInUse(state, 0);
    ASSERT_TRUE(waitUntil([&] { return coordinator.failed().size() == 2 && !coordinator.isWorking(); }));
    EXPECT_EQ(coordinator.unavailable(), (std::vector<std::string>{"holiday.mp4"}));
    EXPECT_EQ(coordinator.pendingCount(), 0);
    coordinator.noteInUse(state, 0);
    EXPECT_TRUE(coordinator.queue().empty()) << "failed sources get no new jobs";
    // After a reset they are tried again.
    coordinator.reset();
    EXPECT_TRUE(coordinator.unavailable().empty());
    coordinator.noteInUse(state, 0);
    EXPECT_FALSE(coordinator.queue().empty());
    coordinator.reset();
}

// A project kept open without a window (an AI client works on it) stops its preview: its
// optimized media stops with it, and its next preview build starts the work again.
TEST_F(OptimizedMediaCoordination, StoppingTheProjectsPreviewResetsItsOptimizedMedia) {
    std::ofstream(tmp_.path() / "damaged.mp4") << "not a movie";
    VideoEditProject project;
    Coordinator& coordinator = project.optimizedMedia();
    const TimelineState state = timelineOf({longGopClip(tmp_.path() / "damaged.mp4", 0, 10)});
    project.setState(state);
    coordinator.noteInUse(state, 0);
    ASSERT_TRUE(waitUntil([&] { return coordinator.failed().size() == 1 && !coordinator.isWorking(); }));
    ASSERT_EQ(coordinator.unavailable(), (std::vector<std::string>{"damaged.mp4"}));
    project.stopPreview();
    EXPECT_TRUE(coordinator.unavailable().empty());
    EXPECT_TRUE(coordinator.failed().empty());
    coordinator.noteInUse(state, 0);
    EXPECT_FALSE(coordinator.queue().empty());
    coordinator.reset();
}

TEST_F(OptimizedMediaCoordination, AStuckChunkGivesItsSourceUpAndTheOtherSourcesGoOn) {
    const fs::path stuck = copyOf(longGopSource(), "stuck");
    const fs::path healthy = copyOf(longGopSource(), "healthy");
    auto backend = Coordinator::Backend::standard();
    std::vector<std::chrono::milliseconds> limits;
    const auto real = backend.transcode;
    // The stuck file's chunk runs over the step limit the coordinator hands the chunk maker.
    backend.transcode = [&, real](const OptimizedMediaTranscoder::Source& s, std::int64_t n,
                                  const Coordinator::CancelFlag& flag, const OptimizedMediaTranscoder::Limits& l) {
        limits.push_back(l.stepLimit);
        if (s.url == stuck)
            return OptimizedMediaTranscoder::Result<fs::path>(Failure{Failure::Kind::writerFailed, "timed out after 3 frames"});
        return real(s, n, flag, l);
    };
    VideoEditProject project;
    Coordinator coordinator(backend, nullptr);
    coordinator.setProject(&project);
    coordinator.setChunkStepLimit(std::chrono::milliseconds(2500));
    // The stuck source lies under the playhead, so its chunks come first.
    const TimelineState state = timelineOf({longGopClip(stuck, 0, 10), longGopClip(healthy, 25, 10)});
    project.setState(state);
    coordinator.noteInUse(state, 0);
    ASSERT_TRUE(waitLong([&] {
        const auto it = coordinator.ready().find(FileURL::fromPath(healthy));
        return it != coordinator.ready().end() && it->second.size() == 3 && !coordinator.isWorking();
    }));
    EXPECT_EQ(coordinator.failed(), (std::set<std::string>{FileURL::fromPath(stuck)}));
    EXPECT_EQ(coordinator.unavailable(), (std::vector<std::string>{"chunk-scrub-source.mp4"}));
    ASSERT_FALSE(limits.empty());
    for (auto l : limits) EXPECT_EQ(l, std::chrono::milliseconds(2500));
    EXPECT_FALSE(coordinator.ready().contains(FileURL::fromPath(stuck)));
}

// A source added while another source's chunk is being made, nearest the playhead, with all its
// chunks already on disk: the store is looked into before its chunks are queued, so none of them
// is made again when the running chunk ends.
TEST_F(OptimizedMediaCoordination, ChunksOnDiskAreNotMadeAgainWhenTheirSourceArrivesDuringAChunk) {
    const fs::path running = copyOf(longGopSource(), "running");
    const fs::path onDisk = copyOf(longGopSource(), "on-disk");
    const std::string onDiskURL = FileURL::fromPath(onDisk);
    {
        VideoEditProject first;
        Coordinator maker(Coordinator::Backend::standard(), nullptr);
        maker.setProject(&first);
        const TimelineState only = timelineOf({longGopClip(onDisk, 0, 10)});
        first.setState(only);
        maker.noteInUse(only, 0);
        ASSERT_TRUE(waitLong([&] { return maker.ready().count(onDiskURL) && !maker.isWorking(); }));
        ASSERT_EQ(maker.ready().at(onDiskURL).size(), 3u);
    }
    drainProxy();

    auto backend = Coordinator::Backend::standard();
    const auto real = backend.transcode;
    std::atomic<bool> entered{false}, release{false};
    std::atomic<int> remade{0};
    backend.transcode = [&, real](const OptimizedMediaTranscoder::Source& s, std::int64_t n,
                                  const Coordinator::CancelFlag& flag, const OptimizedMediaTranscoder::Limits& l) {
        if (s.url == onDisk) ++remade;
        if (s.url == running && n == 0) {
            entered = true;
            for (int i = 0; i < 6000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return real(s, n, flag, l);
    };
    VideoEditProject project;
    Coordinator coordinator(backend, nullptr);
    coordinator.setProject(&project);
    const TimelineState before = timelineOf({longGopClip(running, 0, 10)});
    project.setState(before);
    coordinator.noteInUse(before, 0);
    ASSERT_TRUE(waitLong([&] { return entered.load(); }));

    const TimelineState after = timelineOf({longGopClip(running, 0, 10), longGopClip(onDisk, 25, 10)});
    project.setState(after);
    coordinator.noteInUse(after, 30);
    release = true;
    ASSERT_TRUE(waitLong([&] {
        const auto it = coordinator.ready().find(FileURL::fromPath(running));
        return it != coordinator.ready().end() && it->second.size() == 3 && !coordinator.isWorking();
    }));
    EXPECT_EQ(remade.load(), 0) << "a chunk on disk was made again";
    ASSERT_TRUE(coordinator.ready().count(onDiskURL));
    EXPECT_EQ(coordinator.ready().at(onDiskURL).size(), 3u);
    EXPECT_EQ(coordinator.pendingCount(), 0);
}

TEST_F(OptimizedMediaCoordination, AResetCancelsTheRunningChunkWithoutAFailure) {
    auto backend = Coordinator::Backend::standard();
    std::atomic<bool> entered{false}, returned{false};
    backend.transcode = [&](const OptimizedMediaTranscoder::Source&, std::int64_t, const Coordinator::CancelFlag& flag,
                            const OptimizedMediaTranscoder::Limits&) {
        entered = true;
        for (int i = 0; i < 2000 && !flag.cancelled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        returned = true;
        return OptimizedMediaTranscoder::Result<fs::path>(Failure{Failure::Kind::cancelled, {}});
    };
    VideoEditProject project;
    Coordinator coordinator(backend, nullptr);
    coordinator.setProject(&project);
    const TimelineState state = timelineOf({longGopClip(longGopSource(), 0, 10)});
    project.setState(state);
    coordinator.noteInUse(state, 0);
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    EXPECT_EQ(coordinator.pendingCount(), 3);
    coordinator.reset();
    ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
    drainProxy();
    EXPECT_TRUE(coordinator.unavailable().empty());
    EXPECT_TRUE(coordinator.failed().empty());
    EXPECT_TRUE(coordinator.ready().empty());
    EXPECT_EQ(coordinator.pendingCount(), 0);
    EXPECT_FALSE(coordinator.isWorking());
}

TEST_F(OptimizedMediaCoordination, TheDecodeSpeedIsMeasuredOnceAndThenTheRefreshRuns) {
    userSettings().remove(QString::fromStdString(DecodeSpeed::decodeFPSKey()));
    auto backend = Coordinator::Backend::standard();
    std::atomic<int> measured{0};
    // The speed is timed by the clock and kept: measured on a thread that yields the CPU, a busy
    // moment would be kept as a slow machine.
    std::atomic<int> measuredAtNice{-100};
    const int normalNice = mediatest::niceOfCallingThread();
    const auto real = backend.measureDecodeFPS;
    std::atomic<int> frameLimit{0};
    backend.measureDecodeFPS = [&, real](const fs::path& file, int maxFrames) {
        ++measured;
        frameLimit = maxFrames;
        measuredAtNice = mediatest::niceOfCallingThread();
        return real(file, maxFrames);
    };
    VideoEditProject project;
    Coordinator coordinator(backend, nullptr);
    coordinator.setProject(&project);
    // A timeline without video gives no sample: nothing is measured.
    coordinator.noteInUse(TimelineState{}, 0);
    EXPECT_FALSE(coordinator.isMeasuringDecodeSpeed());

    const TimelineState state = timelineOf({longGopClip(longGopSource(), 0, 10)});
    project.setState(state);
    coordinator.noteInUse(state, 0);
    coordinator.noteInUse(state, 0);
    EXPECT_TRUE(coordinator.isMeasuringDecodeSpeed());
    EXPECT_TRUE(coordinator.queue().empty()) << "nothing is queued before the speed is known";
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isMeasuringDecodeSpeed(); }));
    EXPECT_EQ(measured.load(), 1);
    EXPECT_EQ(frameLimit.load(), 120) << "the coordinator asks for at most 120 frames";
    EXPECT_EQ(measuredAtNice.load(), normalNice);
    ASSERT_TRUE(coordinator.decodeFPS());
    bool ok = false;
    EXPECT_DOUBLE_EQ(userSettings().value(QString::fromStdString(DecodeSpeed::decodeFPSKey())).toDouble(&ok),
                     *coordinator.decodeFPS());
    EXPECT_TRUE(ok);
    coordinator.reset();
    EXPECT_EQ(coordinator.decodeFPS(), userSettings().value(QString::fromStdString(DecodeSpeed::decodeFPSKey())).toDouble())
        << "a reset keeps the speed";
}

// The swap spacing on a time the test moves, and the swap that waits for playback to stop.
// Chunks are "made" at once (a path in the test folder); the third source's chunk waits for
// the test, so that the queue's end (which swaps at once) does not come early.
TEST_F(OptimizedMediaCoordination, SwapsAreThreeSecondsApartAndNoneHappensWhilePlaying) {
    const fs::path a = copyOf(longGopSource(), "a"), b = copyOf(longGopSource(), "b"), c = copyOf(longGopSource(), "c");
    std::atomic<int> offsetMs{0};
    std::atomic<bool> enteredC{false}, releaseC{false};
    auto backend = Coordinator::Backend::standard();
    const fs::path chunks = tmp_.path() / "chunks";
    backend.transcode = [&, chunks](const OptimizedMediaTranscoder::Source& s, std::int64_t n, const Coordinator::CancelFlag& flag,
                                    const OptimizedMediaTranscoder::Limits&) {
        // The second source is made a second after the first one was swapped in.
        if (s.url == b) offsetMs = 1000;
        if (s.url == c) {
            enteredC = true;
            for (int i = 0; i < 60000 && !releaseC && !flag.cancelled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return OptimizedMediaTranscoder::Result<fs::path>(chunks / (s.url.parent_path().filename().string() + "-" +
                                                                    std::to_string(n) + ".mp4"));
    };
    VideoEditProject project;
    Coordinator coordinator(backend, nullptr);
    coordinator.setProject(&project);
    const auto start = std::chrono::steady_clock::now();
    coordinator.setTimeSource([&] { return start + std::chrono::milliseconds(offsetMs.load()); });
    auto* timer = coordinator.findChild<QTimer*>(Coordinator::swapTimerName);
    ASSERT_NE(timer, nullptr);
    // Nearest the playhead first: a, then b, then c.
    const TimelineState state = timelineOf({longGopClip(a, 0, 10), longGopClip(b, 25, 10), longGopClip(c, 50, 10)});
    project.setState(state);
    const std::uint64_t before = project.rebuildGeneration();
    coordinator.noteInUse(state, 0);

    ASSERT_TRUE(waitUntil([&] { return enteredC.load(); }));
    // a's chunks complete its clip: the first swap happens at once. b's complete one second
    // later: held back for the two seconds left of the spacing.
    EXPECT_EQ(coordinator.ready().at(FileURL::fromPath(b)).size(), 3u);
    EXPECT_EQ(project.rebuildGeneration(), before + 1);
    EXPECT_TRUE(coordinator.isSwapPending());
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);

    // The timer comes while the preview plays: still no swap, until playback stops.
    project.clock().play();
    ASSERT_TRUE(project.clock().isPlaying());
    timer->start(0);
    ASSERT_TRUE(waitUntil([&] { return !timer->isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(project.rebuildGeneration(), before + 1);
    EXPECT_TRUE(coordinator.isSwapPending());
    project.clock().pause();
    ASSERT_FALSE(project.clock().isPlaying());
    EXPECT_EQ(project.rebuildGeneration(), before + 2);
    EXPECT_FALSE(coordinator.isSwapPending());

    // c completes at the same moment: the spacing holds it back, but the end of the queue
    // swaps at once.
    releaseC = true;
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isWorking(); }));
    EXPECT_EQ(project.rebuildGeneration(), before + 3);
    EXPECT_FALSE(coordinator.isSwapPending());
    coordinator.reset();
}

TEST(OptimizedMediaPreviewMode, OnlyTheExactWordOriginalChoosesTheOriginalFiles) {
    EXPECT_EQ(Coordinator::modeFromRaw("original"), Coordinator::Mode::original);
    EXPECT_EQ(Coordinator::modeFromRaw("Original"), Coordinator::Mode::optimized);
    EXPECT_EQ(Coordinator::modeFromRaw("optimized"), Coordinator::Mode::optimized);
    EXPECT_EQ(Coordinator::modeFromRaw(std::nullopt), Coordinator::Mode::optimized);
    EXPECT_EQ(Coordinator::rawValue(Coordinator::Mode::original), "original");
}

}  // namespace
