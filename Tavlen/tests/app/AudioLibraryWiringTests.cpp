// The application's library wiring against a local HTTPS server: a store's manifest load (the
// body and status, refusals, the size cap) and a project worker's wait for an item file through
// the cache on the main thread (the file, a failed download, the caller's stop, the shutdown and
// the bound).
#include "Tavlen/app/AudioLibraryWiring.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using platform::net::HttpsClient;

// One server serves the whole suite, while each test has its own client, library folder and cache.
class AudioLibraryWiringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/orvik-library-wiring-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        if (!nettest::HttpsTestServer::toolsAvailable()) return;
        server_ = nettest::HttpsTestServer::start(folder_ / "host", &startError_).release();
        if (!server_) return;
        fs::create_directories(server_->files() / "Audio" / "Music");
        // Only the music manifest is written, so asking for the one under SoundEffects gives a
        // 404. The temporary stream closes at the end of the statement, so the file is complete
        // before any request.
        std::ofstream(server_->files() / "Audio" / "Music" / "manifest.json") << R"({"manifest_version":1,"items":[]})";
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=2 -c:a aac 'file:" +
                                 (server_->files() / "tone.m4a").string() + "'";
        // Only noted here: the manifest test needs no tone, so the tests that do ask for ffmpeg
        // themselves.
        ffmpegMade_ = std::system(make.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void SetUp() override {
        mediatest::app();
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ASSERT_NE(server_, nullptr) << startError_;
        client_ = std::make_unique<HttpsClient>(HttpsClient::Options{
            .caFile = server_->caFile(), .poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); }, .userAgent = "Orvik"});
        library_ = folder_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cache_ = std::make_unique<AudioLibraryCache>(AudioLibraryCache::Options{library_, client_.get(), {}});
    }
    void TearDown() override {
        // The cache was given a bare pointer to the client and so must go first.
        cache_.reset();
        client_.reset();
    }

    // Turns the asynchronous load into a plain call by running the main loop until the answer is
    // in. After 30 seconds without one the test fails and an empty result is returned.
    ManifestFetchResult fetched(const std::string& url) {
        std::optional<ManifestFetchResult> result;
        AudioLibraryWiring::manifestFetch(*client_)(url, std::chrono::seconds(60), [&](ManifestFetchResult r) {
            // The stores are used on the main thread, so the wiring has to deliver there.
            EXPECT_TRUE(MainThread::isCurrent());
            result = std::move(r);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000)) << url;
        return result.value_or(ManifestFetchResult{});
    }

    // Runs the item fetch on a worker of the test's own, turning the main loop while it waits.
    // `during` runs on the main thread once the worker waits.
    std::string fetchOnWorker(const AudioLibraryItem& item, std::chrono::milliseconds bound, fs::path* file,
                              std::function<void(std::atomic<bool>& cancelled, std::atomic<bool>& closing)> during = {}) {
        auto closing = std::make_shared<std::atomic<bool>>(false);
        std::atomic<bool> cancelled{false}, finished{false};
        // Built on the main thread; only the call that blocks is made on the worker.
        const auto fetch = AudioLibraryWiring::itemFetch(*cache_, closing, bound);
        std::string failure;
        std::thread worker([&] {
            try {
                *file = fetch(item, cancelled);
            } catch (const std::exception& e) {
                // The text of the exception is the method's result, so an empty string means that
                // the fetch gave a file.
                failure = e.what();
            }
            finished = true;
        });
        if (during) {
            // Turning the loop for 300 ms gives the worker time to reach its wait. It must stay
            // well under the server's delay of 8000 ms, or the download could end first.
            QTest::qWait(300);
            during(cancelled, *closing);
        }
        // A bare join would hang: the worker waits for a cache that needs this thread's loop. The
        // join comes once the flag is up, and after it failure and *file can be read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 30000));
        worker.join();
        return failure;
    }

    // No digest is set, so these downloads are not about checksums; the default duration is that
    // of the two-second tone.
    AudioLibraryItem item(const std::string& id, const std::string& path, double duration = 2) const {
        AudioLibraryItem i;
        i.id = id;
        i.title = "Tone " + id;
        i.url = server_->url(path);
        i.duration = duration;
        return i;
    }

    static inline fs::path folder_;
    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline std::string startError_;
    static inline bool ffmpegMade_ = false;
    std::unique_ptr<HttpsClient> client_;
    fs::path library_;
    std::unique_ptr<AudioLibraryCache> cache_;
};

// An answer with an error status still counts as an answer and has a body. A refused load has no
// body but a text that says why.
TEST_F(AudioLibraryWiringTest, AManifestLoadGivesTheBodyAndStatusOrTheFailure) {
    const ManifestFetchResult ok = fetched(server_->url("/tree/Audio/Music/manifest.json"));
    EXPECT_EQ(ok.body, std::optional<std::string>(R"({"manifest_version":1,"items":[]})"));
    EXPECT_EQ(ok.httpStatus, 200);
    EXPECT_FALSE(ok.error);
    const ManifestFetchResult missing = fetched(server_->url("/tree/Audio/SoundEffects/manifest.json"));
    EXPECT_EQ(missing.httpStatus, 404) << "the store words a status outside 2xx itself";
    EXPECT_TRUE(missing.body);
    // The first address is plain HTTP. The second asks for 80 << 20, or 83,886,080 bytes, which is
    // over the size cap.
    for (const std::string& url : {std::string("http://127.0.0.1:") + std::to_string(server_->port()) + "/tree/x",
                                   server_->url("/big/" + std::to_string(80 << 20))}) {
        const ManifestFetchResult refused = fetched(url);
        EXPECT_FALSE(refused.body) << url;
        // Fatal, because the next line reads through the optional.
        ASSERT_TRUE(refused.error) << url;
        EXPECT_FALSE(refused.error->empty()) << url;
    }
}

TEST_F(AudioLibraryWiringTest, AWorkerWaitsForTheCachesFile) {
    ORVIK_REQUIRE_JUDGE(ffmpegMade_, "ffmpeg");
    fs::path file;
    EXPECT_EQ(fetchOnWorker(item("tone-1", "/file/tone.m4a"), std::chrono::seconds(60), &file), "");
    // The file is named after the item's id, with the extension of the served file.
    EXPECT_EQ(file, library_ / "tone-1.m4a");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(cache_->cachedIDs().contains("tone-1"));
    // The fetch throws here, so file keeps the path from the first download and only the message
    // is checked.
    EXPECT_EQ(fetchOnWorker(item("tone-2", "/status/404"), std::chrono::seconds(60), &file),
              "Could not download this track (server said 404).");
}

// The server holds each answer back for 8 seconds, so a wait that ends with the expected message
// was ended by the flag or the bound and not by the file.
TEST_F(AudioLibraryWiringTest, AWaitEndsOnTheCallersStopOnShutdownAndAtItsBound) {
    ORVIK_REQUIRE_JUDGE(ffmpegMade_, "ffmpeg");
    fs::path file;
    const AudioLibraryItem slow = item("slow", "/pause/tone.m4a?delay_ms=8000");
    // The bound of a minute is far off, so after about 300 ms only the caller's flag can end this
    // wait.
    EXPECT_EQ(fetchOnWorker(slow, std::chrono::minutes(1), &file,
                            [](std::atomic<bool>& cancelled, std::atomic<bool>&) { cancelled = true; }),
              "The download of \u201CTone slow\u201D was stopped.");
    // A shutdown gives the same message as a stop. Each wait has an id of its own, so a download
    // begun for an earlier one is not taken for this item's.
    EXPECT_EQ(fetchOnWorker(item("slow-2", "/pause/tone.m4a?delay_ms=8000"), std::chrono::minutes(1), &file,
                            [](std::atomic<bool>&, std::atomic<bool>& closing) { closing = true; }),
              "The download of \u201CTone slow-2\u201D was stopped.");
    // No flag is raised: the 200 ms bound runs out long before the 8000 ms delay, and the message
    // is a different one.
    EXPECT_EQ(fetchOnWorker(item("slow-3", "/pause/tone.m4a?delay_ms=8000"), std::chrono::milliseconds(200), &file),
              "The download of \u201CTone slow-3\u201D took too long.");
}

}  // namespace
}  // namespace tavlen
