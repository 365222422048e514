// The optimized media store on disk: strict index, least-recently-used eviction, the prune of
// unused chunks, and deletion that never leaves the cache folder.
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/tests/media/PrivateMediaCache.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

namespace Store = OptimizedMediaStore;
using Clock = Store::Clock;
using namespace std::chrono_literals;

// Runs the store against a throwaway folder tree, with small dummy files as sources and chunks.
// Tests commit chunks at chosen times, often rewrite index.json by hand, then call look-up,
// eviction, prune or sweep and check both the index and the files left on disk. The store's root
// is shared state outside the fixture, so it has to be redirected before the first store call and
// pointed back afterwards. Because eviction and prune decide by the recorded last use, the times
// passed in matter more than the order of the commits.
class OptimizedMediaStoreTest : public ::testing::Test {
protected:
    // The random number keeps runs apart in the shared temporary folder. Only the sources folder
    // is made here; the cache root is left for the store to create.
    void SetUp() override {
        std::random_device rd;
        base_ = fs::temp_directory_path() / ("optstore-" + std::to_string(rd()));
        fs::create_directories(base_ / "sources");
        Store::setRootOverride(base_ / "cache" / "Tavlen" / "OptimizedMedia");
    }
    // The root moves back to the test program's private cache before this tree goes, so later
    // store calls do not point into a deleted folder. The error_code form keeps a failed clean-up
    // from throwing.
    void TearDown() override {
        Store::setRootOverride(mediatest::privateOptimizedMediaRoot());
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    static void writeBytes(const fs::path& file, std::size_t bytes) {
        std::ofstream out(file, std::ios::binary);
        out << std::string(bytes, 'x');
    }

    // The file is written only when missing, so asking for the same name twice gives the same
    // identity and an edited source is not reset.
    Store::SourceIdentity source(const std::string& name) {
        const fs::path file = base_ / "sources" / name;
        if (!fs::exists(file)) writeBytes(file, 100);
        return *Store::identity(file);
    }

    // Writes a temporary chunk file of `bytes` and commits it as chunk n at `when`.
    fs::path commit(const Store::SourceIdentity& id, std::int64_t n, std::size_t bytes, Clock::time_point when,
                    std::int64_t capacity = Store::defaultCapacityBytes) {
        // writeBytes does not create folders, so temporaryURL must have the source's folder ready
        // by the time it returns.
        const fs::path tmp = Store::temporaryURL(id);
        writeBytes(tmp, bytes);
        return Store::commit(n, tmp, id, when, capacity);
    }

    // Reads the JSON directly instead of through the store's decoder, so a test can change single
    // members and write back an index the store would refuse.
    nlohmann::json indexJson(const Store::SourceIdentity& id) {
        std::ifstream in(Store::folder(id) / "index.json");
        return nlohmann::json::parse(in);
    }
    void writeIndexJson(const Store::SourceIdentity& id, const nlohmann::json& j) {
        std::ofstream(Store::folder(id) / "index.json") << j.dump();
    }

    // Holds the sources, the cache and anything a test puts outside the cache, so one removal
    // clears it all.
    fs::path base_;
    // About four days back: the offsets of a few hours added in the tests stay in the past, and
    // the chunks are still well within a 30-day prune.
    const Clock::time_point t0_ = Clock::now() - 100h;
};

// Takes one chunk from commit to look-up, then commits the same number again with other bytes.
TEST_F(OptimizedMediaStoreTest, CommitNamesFoldersByPathDigestAndWritesAStrictCompactIndex) {
    const auto id = source("a.mp4");
    const fs::path chunk = commit(id, 3, 1000, t0_);
    EXPECT_EQ(chunk, Store::root() / Store::folderName(id) / "chunk-3.mov");
    EXPECT_EQ(Store::folderName(id).size(), 32u);
    EXPECT_EQ(Store::folderName(id).find_first_not_of("0123456789abcdef"), std::string::npos);
    // The same path always gives the same folder; another path another.
    EXPECT_EQ(Store::folderName(id), Store::folderName(*Store::identity(id.path)));
    EXPECT_NE(Store::folderName(id), Store::folderName(source("b.mp4")));

    std::ifstream in(Store::folder(id) / "index.json");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Compact means a single line, and the members come in alphabetical order, chunks before
    // identity.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_LT(text.find("\"chunks\""), text.find("\"identity\""));
    const auto index = Store::validIndex(id.path);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->chunks.at(3).bytes, 1000);
    EXPECT_EQ(index->chunks.at(3).fileName, "chunk-3.mov");

    // Committing chunk 3 again replaces its file and record.
    commit(id, 3, 1500, t0_ + 1h);
    const auto again = Store::validIndex(id.path);
    // One record with the new size shows that the second commit replaced the first instead of
    // adding to it.
    ASSERT_EQ(again->chunks.size(), 1u);
    EXPECT_EQ(again->chunks.at(3).bytes, 1500);
    EXPECT_EQ(fs::file_size(chunk), 1500u);
}

// Encodes and decodes in memory only, so the identity can hold numbers that the real file does not
// have.
TEST_F(OptimizedMediaStoreTest, DeviceNumbersBeyond32BitsSurviveTheIndex) {
    Store::Index index{Store::currentParametersVersion, source("a.mp4"), {}};
    // This needs 33 bits; cut to 32 it would come back as 0x42.
    index.identity.device = 0x1'0000'0042ull;  // Linux dev_t of a large major number
    // Above the signed 64-bit range and too long for a double, which would round it to 2^64. It
    // survives only if it is kept as an unsigned integer all the way.
    index.identity.inode = 0xFFFF'FFFF'FFFF'FFF0ull;
    index.chunks[7] = {"chunk-7.mov", 5, t0_};
    const auto back = Store::decode(Store::encode(index));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->identity.device, index.identity.device);
    EXPECT_EQ(back->identity.inode, index.identity.inode);
}

// Each damage is tried on its own through the three ways of reading an index. Unlike a stale
// index, an unreadable one does not cost the source its folder.
TEST_F(OptimizedMediaStoreTest, AnIndexMissingAMemberOrOfWrongTypeIsUnreadable) {
    const auto id = source("a.mp4");
    commit(id, 0, 10, t0_);
    const nlohmann::json good = indexJson(id);
    const std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> damages = {
        {"no version", [](nlohmann::json& j) { j.erase("parametersVersion"); }},
        {"version as text", [](nlohmann::json& j) { j["parametersVersion"] = "2"; }},
        {"no device", [](nlohmann::json& j) { j["identity"].erase("device"); }},
        {"negative inode", [](nlohmann::json& j) { j["identity"]["inode"] = -1; }},
        {"size a fraction", [](nlohmann::json& j) { j["identity"]["size"] = 1.5; }},
        {"chunk without lastUsed", [](nlohmann::json& j) { j["chunks"]["0"].erase("lastUsed"); }},
        {"chunk name not a number", [](nlohmann::json& j) { j["chunks"]["x"] = j["chunks"]["0"]; }},
        {"chunks an array", [](nlohmann::json& j) { j["chunks"] = nlohmann::json::array(); }},
    };
    for (const auto& [what, damage] : damages) {
        // A new copy of the good index each time, so the damages do not add up.
        nlohmann::json j = good;
        damage(j);
        writeIndexJson(id, j);
        EXPECT_FALSE(Store::loadIndex(id)) << what;
        EXPECT_FALSE(Store::validIndex(id.path)) << what;
        EXPECT_TRUE(Store::allIndexes().empty()) << what;
        // Checked after validIndex, the call that deletes the folder of a stale index.
        EXPECT_TRUE(fs::exists(Store::folder(id))) << what << ": an unreadable index keeps its folder";
    }
    // Members the index does not know are ignored.
    nlohmann::json extra = good;
    extra["comment"] = "hand-written";
    writeIndexJson(id, extra);
    EXPECT_TRUE(Store::validIndex(id.path));
}

// An index is stale when its parameters version or its source's identity no longer matches. Only
// validIndex acts on that; allIndexes still lists the folder.
TEST_F(OptimizedMediaStoreTest, AStaleIndexDeletesItsFolderOnLookUp) {
    const auto id = source("a.mp4");
    commit(id, 0, 10, t0_);
    nlohmann::json v1 = indexJson(id);
    v1["parametersVersion"] = 1;
    writeIndexJson(id, v1);
    EXPECT_EQ(Store::allIndexes().size(), 1u);  // still counted until looked up
    EXPECT_FALSE(Store::validIndex(id.path));
    EXPECT_FALSE(fs::exists(Store::folder(id)));

    // The first look-up deleted the folder, so a current index is needed before the second cause
    // can be tried alone.
    commit(id, 0, 10, t0_);
    // The size goes from 100 to 200 bytes, so the identity differs whatever the file's timestamp
    // says. The folder is named from the path alone, so the old id still finds it.
    writeBytes(id.path, 200);  // the source is edited
    EXPECT_FALSE(Store::validIndex(id.path));
    EXPECT_FALSE(fs::exists(Store::folder(id)));
}

// No setting means 10 GB, and a setting below 250 MB is raised to 250 MB. From there up the value
// is taken as it is.
TEST_F(OptimizedMediaStoreTest, CapacityFromTheSetting) {
    EXPECT_EQ(Store::capacityBytes(std::nullopt), 10'000'000'000);
    EXPECT_EQ(Store::capacityBytes(100'000'000), 250'000'000);
    EXPECT_EQ(Store::capacityBytes(250'000'000), 250'000'000);
    EXPECT_EQ(Store::capacityBytes(3'000'000'000), 3'000'000'000);
}

// Four chunks of 100 bytes, used an hour apart, are evicted step by step. The order follows last
// use over all sources, not source by source.
TEST_F(OptimizedMediaStoreTest, UnderPressureTheLeastRecentlyUsedGoFirstAcrossSources) {
    const auto a = source("a.mp4"), b = source("b.mp4"), c = source("c.mp4");
    commit(a, 0, 100, t0_ + 1h);
    commit(b, 0, 100, t0_ + 2h);
    commit(a, 1, 100, t0_ + 3h);
    commit(c, 0, 100, t0_ + 4h);
    // Lies above the store's root, where eviction has no business.
    const fs::path outside = base_ / "cache" / "keep-me.mov";
    writeBytes(outside, 10);
    EXPECT_EQ(Store::usedBytes(), 400);
    // Exactly at the capacity nothing goes.
    Store::enforceCapacity(400);
    EXPECT_EQ(Store::usedBytes(), 400);
    // Touching a's chunk 0 makes b's the oldest.
    Store::touch(a.path, {0, 99}, t0_ + 5h);
    // Chunk 99 has no record and changes nothing. By last use the order is now b0 (2h), a1 (3h),
    // c0 (4h), a0 (5h). 400 bytes is one over the limit, so b0 alone goes and 300 remain.
    Store::enforceCapacity(399);
    EXPECT_EQ(Store::usedBytes(), 300);
    EXPECT_FALSE(fs::exists(Store::folder(b))) << "the last chunk of a source takes its folder";
    // Lowered well below the use: a's chunk 1, then c's chunk 0.
    Store::enforceCapacity(100);
    const auto left = Store::allIndexes();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].identity, a);
    EXPECT_EQ(left[0].chunks.size(), 1u);
    EXPECT_TRUE(left[0].chunks.contains(0));
    EXPECT_FALSE(fs::exists(Store::folder(a) / "chunk-1.mov"));
    EXPECT_FALSE(fs::exists(Store::folder(c)));
    EXPECT_TRUE(fs::exists(outside));
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) EXPECT_TRUE(fs::exists(base_ / "sources" / name));
}

// Prune works chunk by chunk: a source loses only its old chunks, and its folder goes with the
// last of them.
TEST_F(OptimizedMediaStoreTest, TheLaunchPruneRemovesFoldersUnusedFor30Days) {
    const auto old = source("old.mp4"), recent = source("recent.mp4"), mixed = source("mixed.mp4");
    // Whole seconds, so that the saved dates (double seconds) meet the cut-off exactly.
    const Clock::time_point now = std::chrono::floor<std::chrono::seconds>(Clock::now());
    commit(old, 0, 10, now);
    commit(old, 1, 10, now);
    commit(recent, 0, 10, now);
    commit(mixed, 0, 10, now);
    commit(mixed, 1, 10, now);
    // Set the dates back in the indexes themselves (seconds since 2001).
    auto setBack = [&](const Store::SourceIdentity& id, const std::vector<std::string>& chunks, double days) {
        nlohmann::json j = indexJson(id);
        // The dates are plain JSON numbers in seconds, so a day is 86400 of them.
        for (const auto& n : chunks) j["chunks"][n]["lastUsed"] = j["chunks"][n]["lastUsed"].get<double>() - days * 86'400;
        writeIndexJson(id, j);
    };
    setBack(old, {"0", "1"}, 31);
    setBack(recent, {"0"}, 29);
    setBack(mixed, {"1"}, 45);
    // With the limit at 30 days, both chunks of old (31) go, recent (29) stays, and mixed loses
    // chunk 1 (45) but keeps chunk 0.
    Store::prune(now, 30);
    EXPECT_FALSE(fs::exists(Store::folder(old)));
    EXPECT_TRUE(fs::exists(Store::folder(recent) / "chunk-0.mov"));
    const auto m = Store::validIndex(mixed.path);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->chunks.size(), 1u);
    EXPECT_TRUE(fs::exists(Store::folder(mixed) / "chunk-0.mov"));
    EXPECT_FALSE(fs::exists(Store::folder(mixed) / "chunk-1.mov"));

    // A chunk used exactly at the cut-off stays.
    const auto edge = source("edge.mp4");
    commit(edge, 0, 10, now - 30 * 24h);
    const auto older = source("older.mp4");
    // One second past the cut-off is enough to go, which fixes the comparison from both sides.
    commit(older, 0, 10, now - 30 * 24h - 1s);
    Store::prune(now, 30);
    EXPECT_TRUE(fs::exists(Store::folder(edge) / "chunk-0.mov"));
    EXPECT_FALSE(fs::exists(Store::folder(older)));
}

// File names in an index are only text and may name anything. Eviction and prune must drop such
// records without deleting the files they name.
TEST_F(OptimizedMediaStoreTest, ADamagedIndexNamingOtherFilesDeletesNothingOutsideItsChunks) {
    const auto id = source("a.mp4");
    commit(id, 0, 10, t0_);
    commit(id, 1, 10, t0_);
    commit(id, 2, 10, t0_);
    const fs::path inRoot = Store::root() / "x";
    const fs::path beside = base_ / "cache" / "x";
    writeBytes(inRoot, 5);
    writeBytes(beside, 5);
    nlohmann::json j = indexJson(id);
    // Seen from the source's folder this is the file x directly in the root.
    j["chunks"]["0"]["fileName"] = "../x";
    j["chunks"]["1"]["fileName"] = "../../x";
    // An absolute path joined to a folder with the / operator replaces the folder, so a plain join
    // would name the source video itself.
    j["chunks"]["2"]["fileName"] = (base_ / "sources" / "a.mp4").string();
    writeIndexJson(id, j);

    // A capacity of 0 makes every record a candidate, so each of the three altered names is put to
    // the test.
    Store::enforceCapacity(0);
    EXPECT_TRUE(fs::exists(inRoot));
    EXPECT_TRUE(fs::exists(beside));
    EXPECT_TRUE(fs::exists(base_ / "sources" / "a.mp4"));
    EXPECT_FALSE(fs::exists(Store::folder(id)));

    // And the prune, with the dates set back.
    commit(id, 0, 10, t0_);
    j = indexJson(id);
    j["chunks"]["0"]["fileName"] = "../x";
    // Zero is the start of 2001, far past the 30-day limit, so prune has to act on this record.
    // Chunk 5 below was never committed and exists only in the index.
    j["chunks"]["0"]["lastUsed"] = 0.0;
    j["chunks"]["5"] = {{"fileName", "../../x"}, {"bytes", 1}, {"lastUsed", 0.0}};
    writeIndexJson(id, j);
    Store::prune(Clock::now(), 30);
    EXPECT_TRUE(fs::exists(inRoot));
    EXPECT_TRUE(fs::exists(beside));
    EXPECT_FALSE(fs::exists(Store::folder(id)));
}

// Through the link the folder looks like a normal source with a valid index, so only a check for
// the link itself can keep the store out.
TEST_F(OptimizedMediaStoreTest, AFolderLinkedOutOfTheCacheIsNeverEntered) {
    const auto id = source("a.mp4");
    const fs::path elsewhere = base_ / "elsewhere";
    fs::create_directories(elsewhere);
    commit(id, 0, 10, t0_);
    fs::rename(Store::folder(id), elsewhere / "real");
    fs::create_directory_symlink(elsewhere / "real", Store::folder(id));
    Store::enforceCapacity(0);
    // A date 1000 days ahead makes the chunk far too old, just as the capacity of 0 above made it
    // too much. Its survival shows that neither call followed the link.
    Store::prune(Clock::now() + 1000 * 24h, 30);
    EXPECT_TRUE(fs::exists(elsewhere / "real" / "chunk-0.mov"));
    EXPECT_TRUE(fs::exists(elsewhere / "real" / "index.json"));
}

// Use is counted from the indexes, not from the disk: of the 2100 bytes in the folder only the 100
// recorded ones count.
TEST_F(OptimizedMediaStoreTest, TemporaryAndUnlistedFilesAreNotCountedAndClearAllEmptiesTheRoot) {
    const auto id = source("a.mp4");
    commit(id, 0, 100, t0_);
    writeBytes(Store::temporaryURL(id), 1000);
    writeBytes(Store::folder(id) / "chunk-9.mov", 1000);
    EXPECT_EQ(Store::usedBytes(), 100);
    Store::clearAll();
    // The root folder itself goes too, so usedBytes and a second clearAll must cope with its
    // absence.
    EXPECT_FALSE(fs::exists(Store::root()));
    EXPECT_EQ(Store::usedBytes(), 0);
    Store::clearAll();  // nothing there: no error
}

// What transcoders killed mid-chunk left: only "tmp-<UUID>.mov" files directly in a real source
// folder go; chunks, the index, other names, links and whatever lies through a link stay.
TEST_F(OptimizedMediaStoreTest, TheLaunchSweepRemovesOnlyLeftTemporaries) {
    const auto id = source("a.mp4");
    commit(id, 0, 100, t0_);
    const fs::path left = Store::temporaryURL(id);
    writeBytes(left, 1000);
    // This source has no committed chunk and so no index; its leftover must still be found.
    const fs::path secondLeft = Store::temporaryURL(source("b.mp4"));
    writeBytes(secondLeft, 10);
    const fs::path folder = Store::folder(id);
    // "tmp-" is 4 characters and a UUID in text form 36.
    const std::string uuid = left.filename().string().substr(4, 36);
    auto fresh = [] { return platform::Uuid::random().toString(); };
    std::string lower = uuid;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const fs::path elsewhere = base_ / "elsewhere";
    fs::create_directories(elsewhere / "real");
    writeBytes(elsewhere / "kept.mov", 5);
    // A proper temporary name in a real folder elsewhere, reachable from the root through the link
    // made below. Only refusing to enter the link protects it.
    writeBytes(elsewhere / "real" / ("tmp-" + uuid + ".mov"), 5);
    const std::vector<fs::path> kept = {
        folder / "chunk-0.mov",
        folder / "index.json",
        folder / ("tmp-" + lower + ".mov"),             // not a name the store gives
        folder / ("tmp-" + uuid + ".mp4"),
        folder / ("tmp-" + uuid.substr(1) + ".mov"),
        folder / "tmp-holiday.mov",
        Store::root() / ("tmp-" + fresh() + ".mov"),  // not in a source folder
        folder / ("tmp-" + fresh() + ".mov"),         // a link out of the cache
        Store::root() / "linked",                     // a folder linked out of the cache
        folder / ("tmp-" + fresh() + ".mov"),         // a folder, not a file
    };
    // Entries 2 to 6 are plain files. 0 and 1 came from the commit, and 7 to 9 become a file link,
    // a folder link and a folder, so these numbers must follow any change to the list.
    for (std::size_t i = 2; i < 7; ++i) writeBytes(kept[i], 3);
    fs::create_symlink(elsewhere / "kept.mov", kept[7]);
    fs::create_directory_symlink(elsewhere / "real", kept[8]);
    fs::create_directory(kept[9]);

    const std::vector<fs::path> listed = Store::leftTemporaries();
    // Compared as sets, since the order of the listing is not part of the promise.
    EXPECT_EQ(std::set<fs::path>(listed.begin(), listed.end()), (std::set<fs::path>{left, secondLeft}));
    // Replaced by a link between listing and removal: left alone.
    fs::remove(secondLeft);
    fs::create_symlink(elsewhere / "kept.mov", secondLeft);
    // Removal has to look at each path again, because what was listed may have changed since.
    Store::removeLeftTemporaries(listed);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::is_symlink(secondLeft));
    // symlink_status looks at the link itself, so this checks that the entry is still there and
    // not merely its target.
    for (const fs::path& f : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(f))) << f;
    EXPECT_TRUE(fs::exists(elsewhere / "kept.mov"));
    EXPECT_TRUE(fs::exists(elsewhere / "real" / ("tmp-" + uuid + ".mov")));
    EXPECT_EQ(Store::usedBytes(), 100) << "the recorded chunk stays";
}

}  // namespace
}  // namespace tavlen
