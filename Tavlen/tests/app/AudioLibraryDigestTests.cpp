// Every caller that fetches a library item's file (the timeline drop, the panel's add button, the
// AI's library step of add_clips and a project's relink) has the download checked against the
// list's SHA-256: a served file whose digest is not the listed one is refused by each, and
// nothing lands on the timeline or stays in the library folder.
#include "Tavlen/ai/audio/AIAudioLibraryTools.h"
#include "Tavlen/app/AudioLibraryWiring.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDropDelegate.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryPanel.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "model/rules/TimelineRowSpec.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// What one caller made of the item: its refusal (empty when it took the file) and whether a
// clip of the item reached the project.
struct DigestCallerOutcome {
    std::string refusal;
    bool placed = false;
};

// A clip carries the id of the library item it came from in remoteKey, so one match anywhere in
// the project means the item was placed.
bool digestPlaced(const VideoEditProject& project, const std::string& id) {
    for (const EditClip& clip : project.state().allClips())
        if (clip.remoteKey == id) return true;
    return false;
}

// The server and its tone are made once for the suite, the client and project for each test, and
// the cache for each caller.
class AudioLibraryDigestTest : public ::testing::Test {
protected:
    // Each missing step returns early and leaves server_ null or made_ false. SetUp reads these
    // and reports the reason for the test.
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvik-library-digest-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        root_ = pattern;
        if (!nettest::HttpsTestServer::toolsAvailable()) return;
        // The raw pointer owns the server until TearDownTestSuite deletes it, which happens before
        // the folder it serves from is removed.
        server_ = nettest::HttpsTestServer::start(root_ / "host", &startError_).release();
        if (!server_) return;
        // Makes two seconds of a 440 Hz tone as AAC. The quotes keep the path whole in the shell,
        // and -nostdin keeps ffmpeg from reading the test's input.
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=2 -c:a aac 'file:" +
                                 (server_->files() / "tone.m4a").string() + "'";
        made_ = std::system(make.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void SetUp() override {
        mediatest::app();
        // Missing tools are reported as a requirement, before the server is looked at; a server
        // that did not start although the tools are there is a plain failure with its own message.
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ASSERT_NE(server_, nullptr) << startError_;
        ORVIK_REQUIRE_JUDGE(made_, "ffmpeg");
        folder_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The client's callbacks are posted to the main thread, so a test that waits for a
        // download has to keep turning the main loop, as qWaitFor does.
        client_ = std::make_unique<platform::net::HttpsClient>(platform::net::HttpsClient::Options{
            .caFile = server_->caFile(),
            .poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); },
            .userAgent = "Orvik"});
        project_ = testing::quietProject();
    }
    void TearDown() override {
        // The current drag outlives the fixture, and viaDrop leaves an item in it.
        AudioLibraryDrag::current().reset();
        project_.reset();
        client_.reset();
    }

    // A fresh library folder and cache for one caller.
    AudioLibraryCache& freshCache(const std::string& name) {
        // A folder for each name keeps a file fetched by one caller from answering another. The
        // returned reference holds until the next call, which replaces the cache.
        cache_ = std::make_unique<AudioLibraryCache>(AudioLibraryCache::Options{folder_ / name, client_.get(), {}});
        return *cache_;
    }
    // The served tone, listed with a digest that is not its own.
    AudioLibraryItem damaged(const std::string& id) const {
        AudioLibraryItem i;
        i.id = id;
        i.title = "Tone " + id;
        i.kind = AudioLibraryItem::Kind::sfx;
        i.duration = 2;
        i.url = server_->url("/file/tone.m4a");
        // Sixty-four hexadecimal digits have the form of a SHA-256, so the refusal comes from the
        // comparison and not from a malformed digest.
        i.sha256 = std::string(64, 'a');
        i.license = {"OWNED", "Orvik", std::nullopt, "Orvik"};
        return i;
    }

public:
    // The four callers, each on a cache of its own.
    DigestCallerOutcome viaDrop(const AudioLibraryItem& item) {
        // Drops the item on the middle of a single empty audio lane. The callers are public
        // because a test class derived from the fixture may not take a pointer to a protected
        // member through the fixture's name.
        TimelineState s;
        s.audioTracks = {EditLane{}};
        project_->setState(s);
        AudioLibraryDropDelegate d;
        d.project = project_.get();
        d.pps = 40;
        d.rows = TimelineRowSpec::rows(project_->state(), project_->rowHeights());
        d.cache = &freshCache("drop");
        // The delegate keeps no seam of its own here: it reads and writes this local through the
        // two closures.
        std::optional<TimelineSeam> open;
        d.openSeam = [&open] { return open; };
        d.setOpenSeam = [&open](std::optional<TimelineSeam> seam, bool) { open = seam; };
        d.setPreview = [](std::optional<AudioLibraryDropPlan>) {};
        double y = 0;
        // The drop point needs the laid-out row, since its height depends on the rows above it.
        for (const TimelineRowLayout& l : TimelineRowLayout::resolve(d.rows))
            if (l.spec.slot == TrackSlot::audio(0)) y = l.midY;
        // performDrop is given only a point, so the dragged item has to be in the shared drag
        // before the call.
        AudioLibraryDrag::current() = item;
        // The drop is accepted although the file will be refused: the download ends later, and its
        // refusal arrives as the project's notice.
        EXPECT_TRUE(d.performDrop(QPointF(80, y)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return project_->notice().has_value(); }, 30000));
        return {project_->notice().value_or(""), digestPlaced(*project_, item.id)};
    }
    DigestCallerOutcome viaPanel(const AudioLibraryItem& item) {
        // This fetch drops its callback, so both lists stay without an answer and the panel can
        // only work from the item handed to add().
        ManifestFetch never = [](const std::string&, std::chrono::seconds,
                                                    std::function<void(ManifestFetchResult)>) {};
        AudioLibraryStore music(AudioLibrarySource::music("https://dl.example.com"), folder_ / "panel-lists", never);
        AudioLibraryStore effects(AudioLibrarySource::soundEffects("https://dl.example.com"), folder_ / "panel-lists", never);
        AudioLibraryPanel::Options options;
        options.music = &music;
        options.effects = &effects;
        options.cache = &freshCache("panel");
        options.isChinese = [] { return false; };
        AudioLibraryPanel panel(*project_, project_->clock(), std::move(options));
        panel.add(item);
        EXPECT_TRUE(QTest::qWaitFor([&] { return project_->notice().has_value(); }, 30000));
        return {project_->notice().value_or(""), digestPlaced(*project_, item.id)};
    }
    // The tool is given only the item's id, so the wrong digest must come through the manifest and
    // the store. Nothing is put on the timeline here; placed means that the tool handed back a
    // file.
    DigestCallerOutcome viaAddClips(const AudioLibraryItem& item) {
        // The stores list the item as a manifest states it, digest and all.
        nlohmann::json entry = {{"id", item.id},     {"title", item.title}, {"duration", item.duration},
                                {"url", item.url},   {"sha256", *item.sha256},
                                {"license", {{"code", "OWNED"}, {"by", "Orvik"}}}};
        const std::string body =
            nlohmann::json{{"manifest_version", 1}, {"kind", "sfx"}, {"items", nlohmann::json::array({entry})}}.dump();
        ManifestFetch answer = [body](const std::string& url, std::chrono::seconds,
                                                         std::function<void(ManifestFetchResult)> done) {
            // Only the sound effects list holds the entry; the music list is answered too, but
            // empty.
            const bool effects = url.find("SoundEffects") != std::string::npos;
            // Posted and not called at once, so the answer comes after the fetch has returned, as
            // one from the network would.
            MainThread::post([done, effects, body] {
                done({effects ? body : R"({"manifest_version":1,"items":[]})", std::nullopt, 200});
            });
        };
        AudioLibraryStore music(AudioLibrarySource::music("https://dl.example.com"), folder_ / "ai-lists", answer);
        AudioLibraryStore effects(AudioLibrarySource::soundEffects("https://dl.example.com"), folder_ / "ai-lists", answer);
        AudioLibraryCache& cache = freshCache("add_clips");
        // The library is shared by the process and is about to point at stores local to this
        // method, so the old one is kept and put back before any return.
        const AIAudioLibraryTools::Library saved = AIAudioLibraryTools::library();
        AIAudioLibraryTools::library() =
            AIAudioLibraryTools::Library::of(&music, &effects, [&cache]() -> AudioLibraryCache& { return cache; });
        std::optional<std::variant<AIAudioLibraryTools::LibraryFile, AIToolError>> got;
        AIAudioLibraryTools::audioLibraryFile(item.id, std::nullopt, [&](auto answer) { got = std::move(answer); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 30000));
        AIAudioLibraryTools::library() = saved;
        // Without this, a wait that ran out would read an empty optional. The text lacks the
        // expected wording, so the test fails on it.
        if (!got) return {"no answer", false};
        if (const auto* error = std::get_if<AIToolError>(&*got)) return {error->message(), false};
        return {"", true};
    }
    // The fetch blocks the thread that calls it while the cache works on the main thread, so it
    // gets a worker and the main loop turns meanwhile.
    DigestCallerOutcome viaRelink(const AudioLibraryItem& item) {
        auto closing = std::make_shared<std::atomic<bool>>(false);
        const auto fetch = AudioLibraryWiring::itemFetch(freshCache("relink"), closing, std::chrono::seconds(60));
        std::atomic<bool> cancelled{false}, finished{false};
        DigestCallerOutcome outcome;
        std::thread worker([&] {
            try {
                fetch(item, cancelled);
                outcome.placed = true;
            } catch (const std::exception& e) {
                outcome.refusal = e.what();
            }
            // Set last, on both paths, so the main thread stops waiting only when the outcome is
            // complete.
            finished = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 30000));
        // The join also makes the worker's plain writes to outcome visible here.
        worker.join();
        return outcome;
    }

protected:
    static inline fs::path root_;
    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline std::string startError_;
    static inline bool made_ = false;
    fs::path folder_;
    std::unique_ptr<platform::net::HttpsClient> client_;
    std::unique_ptr<AudioLibraryCache> cache_;
    std::unique_ptr<VideoEditProject> project_;
};

// One body runs all four callers. Each must give the checksum refusal, place nothing and leave its
// library folder without a file.
TEST_F(AudioLibraryDigestTest, EveryCallerRefusesAFileWhoseDigestIsNotTheListedOne) {
    struct Caller {
        const char* name;
        DigestCallerOutcome (AudioLibraryDigestTest::*run)(const AudioLibraryItem&);
    };
    for (const Caller& c : {Caller{"drop", &AudioLibraryDigestTest::viaDrop}, Caller{"panel add", &AudioLibraryDigestTest::viaPanel},
                            Caller{"add_clips", &AudioLibraryDigestTest::viaAddClips},
                            Caller{"relink", &AudioLibraryDigestTest::viaRelink}}) {
        // The waits end at the first notice, so a project that still showed the last caller's
        // refusal would end the next wait at once.
        project_ = testing::quietProject();
        const std::string id = std::string("tampered-") + c.name;
        const DigestCallerOutcome got = (this->*c.run)(damaged(id));
        EXPECT_NE(got.refusal.find("is damaged (its checksum differs)"), std::string::npos) << c.name << ": " << got.refusal;
        EXPECT_FALSE(got.placed) << c.name;
        EXPECT_FALSE(digestPlaced(*project_, id)) << c.name;
        // The caller's cache is still alive here on purpose, so that its index and folder can be
        // looked at after the refusal.
        ASSERT_TRUE(cache_) << c.name;
        EXPECT_FALSE(cache_->localFile(id)) << c.name << ": the refused file stays out of the library";
        EXPECT_FALSE(cache_->cachedIDs().contains(id)) << c.name;
        std::error_code ec;
        // Any entry at all is a failure, including a partial download under another name. A folder
        // that was not created sets ec, and the loop does not run.
        for (fs::directory_iterator it(cache_->folder(), ec), end; !ec && it != end; it.increment(ec))
            ADD_FAILURE() << c.name << " left " << it->path().filename();
        // The cache holds a bare pointer to the client, so it goes before TearDown drops the
        // client.
        cache_.reset();
    }
}

}  // namespace
}  // namespace tavlen
