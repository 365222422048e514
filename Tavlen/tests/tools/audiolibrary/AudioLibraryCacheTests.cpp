/*
 * Runs the audio library's download cache against a local HTTPS server that serves short tones,
 * and judges it by the files on disk, the server's request counts and what ffprobe and sha256sum
 * say. A fetch goes through the client's worker, and its callbacks are posted to a queue that the
 * test's own thread empties, so results arrive while the test runs that loop. The server and its
 * tones are shared by the fixture's tests, which is why most counts are compared with a value
 * taken beforehand; the cache folder and the client belong to one test. A relaunch is played by
 * building a second cache on the same folder. The last test stands apart and uses a cache that has
 * no client.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"
#include "model/project/AudioLibraryFileRecord.h"
#include "model/project/AudioLibraryFolder.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using tavlen::AudioLibraryCache;
using tavlen::AudioLibraryCacheItem;
using tavlen::AudioLibraryFileRecord;
using tavlen::AudioLibraryItem;
using Kind = tavlen::AudioLibraryCacheError::Kind;

// The cache's main thread in these tests: callbacks queue up here and run on the test's thread.
class TestLoop {
public:
    // May be called from any thread; the transfer's worker is the usual other one. The callback is
    // merely stored here and runs later on the thread inside runUntil.
    void post(std::function<void()> fn) {
        {
            // The inner block ends the lock before notify_one, so the woken thread does not run
            // straight into a mutex that is still held.
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
        }
        wake_.notify_one();
    }
    // Runs posted callbacks until `done` holds (a stuck run gives up after a minute).
    bool runUntil(const std::function<bool()>& done) {
        // One deadline for the whole run, not one per callback: a steady trickle of callbacks does
        // not push the time limit of an idle wait further out.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // The condition is checked between callbacks, on the thread that runs them. Callers can
        // therefore test plain variables that their callbacks set, without a lock, and callbacks
        // queued after the decisive one stay in the queue.
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wake-ups and callbacks posted before the wait
                // began. False comes back when the deadline passes with the queue still empty.
                if (!wake_.wait_until(lock, giveUp, [&] { return !queue_.empty(); })) return false;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            // Called without the lock: a callback may start work that posts again, and std::mutex
            // cannot be locked twice by one thread.
            fn();
        }
        return true;
    }
    // The function keeps a pointer to this loop, so the loop has to outlive the caches and clients
    // that hold it.
    AudioLibraryCache::Poster poster() {
        return [this](std::function<void()> fn) { post(std::move(fn)); };
    }

private:
    // Guards queue_, the one thing shared between the posting threads and the test's thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

// Reads in binary so that the bytes can be compared unchanged. A file that cannot be opened gives
// an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// sha256sum's digest of a file, as a list would state it.
std::string sha256Of(const fs::path& file) {
    const mediatest::ToolResult sum = mediatest::runTool({"sha256sum", file.string()});
    EXPECT_EQ(sum.exitCode, 0) << file;
    // sha256sum prints the digest as 64 hex digits followed by the file's name; the cut keeps the
    // digits.
    return sum.out.substr(0, 64);
}

// ffprobe's length of a file.
double secondsOf(const fs::path& file) {
    const mediatest::ToolResult probe =
        mediatest::runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one. After a failed probe the -1 below avoids parsing empty output and lies outside
    // the 0.1 s tolerance of the callers.
    EXPECT_EQ(probe.exitCode, 0) << file;
    return probe.exitCode == 0 ? std::stod(probe.out) : -1;
}

// Holds one server for the suite and a folder, loop and client per test. The helpers hide the
// waiting: fetchAndWait turns the asynchronous fetch into a call with a result, and settle waits
// for the background measuring of the folder.
class AudioLibraryCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvik-library-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        root_ = pattern;
        // Leaves server_ null when a tool is absent. SetUp names the missing tool before it
        // reaches its own check of server_.
        if (!nettest::HttpsTestServer::toolsAvailable() || !orviktest::toolOnPath("sox") ||
            !orviktest::toolOnPath("ffmpeg"))
            return;
        // Released into a raw static pointer so that TearDownTestSuite decides when the server
        // ends, before its files are removed.
        server_ = nettest::HttpsTestServer::start(root_ / "server", &startError_).release();
        if (!server_) return;
        // Two seconds of a tone made by sox, encoded as the library's AAC in M4A.
        const fs::path wav = root_ / "tone.wav";
        // The exit codes are not looked at here; SetUp checks that tone.m4a exists before each
        // test.
        mediatest::runTool({"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "2", "sine", "440"});
        mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", "aac", "-b:a", "96k",
                            (server_->files() / "tone.m4a").string()});
        // A second tone of another length, 3 s against 2 s. The tests tell by the length alone
        // which of the two sounds a cached file holds.
        mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=3", "-c:a",
                            "aac", "-b:a", "96k", (server_->files() / "tone3.m4a").string()});
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before any test asks for it.
        std::ofstream(server_->files() / "text.m4a") << "this is no audio file at all\n";
    }
    static void TearDownTestSuite() {
        // The server goes first because its folder lies under root_, which is removed next.
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void SetUp() override {
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ORVIK_REQUIRE_TOOL("sox");
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ASSERT_NE(server_, nullptr) << startError_;
        ASSERT_TRUE(fs::is_regular_file(server_->files() / "tone.m4a"));
        // The test's name gives each test a folder of its own. It is not created here, so a test
        // can see whether the cache creates it.
        folder_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "AudioLibrary";
        // The client trusts the test server's own certificate authority and posts to the same loop
        // as the cache, so callbacks of both run on the test's thread.
        client_ = std::make_unique<platform::net::HttpsClient>(
            platform::net::HttpsClient::Options{.caFile = server_->caFile(), .poster = loop_.poster(), .userAgent = "Orvik"});
    }
    // Ends the client while loop_ is still there for a worker that posts to it.
    void TearDown() override { client_.reset(); }

    // Can be called more than once in a test: a second cache on the same folder has nothing but
    // the files to go by, as after a relaunch. The cache gets a raw pointer to the client, which
    // must therefore live longer than it does during a transfer.
    std::unique_ptr<AudioLibraryCache> makeCache() {
        return std::make_unique<AudioLibraryCache>(
            AudioLibraryCache::Options{.folder = folder_, .client = client_.get(), .poster = loop_.poster()});
    }
    // The default duration fits tone.m4a. Items for tone3.m4a have to say 3.0, because a file
    // whose length differs from the stated one is refused, as the "another length" case shows with
    // 30 s.
    AudioLibraryCache::Item item(std::string id, std::string_view path, double duration = 2.0) const {
        AudioLibraryCache::Item i;
        i.id = std::move(id);
        i.url = server_->url(path);
        i.duration = duration;
        return i;
    }
    AudioLibraryCache::FetchResult fetchAndWait(AudioLibraryCache& cache, const AudioLibraryCache::Item& i) {
        std::optional<AudioLibraryCache::FetchResult> result;
        // The callback may run within fetch() or later in the loop; the optional covers both,
        // since the loop first looks whether a result is there.
        cache.fetch(i, [&](const AudioLibraryCache::FetchResult& r) { result = r; });
        EXPECT_TRUE(loop_.runUntil([&] { return result.has_value(); }));
        // If the loop gives up there is no result; a default error is returned so that the
        // caller's own checks fail instead of reading an empty optional.
        return result.value_or(tavlen::AudioLibraryCacheError{});
    }
    // After the file moves the cache measures the folder again; this waits for that to land.
    void settle(AudioLibraryCache& cache) {
        // Compares the size the cache reports with one measured on the spot, so it ends at once
        // when the two agree already. The outcome is not returned; callers check folderBytes()
        // themselves where it matters.
        loop_.runUntil([&] { return cache.folderBytes() == AudioLibraryCache::totalBytes(folder_); });
    }

    static inline fs::path root_;
    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline std::string startError_;
    TestLoop loop_;
    fs::path folder_;
    std::unique_ptr<platform::net::HttpsClient> client_;
};

// Both fetches are started before the loop runs, so the second one finds the first still under way
// and has to join it. The later fetch of the same item tests the other path, where the file is on
// disk.
TEST_F(AudioLibraryCacheTest, TwoFetchesShareOneDownloadThatLandsUnderItsOwnName) {
    auto cache = makeCache();
    const auto rain = item("rain/night 01", "/file/tone.m4a");
    // The server counts for the whole suite and other tests ask for the same tone, so the expected
    // count is relative to this one.
    const int before = server_->requestCount("/file/tone.m4a");
    int progressSignals = 0;
    QObject::connect(cache.get(), &AudioLibraryCache::progressChanged, [&] { ++progressSignals; });

    std::optional<AudioLibraryCache::FetchResult> first, second;
    cache->fetch(rain, [&](const AudioLibraryCache::FetchResult& r) { first = r; });
    cache->fetch(rain, [&](const AudioLibraryCache::FetchResult& r) { second = r; });
    // These checks come before the loop has run anything: the download and its progress entry of
    // 0.0 have to exist as soon as fetch() returns.
    EXPECT_TRUE(cache->isDownloading(rain.id));
    ASSERT_EQ(cache->progress().count(rain.id), 1u);
    EXPECT_EQ(cache->progress().at(rain.id), 0.0);
    ASSERT_TRUE(loop_.runUntil([&] { return first && second; }));

    // One "_" for the slash and one for the space, and the id's own mark after them.
    const fs::path expected = cache->fileURL(rain.id);
    EXPECT_EQ(expected.parent_path(), folder_);
    EXPECT_TRUE(expected.filename().string().starts_with("rain_night_01~")) << expected;
    ASSERT_TRUE(std::holds_alternative<fs::path>(*first)) << std::get<tavlen::AudioLibraryCacheError>(*first).message;
    EXPECT_EQ(std::get<fs::path>(*first), expected);
    // Both callbacks get the same path, not one a path and the other an error about a download in
    // progress.
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(server_->requestCount("/file/tone.m4a"), before + 1) << "one download for both";
    EXPECT_EQ(readAll(expected), readAll(server_->files() / "tone.m4a"));
    // The ".part" name is where the transfer writes; its absence shows that the finished file was
    // moved rather than copied into place.
    EXPECT_FALSE(fs::exists(expected.string() + ".part"));
    EXPECT_TRUE(cache->cachedIDs().count(rain.id));
    EXPECT_TRUE(cache->progress().empty());
    EXPECT_FALSE(cache->isDownloading(rain.id));
    EXPECT_EQ(progressSignals, 2) << "once at the start, once at the end";

    // On disk now: returned without the network and without a change of the cached ids.
    int cachedSignals = 0;
    QObject::connect(cache.get(), &AudioLibraryCache::cachedIDsChanged, [&] { ++cachedSignals; });
    // fetchAndWait serves here as well, although nothing is transferred: the request count and the
    // signal count stay as they were.
    EXPECT_EQ(fetchAndWait(*cache, rain), AudioLibraryCache::FetchResult(expected));
    EXPECT_EQ(server_->requestCount("/file/tone.m4a"), before + 1);
    EXPECT_EQ(cachedSignals, 0);
}

// The three ids cover both ways of naming. "雨夜-01" is usable as it stands and becomes "雨夜-01.m4a";
// the other two have characters replaced by "_" and get a "~" mark, while the é of "Café" is kept.
TEST_F(AudioLibraryCacheTest, IdsOfOtherScriptsKeepTheirCharactersAndAreFoundAfterARestart) {
    const std::vector<std::string> ids = {"雨夜-01", "rain/night 01", "Café Ambience"};
    {
        auto cache = makeCache();
        for (const std::string& id : ids) {
            auto result = fetchAndWait(*cache, item(id, "/file/tone.m4a"));
            ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << id;
        }
        settle(*cache);
    }
    EXPECT_TRUE(fs::is_regular_file(folder_ / "雨夜-01.m4a"));
    // fileStem is asked for the expected name because the mark after "~" depends on the id; the
    // test fixes just the readable part before it.
    const std::string night = tavlen::AudioLibraryFolder::fileStem("rain/night 01");
    const std::string cafe = tavlen::AudioLibraryFolder::fileStem("Café Ambience");
    EXPECT_TRUE(cafe.starts_with("Café_Ambience~")) << cafe;
    EXPECT_TRUE(fs::is_regular_file(folder_ / (cafe + ".m4a")));

    EXPECT_TRUE(night.starts_with("rain_night_01~")) << night;
    // Taken after the first cache is done, so a single further request by the restarted one would
    // show.
    const int before = server_->requestCount("/file/tone.m4a");
    auto restarted = makeCache();
    // The file name alone could not give "rain/night 01" back, since the slash and the space were
    // both turned into "_". No list has been loaded into this cache either.
    EXPECT_EQ(restarted->cachedIDs(), std::set<std::string>(ids.begin(), ids.end()))
        << "each file's record names the id it was fetched for, even without the lists";
    for (const std::string& id : ids) {
        auto result = fetchAndWait(*restarted, item(id, "/file/tone.m4a"));
        EXPECT_TRUE(std::holds_alternative<fs::path>(result)) << id;
    }
    EXPECT_EQ(server_->requestCount("/file/tone.m4a"), before) << "every file was found on disk";
}

TEST_F(AudioLibraryCacheTest, IdsThatSanitizeAlikeFetchedAtOnceGetFilesOfTheirOwn) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    auto cache = makeCache();
    // "a/b" and "a_b" would both be named a_b: the slower transfer starts first, so the two run
    // side by side.
    struct Fetched {
        AudioLibraryCache::Item item;
        double seconds;
        // Filled by the fetch's callback; empty while the transfer runs.
        std::optional<AudioLibraryCache::FetchResult> result;
    };
    // The 600 ms pause keeps "a/b" in transfer while "a_b" starts and may finish. With a shared
    // partial file the two would write over each other.
    std::vector<Fetched> fetched = {{item("a/b", "/pause/tone.m4a?delay_ms=600", 2.0), 2.0, {}},
                                    {item("a_b", "/file/tone3.m4a", 3.0), 3.0, {}}};
    // The callbacks hold references to the vector's elements, so the vector must not grow until
    // both results are in.
    for (Fetched& f : fetched) cache->fetch(f.item, [&f](const AudioLibraryCache::FetchResult& r) { f.result = r; });
    EXPECT_TRUE(cache->isDownloading("a/b") && cache->isDownloading("a_b"));
    ASSERT_TRUE(loop_.runUntil([&] { return fetched[0].result && fetched[1].result; }));
    std::set<fs::path> files;
    for (const Fetched& f : fetched) {
        ASSERT_TRUE(std::holds_alternative<fs::path>(*f.result))
            << f.item.id << ": " << std::get<tavlen::AudioLibraryCacheError>(*f.result).message;
        const fs::path file = std::get<fs::path>(*f.result);
        files.insert(file);
        // localFile has to agree with the path the fetch returned; otherwise a later lookup could
        // hand out the other id's sound.
        EXPECT_EQ(cache->localFile(f.item.id), file) << f.item.id;
        const mediatest::ToolResult probe = mediatest::runTool(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
        ASSERT_EQ(probe.exitCode, 0) << file;
        // Two different paths would not be enough if the contents were swapped: 2 s must lie under
        // "a/b" and 3 s under "a_b".
        EXPECT_NEAR(std::stod(probe.out), f.seconds, 0.1) << f.item.id << " holds its own audio";
        EXPECT_FALSE(fs::exists(file.string() + ".part"));
    }
    EXPECT_EQ(files.size(), 2u) << "two files, one per id";
    EXPECT_EQ(cache->cachedIDs(), (std::set<std::string>{"a/b", "a_b"}));
    // A restart finds each id's own file again.
    auto restarted = makeCache();
    EXPECT_EQ(restarted->cachedIDs(), (std::set<std::string>{"a/b", "a_b"}));
}

// The two items have equal ids and differ in kind. The kind enters the cache's key, so the music
// is held as "dup" and the effect as "sfx:dup", and neither fetch may be answered with the other's
// file.
TEST_F(AudioLibraryCacheTest, AMusicTrackAndASoundEffectOfOneIdEachKeepTheirOwnSound) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    auto cache = makeCache();
    // Both lists hold "dup": the music is 3 s, the effect 2 s.
    AudioLibraryItem music, effect;
    music.id = effect.id = "dup";
    music.kind = AudioLibraryItem::Kind::music;
    effect.kind = AudioLibraryItem::Kind::sfx;
    music.url = server_->url("/file/tone3.m4a");
    music.duration = 3.0;
    effect.url = server_->url("/file/tone.m4a");
    effect.duration = 2.0;
    const std::pair<AudioLibraryItem, double> cases[] = {{music, 3.0}, {effect, 2.0}};
    std::set<fs::path> files;
    for (const auto& [libraryItem, seconds] : cases) {
        // AudioLibraryCacheItem::of turns the library's item into the cache's; from there on the
        // key, not the bare id, names the sound.
        const AudioLibraryCache::FetchResult result = fetchAndWait(*cache, AudioLibraryCacheItem::of(libraryItem));
        ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<tavlen::AudioLibraryCacheError>(result).message;
        const fs::path file = std::get<fs::path>(result);
        files.insert(file);
        EXPECT_EQ(cache->localFile(libraryItem.key()), file);
        const mediatest::ToolResult probe = mediatest::runTool(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
        ASSERT_EQ(probe.exitCode, 0) << file;
        EXPECT_NEAR(std::stod(probe.out), seconds, 0.1) << libraryItem.key() << " plays its own sound";
    }
    // The set also sorts the two paths, so the check that follows reads the smaller one from its
    // front.
    EXPECT_EQ(files.size(), 2u);
    // The music keeps the file it always had.
    EXPECT_EQ(*files.begin(), folder_ / "dup.m4a");
    EXPECT_EQ(cache->cachedIDs(), (std::set<std::string>{"dup", "sfx:dup"}));
    auto restarted = makeCache();
    // With the lists loaded the cache can compare each file's record with its item; both must
    // still count as downloaded.
    restarted->setLoadedItems({AudioLibraryCacheItem::of(music), AudioLibraryCacheItem::of(effect)});
    EXPECT_EQ(restarted->cachedIDs(), (std::set<std::string>{"dup", "sfx:dup"}));
}

// A music id that reads like an effect's key ("sfx:boom") and the effect "boom": each is fetched
// into a file of its own and plays its own sound; a file that an older version left under the
// effect's name without a record (it may hold that music) is never played as the effect.
TEST_F(AudioLibraryCacheTest, NoIdOfOneKindTakesTheFileOfTheOther) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    ORVIK_REQUIRE_TOOL("sha256sum");
    AudioLibraryItem music, effect;
    music.id = "sfx:boom";
    music.kind = AudioLibraryItem::Kind::music;
    music.url = server_->url("/file/tone3.m4a");
    music.duration = 3.0;
    effect.id = "boom";
    effect.kind = AudioLibraryItem::Kind::sfx;
    effect.url = server_->url("/file/tone.m4a");
    effect.duration = 2.0;
    // Putting "sfx:" before effects' ids and leaving music ids bare would give both items the key
    // "sfx:boom". The keys must differ even for this id.
    EXPECT_NE(music.key(), effect.key());
    {
        auto cache = makeCache();
        std::set<fs::path> files;
        for (const auto& [libraryItem, seconds] : {std::pair{music, 3.0}, std::pair{effect, 2.0}}) {
            // The server counts by path, so the part of the address from "/file/" on is cut out to
            // ask for this item's count.
            const int before = server_->requestCount(libraryItem.url.substr(libraryItem.url.find("/file/")));
            const AudioLibraryCache::FetchResult result = fetchAndWait(*cache, AudioLibraryCacheItem::of(libraryItem));
            ASSERT_TRUE(std::holds_alternative<fs::path>(result))
                << std::get<tavlen::AudioLibraryCacheError>(result).message;
            files.insert(std::get<fs::path>(result));
            EXPECT_NEAR(secondsOf(std::get<fs::path>(result)), seconds, 0.1) << libraryItem.key();
            // Exactly one more request: were the second item served from the first one's file, the
            // count would not move.
            EXPECT_EQ(server_->requestCount(libraryItem.url.substr(libraryItem.url.find("/file/"))), before + 1)
                << libraryItem.key() << " is fetched itself";
        }
        EXPECT_EQ(files.size(), 2u);
        EXPECT_EQ(cache->cachedIDs(), (std::set<std::string>{music.key(), effect.key()}));
    }

    // What an older version left: the music's 3 s under the name "sfx:boom" shared, no record.
    struct Legacy {
        const char* name;
        fs::path left;                   // the bytes under the effect's name
        std::optional<std::string> sha;  // what the list states of the effect
        // Whether the file left behind must be replaced: true unless a stated checksum proves that
        // it holds the effect.
        bool fetched;                    // downloaded again, or taken as it is
    };
    // The first two rows leave a 3 s file where the effect's 2 s are wanted. A mismatching
    // checksum and no checksum at all lead to the same download; a matching checksum is what lets
    // the file stay.
    const std::vector<Legacy> cases = {
        {"the music's bytes, the list states a checksum", server_->files() / "tone3.m4a", sha256Of(server_->files() / "tone.m4a"), true},
        {"the music's bytes, the list states none", server_->files() / "tone3.m4a", std::nullopt, true},
        {"the effect's own bytes, vouched for by the checksum", server_->files() / "tone.m4a",
         sha256Of(server_->files() / "tone.m4a"), false},
    };
    for (const Legacy& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files and records of the previous case, above all the record that its fetch
        // wrote. The folder is made again because copy_file does not create one.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        auto cache = makeCache();
        AudioLibraryItem listed = effect;
        listed.sha256 = c.sha;
        const AudioLibraryCache::Item wanted = AudioLibraryCacheItem::of(listed);
        fs::copy_file(c.left, cache->fileURL(wanted.id));
        // The file was put in place after the cache was built, so the cache has to look at the
        // folder again before its answer means anything.
        cache->refreshCachedIDs();
        EXPECT_FALSE(cache->cachedIDs().count(wanted.id)) << "a file without a record is not listed as downloaded";
        EXPECT_FALSE(cache->localFile(wanted));
        const int before = server_->requestCount("/file/tone.m4a");
        const AudioLibraryCache::FetchResult result = fetchAndWait(*cache, wanted);
        ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<tavlen::AudioLibraryCacheError>(result).message;
        EXPECT_NEAR(secondsOf(std::get<fs::path>(result)), 2.0, 0.1) << "the effect plays its own 2 s";
        // In the third row the count stays at `before`: the checksum is computed from the file on
        // disk and no request is made.
        EXPECT_EQ(server_->requestCount("/file/tone.m4a"), before + (c.fetched ? 1 : 0));
        EXPECT_EQ(cache->localFile(wanted), std::get<fs::path>(result)) << "recorded now";
        // The fetch has written the missing record, in the row without a download too, so the id
        // counts as downloaded from now on.
        EXPECT_TRUE(cache->cachedIDs().count(wanted.id));
    }
}

// A cached file is used while it is the one the list names now, judged by what was recorded with
// it when it was fetched: replaced by the host, it is fetched again; whatever lies under its name
// on disk is found at once, without a request.
TEST_F(AudioLibraryCacheTest, ACachedFileIsUsedOnlyWhileItIsTheOneTheListNamesNow) {
    // Each case runs in two halves: a first cache fetches the 2 s file and records it, then the
    // file or the host's copy is changed and a second cache gets the list as it now stands.
    ORVIK_REQUIRE_TOOL("ffprobe");
    ORVIK_REQUIRE_TOOL("sha256sum");
    const fs::path two = server_->files() / "tone.m4a", three = server_->files() / "tone3.m4a";
    struct Case {
        const char* name;
        bool listsChecksum;
        bool replacedOnDisk;   // another sound copied over the cached file
        bool replacedByHost;   // the host serves the 3 s file now, the list says so
        bool fetchedAgain;
    };
    // In the rows "replaced on disk" the cache keeps the file even where the list states a
    // checksum, because the record is compared with the list and the bytes are not read again. In
    // the last row the duration alone, 2.0 against 3.0, tells that the host has another file.
    const std::vector<Case> cases = {
        {"unchanged, with a checksum", true, false, false, false},
        {"unchanged, without a checksum", false, false, false, false},
        {"replaced on disk, with a checksum", true, true, false, false},
        {"replaced on disk, without a checksum", false, true, false, false},
        {"replaced by the host: new checksum and duration", true, false, true, true},
        {"replaced by the host: new duration, no checksum", false, false, true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own on the host, so that replacing it there touches no other case.
        const std::string served = "swap" + std::to_string(round++) + ".m4a";
        fs::copy_file(two, server_->files() / served, fs::copy_options::overwrite_existing);
        AudioLibraryCache::Item first = item("effect", "/file/" + served, 2.0);
        if (c.listsChecksum) first.sha256 = sha256Of(two);
        // Without this the file and record of the previous case, which has the same id "effect",
        // would be found by the first fetch.
        fs::remove_all(folder_);
        {
            auto cache = makeCache();
            ASSERT_TRUE(std::holds_alternative<fs::path>(fetchAndWait(*cache, first)));
            settle(*cache);
        }
        const fs::path file = tavlen::AudioLibraryFolder::fileURL(folder_, first.id);
        if (c.replacedOnDisk) {
            fs::copy_file(three, file, fs::copy_options::overwrite_existing);
            // Makes sure that the swap took place; otherwise the case would test an unchanged
            // file.
            ASSERT_NEAR(secondsOf(file), 3.0, 0.1);
        }
        AudioLibraryCache::Item now = first;
        if (c.replacedByHost) {
            fs::copy_file(three, server_->files() / served, fs::copy_options::overwrite_existing);
            // The list has to change together with the host's file: the cache learns of the
            // replacement from the item it is given, not by asking the server.
            now.duration = 3.0;
            if (c.listsChecksum) now.sha256 = sha256Of(three);
        }
        // 3.0 for two different reasons: the host's new file was fetched, or the file swapped on
        // disk was left as it is. Unchanged cases keep their 2.0.
        const double expected = c.replacedByHost || c.replacedOnDisk ? 3.0 : 2.0;

        // After a relaunch, with the list as it is now.
        auto cache = makeCache();
        cache->setLoadedItems({now});
        // Asked before the fetch, because fetching puts a current file in place and both answers
        // would then be yes.
        EXPECT_EQ(cache->cachedIDs().count(now.id), c.fetchedAgain ? 0u : 1u) << "the rows' downloaded mark";
        EXPECT_EQ(cache->localFile(now).has_value(), !c.fetchedAgain) << "find_audio's downloaded";
        const int before = server_->requestCount("/file/" + served);
        const AudioLibraryCache::FetchResult result = fetchAndWait(*cache, now);
        ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<tavlen::AudioLibraryCacheError>(result).message;
        EXPECT_EQ(std::get<fs::path>(result), file);
        EXPECT_EQ(server_->requestCount("/file/" + served), before + (c.fetchedAgain ? 1 : 0));
        EXPECT_NEAR(secondsOf(file), expected, 0.1) << "the file plays what the list names";
        // A file swapped on disk must still hold the swapped bytes, which shows that no download
        // wrote over it. Otherwise it equals what the host serves now.
        EXPECT_EQ(readAll(file), readAll(c.replacedOnDisk ? three : server_->files() / served));
        EXPECT_EQ(cache->localFile(now), file);
        EXPECT_TRUE(cache->cachedIDs().count(now.id));
    }
}

// One cache runs through all the cases, each with an id of its own, so what one failure left
// behind could be seen under its id. Afterwards the first case is fetched once more to show that a
// failure is not remembered.
TEST_F(AudioLibraryCacheTest, AFailedFetchLeavesNoFileNoPartialFileAndNoEntry) {
    struct Case {
        const char* name;
        AudioLibraryCache::Item item;
        Kind kind;
    };
    // This helper and the next take the item by value and return the changed copy, so a table row
    // can state an item and its one difference in a single expression.
    auto sized = [&](AudioLibraryCache::Item i, std::int64_t size) {
        i.size = size;
        return i;
    };
    auto hashed = [&](AudioLibraryCache::Item i, std::string sha) {
        i.sha256 = std::move(sha);
        return i;
    };
    AudioLibraryCache::Item plainHttp = item("plain", "/file/plain.m4a");
    // Names the HTTPS server's own port, so a request sent in spite of the scheme would reach this
    // server rather than some other program.
    plainHttp.url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/file/plain.m4a";
    // The kinds part the causes: a status from the server is http, a connection cut short is
    // transport, an unencrypted address is refused whether stated or redirected to, and a body
    // that arrives but does not fit is notAudio or checksum. The last two rows differ in form: 64
    // times "a" is a well-formed digest of something else, "xyz" is no digest at all.
    const std::vector<Case> cases = {
        {"404", item("missing", "/file/absent.m4a"), Kind::http},
        {"cut transfer", item("cut", "/truncate/tone.m4a"), Kind::transport},
        {"redirect to http", item("redirected", "/redirect-http/tone.m4a"), Kind::refused},
        {"http address", plainHttp, Kind::refused},
        {"not audio", item("text", "/file/text.m4a"), Kind::notAudio},
        {"another length", item("long", "/file/tone.m4a", 30.0), Kind::notAudio},
        // The stated size cuts nothing: the whole body is read and judged.
        {"past the stated size", sized(item("big", "/big/400000"), 1000), Kind::notAudio},
        {"other checksum", hashed(item("sum", "/file/tone.m4a"), std::string(64, 'a')), Kind::checksum},
        {"no checksum", hashed(item("badsum", "/file/tone.m4a"), "xyz"), Kind::checksum},
    };
    auto cache = makeCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the fetch, since a failed fetch returns an error and no path to look under.
        const fs::path file = cache->fileURL(c.item.id);
        auto result = fetchAndWait(*cache, c.item);
        ASSERT_TRUE(std::holds_alternative<tavlen::AudioLibraryCacheError>(result));
        const auto& error = std::get<tavlen::AudioLibraryCacheError>(result);
        EXPECT_EQ(error.kind, c.kind) << error.message;
        EXPECT_FALSE(error.message.empty());
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(file.string() + ".part"));
        // The entry must go with the failure; a leftover one would show a download that no longer
        // runs and make the next fetch join it.
        EXPECT_FALSE(cache->isDownloading(c.item.id));
        EXPECT_FALSE(cache->progress().count(c.item.id));
        EXPECT_FALSE(cache->cachedIDs().count(c.item.id));
    }
    const auto missing = fetchAndWait(*cache, cases[0].item);
    const auto& status = std::get<tavlen::AudioLibraryCacheError>(missing);
    EXPECT_EQ(status.status, 404);
    EXPECT_EQ(status.description(), "Could not download this track (server said 404).");
    // An absolute count works here because no other test asks for this path: one request from the
    // table and one from the repeat.
    EXPECT_EQ(server_->requestCount("/file/absent.m4a"), 2) << "a failed fetch is tried afresh";

    EXPECT_EQ(server_->requestCount("/file/plain.m4a"), 0) << "the http:// item never reached the server";
}

// The counterpart of the checksum failures above: the same checks with true values must not turn a
// good file away.
TEST_F(AudioLibraryCacheTest, AStatedChecksumAndSizeThatMatchLetTheFileIn) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    const fs::path served = server_->files() / "tone.m4a";
    const mediatest::ToolResult sum = mediatest::runTool({"sha256sum", served.string()});
    ASSERT_EQ(sum.exitCode, 0);
    std::string hex = sum.out.substr(0, 64);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can have.
    for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto checked = item("checked", "/file/tone.m4a");
    checked.sha256 = hex;  // upper case, as a list may write it
    // Both stated values describe the file as the server holds it, so they fit the transferred
    // bytes exactly.
    checked.size = static_cast<std::int64_t>(fs::file_size(served));
    auto cache = makeCache();
    auto result = fetchAndWait(*cache, checked);
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<tavlen::AudioLibraryCacheError>(result).message;

    // ffprobe agrees that what went into place is the two-second tone.
    ORVIK_REQUIRE_TOOL("ffprobe");
    const mediatest::ToolResult probe = mediatest::runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", std::get<fs::path>(result).string()});
    ASSERT_EQ(probe.exitCode, 0);
    EXPECT_NEAR(std::stod(probe.out), 2.0, 0.1);
}

// A partial file takes up space but is no downloaded item, so it is counted in the bytes and
// absent from the ids.
TEST_F(AudioLibraryCacheTest, ALeftoverPartialFileCountsUntilTheNextDownloadReplacesIt) {
    fs::create_directories(folder_);
    const fs::path part = folder_ / "leftover.m4a.part";
    // Written before the cache is built, as a run that ended in the middle of a download would
    // leave it. The name is the one the item "leftover" is going to use.
    std::ofstream(part) << std::string(1000, 'x');
    auto cache = makeCache();
    EXPECT_TRUE(cache->cachedIDs().empty());
    EXPECT_EQ(AudioLibraryCache::totalBytes(folder_), 1000);
    settle(*cache);
    EXPECT_EQ(cache->folderBytes(), 1000) << "measured in the background at creation";

    auto result = fetchAndWait(*cache, item("leftover", "/file/tone.m4a"));
    ASSERT_TRUE(std::holds_alternative<fs::path>(result));
    EXPECT_FALSE(fs::exists(part));
    settle(*cache);
    const fs::path file = std::get<fs::path>(result);
    // The 1000 bytes are gone from the sum: it is the tone plus the small record beside it. Had
    // the new data been appended to the old partial file, the sum would be larger.
    EXPECT_EQ(cache->folderBytes(), static_cast<std::int64_t>(fs::file_size(server_->files() / "tone.m4a") +
                                                             fs::file_size(AudioLibraryFileRecord::fileFor(file))))
        << "the file and its record";
}

TEST_F(AudioLibraryCacheTest, ClearingRemovesItemsAndListsAndAMissingFolderStaysMissing) {
    auto cache = makeCache();
    EXPECT_EQ(AudioLibraryCache::totalBytes(folder_), 0);
    // Clearing before anything was downloaded must not create the folder as a side effect.
    cache->clearAll();
    EXPECT_FALSE(fs::exists(folder_));
    EXPECT_TRUE(cache->cachedIDs().empty());

    ASSERT_TRUE(std::holds_alternative<fs::path>(fetchAndWait(*cache, item("kept", "/file/tone.m4a"))));
    // Stands in for a stored list, which clearing has to remove together with the items.
    std::ofstream(folder_ / "manifest-music.json") << "{}";
    ASSERT_FALSE(cache->cachedIDs().empty());
    // Connected after the download, so that the signal for its arrival is not counted; the one
    // expected below belongs to clearAll.
    int cachedSignals = 0;
    QObject::connect(cache.get(), &AudioLibraryCache::cachedIDsChanged, [&] { ++cachedSignals; });
    cache->clearAll();
    // The folder itself stays and is empty, which means that the item's record went with it as
    // well.
    EXPECT_TRUE(fs::is_empty(folder_));
    EXPECT_TRUE(cache->cachedIDs().empty());
    EXPECT_EQ(cachedSignals, 1);
    settle(*cache);
    EXPECT_EQ(cache->folderBytes(), 0);
}

TEST_F(AudioLibraryCacheTest, ClearingDuringADownloadLetsItLandAfterwards) {
    auto cache = makeCache();
    std::optional<AudioLibraryCache::FetchResult> result;
    // Half the file arrives, then the server pauses: the partial file is there while clearing.
    cache->fetch(item("slow", "/pause/tone.m4a?delay_ms=500"), [&](const AudioLibraryCache::FetchResult& r) { result = r; });
    const fs::path part = cache->fileURL("slow").string() + ".part";
    // Polls for at most 6000 * 5 ms, that is 30 s, and does so without running the loop: the
    // worker writes the partial file by itself, and callbacks it posts stay queued until clearAll
    // has been called.
    for (int i = 0; i < 6000 && !fs::exists(part); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(part));
    std::ofstream(folder_ / "manifest-sfx.json") << "{}";
    cache->clearAll();
    // The list goes even while a transfer is running. The partial file is left to its download,
    // which is why the result below is a path.
    EXPECT_FALSE(fs::exists(folder_ / "manifest-sfx.json"));
    ASSERT_TRUE(loop_.runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<fs::path>(*result)) << std::get<tavlen::AudioLibraryCacheError>(*result).message;
    // The item arrives after the clearing and counts as downloaded again; the clearing does not
    // cancel it.
    EXPECT_TRUE(cache->cachedIDs().count("slow"));
}

TEST_F(AudioLibraryCacheTest, DestroyingTheCacheDuringADownloadCallsNoOneBack) {
    // Lives outside the cache's scope because the callback refers to it and, if it were wrongly
    // called, would be called after the cache is gone.
    bool called = false;
    {
        auto cache = makeCache();
        // The 2000 ms delay keeps the transfer open while the block ends, so the cache is
        // destroyed with a fetch outstanding.
        cache->fetch(item("gone", "/file/tone.m4a?delay_ms=2000"), [&](const AudioLibraryCache::FetchResult&) { called = true; });
    }
    client_.reset();  // joins the transfer's worker
    loop_.runUntil([] { return true; });
    EXPECT_FALSE(called);
    // Looked at after the worker has been joined, so no late write can follow these checks.
    EXPECT_FALSE(fs::exists(folder_ / "gone.m4a"));
    EXPECT_FALSE(fs::exists(folder_ / "gone.m4a.part"));
}

}  // namespace

namespace tavlen {
namespace {

// A cache made before any client was handed in (a build that has no library host, a test) answers
// every download with a refusal in words instead of reaching for a client it does not have.
TEST(AudioLibraryCacheWithoutClient, AFetchFailsAsNotSetUp) {
    // Declared before the cache, whose poster points to it, and so destroyed after it.
    TestLoop loop;
    char pattern[] = "/tmp/orvik-cache-no-client-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    std::optional<AudioLibraryCache::FetchResult> result;
    {
        // A poster is given although there is no client, so that the refusal has the same way back
        // as any other result.
        AudioLibraryCache cache(AudioLibraryCache::Options{.folder = folder / "AudioLibrary", .client = nullptr, .poster = loop.poster()});
        AudioLibraryCache::Item item;
        item.id = "song";
        // The item is complete and its address is https, so the missing client is what remains to
        // refuse it. Nothing is sent to the address.
        item.url = "https://cdn.example.com/song.m4a";
        item.duration = 2;
        cache.fetch(item, [&](const AudioLibraryCache::FetchResult& r) { result = r; });
        ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }));
        // The refusal must leave neither a running download nor an id, as with the failures that a
        // client reports.
        EXPECT_FALSE(cache.isDownloading("song"));
        EXPECT_TRUE(cache.cachedIDs().empty());
    }
    // The result is the test's own copy and outlives the cache. The ASSERT in the block has made
    // sure that the optional holds a value.
    const auto* error = std::get_if<AudioLibraryCacheError>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description(), "The audio library cannot download files in this build of Orvik.");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace tavlen
