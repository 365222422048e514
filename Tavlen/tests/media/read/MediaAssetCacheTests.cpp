#include "Tavlen/media/read/MediaAssetCache.h"

#include "Tavlen/tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tavlen;
namespace fs = std::filesystem;

TEST(MediaAssetCacheTest, OneAssetPerUnchangedFile) {
    const auto& fx = mediatest::fixtures();
    const fs::path file = fx.folder / "asset.mp4";
    fs::copy_file(fx.h264Audio, file, fs::copy_options::overwrite_existing);
    auto [first, created] = MediaAssetCache::asset(file);
    EXPECT_TRUE(created);
    auto [second, again] = MediaAssetCache::asset(file);
    EXPECT_FALSE(again);
    EXPECT_EQ(first, second);
    EXPECT_NEAR(first->facts().duration, 1.0, 0.05);

    // Overwritten in place: a new asset with the new facts.
    fs::copy_file(fx.gop, file, fs::copy_options::overwrite_existing);
    auto [third, fresh] = MediaAssetCache::asset(file);
    EXPECT_TRUE(fresh);
    EXPECT_NE(third, first);
    EXPECT_NEAR(third->facts().duration, 12.0, 0.1);

    // A missing file: a new asset every time, never kept.
    const std::size_t held = MediaAssetCache::count();
    EXPECT_TRUE(MediaAssetCache::asset(fx.folder / "missing.mp4").second);
    EXPECT_TRUE(MediaAssetCache::asset(fx.folder / "missing.mp4").second);
    EXPECT_EQ(MediaAssetCache::count(), held);
    EXPECT_THROW(MediaAssetCache::asset(fx.folder / "missing.mp4").first->facts(), platform::media::MediaReadError);
}

TEST(MediaAssetCacheTest, TheLeastRecentlyUsedOf257IsEvicted) {
    auto id = [](std::uint64_t n) {
        MediaAssetCache::Identity i;
        i.inode = n;
        return i;
    };
    // Whatever the process held before is pushed out first.
    for (std::uint64_t n = 0; n < 256; ++n) MediaAssetCache::asset("/warm/" + std::to_string(n), id(n));
    for (std::uint64_t n = 0; n < 256; ++n) MediaAssetCache::asset("/lru/" + std::to_string(n), id(n));
    EXPECT_FALSE(MediaAssetCache::asset("/lru/0", id(0)).second);  // 0 is now recent; 1 is the oldest
    EXPECT_TRUE(MediaAssetCache::asset("/lru/new", id(999)).second);
    EXPECT_LE(MediaAssetCache::count(), MediaAssetCache::limit);
    EXPECT_FALSE(MediaAssetCache::asset("/lru/0", id(0)).second);
    EXPECT_TRUE(MediaAssetCache::asset("/lru/1", id(1)).second);  // evicted, made anew
    EXPECT_FALSE(MediaAssetCache::asset("/lru/3", id(3)).second);
    EXPECT_TRUE(MediaAssetCache::asset("/lru/2", id(2)).second);  // the next oldest went for 1
}
