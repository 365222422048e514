#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tests/media/ThreadNice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>
#include <mutex>
#include <set>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

QImage picture(int shade) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(shade, shade, shade));
    return image;
}

// A decoder that holds every decode until released.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
    void wait() {
        std::unique_lock l(m);
        cv.wait(l, [&] { return open; });
    }
};

}  // namespace

TEST(ThumbnailTileCacheTest, KeysRoundToMillisecondsAndTheQueueKeepsTheNewest) {
    EXPECT_EQ(ThumbnailTileCache::key("/a/./b.mov", 0.0025).millis, 3);
    EXPECT_EQ(ThumbnailTileCache::key("/a/./b.mov", 0.0025).url, fs::path("/a/b.mov"));
    Gate gate;
    ThumbnailTileCache cache([&](const ThumbnailTileCache::Key&, double) {
        gate.wait();
        return QImage();
    });
    cache.request("/x.mov", {1000.0}, 0.5);  // taken by the background load, which waits
    while (!cache.queuedKeys().empty()) std::this_thread::yield();
    cache.request("/x.mov", {1.0004, 1.0}, 0.5);
    EXPECT_EQ(cache.queuedKeys().size(), 1u);
    std::vector<double> many;
    for (int i = 0; i < 100; ++i) many.push_back(10.0 + i);
    cache.request("/x.mov", many, 0.5);
    auto queued = cache.queuedKeys();
    ASSERT_EQ(queued.size(), 96u);
    EXPECT_EQ(queued.front().millis, 14000);  // 1 s and the first four of the hundred fell out
    gate.release();
    cache.waitUntilIdle();
}

TEST(ThumbnailTileCacheTest, NearestEvictionAndReplacement) {
    ThumbnailTileCache cache([](const ThumbnailTileCache::Key&, double) { return QImage(); });
    const fs::path f = "/clip.mov";
    cache.store(picture(10), ThumbnailTileCache::key(f, 1.0));
    cache.store(picture(20), ThumbnailTileCache::key(f, 2.0));
    const std::vector<std::pair<double, int>> nearest = {{1.5, 20}, {1.499, 10}, {5.0, 20}, {0.0, 10}};
    for (auto [t, shade] : nearest) EXPECT_EQ(qRed(cache.nearestImage(f, t).pixel(0, 0)), shade) << t;
    EXPECT_TRUE(cache.nearestImage("/other.mov", 1).isNull());

    // Stored again: replaced, still one time, and now the most recent.
    cache.store(picture(30), ThumbnailTileCache::key(f, 1.0));
    EXPECT_EQ(qRed(cache.image(f, 1.0).pixel(0, 0)), 30);
    for (int i = 0; i < 599; ++i) cache.store(picture(1), ThumbnailTileCache::key("/many.mov", i));
    // 601 frames stored: the one stored least recently (2 s) is gone, 1 s stays.
    EXPECT_TRUE(cache.image(f, 2.0).isNull());
    EXPECT_FALSE(cache.image(f, 1.0).isNull());
    EXPECT_EQ(qRed(cache.nearestImage(f, 2.0).pixel(0, 0)), 30);
}

TEST(ThumbnailTileCacheTest, AnnouncesDecodedFramesPerFileAndDropsFailures) {
    mediatest::app();  // announcements arrive through the main thread's event loop
    ThumbnailTileCache cache([](const ThumbnailTileCache::Key& key, double) {
        return key.millis >= 90000 ? QImage() : picture(static_cast<int>(key.millis / 1000));
    });
    std::vector<QString> announced;
    std::mutex m;
    QObject::connect(&cache.announcer(), &MediaLoadAnnouncer::didLoad, [&](const QString& file) {
        std::lock_guard l(m);
        announced.push_back(file);
    });
    cache.request("/a.mov", {1, 2, 3}, 0.1);
    cache.waitUntilIdle();
    QCoreApplication::processEvents();
    {
        std::lock_guard l(m);
        EXPECT_EQ(announced, std::vector<QString>{"/a.mov"});
        announced.clear();
    }
    cache.request("/b.mov", {95}, 0.1);  // fails to decode
    cache.waitUntilIdle();
    QCoreApplication::processEvents();
    std::lock_guard l(m);
    EXPECT_TRUE(announced.empty());
    EXPECT_TRUE(cache.image("/b.mov", 95).isNull());
}

TEST(ThumbnailTileCacheTest, DecodesRealFramesUprightWithinTheTileBox) {
    ThumbnailTileCache cache;
    const auto& fx = mediatest::fixtures();
    cache.request(fx.rotated, {0.5}, 0.02);
    cache.request(fx.h264Audio, {0.5}, 0.02);
    cache.request(fx.still, {0.5}, 0.02);  // not a movie: dropped
    cache.waitUntilIdle();
    EXPECT_EQ(cache.image(fx.rotated, 0.5).size(), QSize(90, 160));
    EXPECT_EQ(cache.image(fx.h264Audio, 0.5).size(), QSize(240, 180));
    EXPECT_TRUE(cache.image(fx.still, 0.5).isNull());
}

// Thumbnails are decoded on threads that give the CPU to an export or playback: the tile
// queue's own and the frame threads of the decoders it opens.
TEST(ThumbnailTileCacheTest, DecodesOnThreadsThatYieldTheCpu) {
    mediatest::app();
    const auto& fx = mediatest::fixtures();
    std::set<int> before;
    for (const auto& t : mediatest::threadsOfThisProcess()) before.insert(t.tid);
    ThumbnailTileCache cache;
    cache.request(fx.h264Audio, {0.5, 1.5}, 0.02);
    cache.waitUntilIdle();
    ASSERT_FALSE(cache.image(fx.h264Audio, 0.5).isNull());
    int started = 0, decoders = 0;
    for (const auto& t : mediatest::threadsOfThisProcess()) {
        if (before.count(t.tid)) continue;
        ++started;
        if (t.name == "VideoDecode") ++decoders;
        EXPECT_EQ(t.nice, 19) << t.name;
    }
    EXPECT_GE(started, 1) << "the tile queue's thread";
    EXPECT_GE(decoders, 1) << "the decoder's frame threads";
}

TEST(ClipThumbnailCacheTest, StillsAndPosterFrames) {
    EXPECT_EQ(ClipThumbnailCache::requestKey("/a/b.mov", 12.34, 0.1, 1), "/a/b.mov|123|1|1");
    EXPECT_EQ(ClipThumbnailCache::requestKey("/a/b.mov", 12.36, 0.1, 1), "/a/b.mov|123|1|1");
    ClipThumbnailCache cache;
    const auto& fx = mediatest::fixtures();
    QImage still = cache.still(fx.still);
    EXPECT_EQ(still.size(), QSize(160, 90));
    EXPECT_TRUE(cache.still(fx.folder / "missing.png").isNull());
    EXPECT_TRUE(cache.thumbnails(fx.h264Audio, 0, 1, 0).empty());
    auto frames = cache.thumbnails(fx.h264Audio, 0, 1, 3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), QSize(120, 90));
    EXPECT_NE(frames[0], frames[2]);
    std::atomic<bool> cancelled{true};
    EXPECT_TRUE(cache.thumbnails(fx.h264Audio, 0.5, 0.5, 2, &cancelled).empty());
}

// Newest request first, also on a movie whose key frames lie far apart: each tile is decoded on
// its own, in the reverse of the order the strip asked for them.
TEST(ThumbnailTileCacheTest, TakesTheNewestRequestFirstWhateverTheKeyFrames) {
    for (const char* gop : {"30", "1000"}) {
        SCOPED_TRACE(gop);
        const fs::path movie = mediatest::cachedMedia(
            std::string("tiles-order-g") + gop + ".mp4",
            {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=12", "-c:v", "libx264", "-preset", "ultrafast",
             "-g", gop, "-pix_fmt", "yuv420p"});
        ThumbnailTileCache cache;
        cache.request(movie, {2, 4, 6, 8, 10}, 0.05);
        cache.waitUntilIdle();
        std::vector<std::int64_t> stored;
        for (const auto& k : cache.storedKeys()) stored.push_back(k.millis);
        EXPECT_EQ(stored, (std::vector<std::int64_t>{10000, 8000, 6000, 4000, 2000}));
    }
}

// A movie that cannot be read when first asked for (its index is not written yet, as while it
// is copied in) gets its thumbnails once it is whole: the failed reader is not kept.
TEST(ThumbnailTileCacheTest, AMovieUnreadableAtFirstGetsItsThumbnailsOnceWhole) {
    const fs::path whole = mediatest::cachedMedia(
        "tiles-late.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-c:v", "libx264", "-preset",
                           "ultrafast", "-pix_fmt", "yuv420p"});
    const fs::path dir = fs::temp_directory_path() / ("orvik-tiles-late-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path movie = dir / "copying.mp4";
    {
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(movie, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    ThumbnailTileCache cache;
    cache.request(movie, {1}, 0.05);
    cache.waitUntilIdle();
    EXPECT_TRUE(cache.image(movie, 1).isNull());
    fs::copy_file(whole, movie, fs::copy_options::overwrite_existing);
    cache.request(movie, {1}, 0.05);
    cache.waitUntilIdle();
    EXPECT_FALSE(cache.image(movie, 1).isNull());
    fs::remove_all(dir);
}
