// The audition playing for real on the silent output: a cached file from start to end, and an
// item streamed from a local HTTPS server, with its waits and its failures.
#include "AudioLibraryAuditionTestSupport.h"

#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace auditiontest;
using tavlen::AudioLibraryAudition;
// Expected first entry of a host's recorded gains; the tests compare the whole list with this
// value followed by 1, so a second duck or a missed restore fails.
constexpr float kDuck = AudioLibraryAudition::kDuckGain;

// What the rows would see: every value the published properties took, in order.
struct Watch {
    std::vector<double> progress;
    std::vector<bool> buffering;
    // An empty optional is the state with nothing playing, so one finished item leaves its id and
    // then std::nullopt.
    std::vector<std::optional<std::string>> playing;
    std::vector<QString> failures;

    // Connect before calling play(), or the first values are missed. The handlers read the
    // property when its signal fires, and they capture this, so a Watch has to stay where it was
    // built.
    explicit Watch(AudioLibraryAudition& a) {
        QObject::connect(&a, &AudioLibraryAudition::progressChanged, [this, &a] { progress.push_back(a.progress()); });
        QObject::connect(&a, &AudioLibraryAudition::isBufferingChanged, [this, &a] { buffering.push_back(a.isBuffering()); });
        QObject::connect(&a, &AudioLibraryAudition::playingIDChanged, [this, &a] { playing.push_back(a.playingID()); });
        QObject::connect(&a, &AudioLibraryAudition::failed, [this](const QString& why) { failures.push_back(why); });
    }
};

// The network tests' server script speaking plain HTTP on a port of its own: where a redirect
// away from https would lead.
class PlainServer {
public:
    // Starts the script with the pipe as its output and takes the port from the first line it
    // prints. Gives nullptr when the pipe or the child cannot be made, or when no positive port
    // arrives.
    static std::unique_ptr<PlainServer> start(const fs::path& root) {
        // Close-on-exec keeps both pipe ends from leaking into other programs this process starts;
        // a stray copy of the write end would hold back the end of file the read below relies on.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
        auto server = std::make_unique<PlainServer>();
        const fs::path script = fs::path(ORVIK_SOURCE_DIR) / "platform/net/tests/https_test_server.py";
        const int rc = platform::spawnChild("/usr/bin/env", {"python3", script.string(), "--plain", "--root", root.string()},
                                            std::nullopt, fds[1], STDERR_FILENO, server->pid_);
        ::close(fds[1]);
        // The parent's copy of the write end is closed by now, so a child that exits without
        // printing makes read return 0 and ends the loop instead of using up the wait.
        std::string line;
        char c = 0;
        // Reads one byte at a time up to the newline or 16 characters. The 30 seconds are allowed
        // for each byte, not for the whole line.
        while (rc == 0 && line.size() < 16) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 30'000) <= 0 || ::read(fds[0], &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        ::close(fds[0]);
        // A line "41873" gives port 41873. After a timeout, an early exit or a failed spawn the
        // line is empty, atoi gives 0, and the next line turns that into nullptr.
        server->port_ = std::atoi(line.c_str());
        // On the nullptr path the local unique_ptr still owns the object, so its destructor ends a
        // child that did start but gave no port.
        return server->port_ > 0 ? std::move(server) : nullptr;
    }
    ~PlainServer() {
        // The guard matters: kill with -1 would signal every process this user may signal, and
        // with 0 the whole process group of the tests.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Reaps the child so that no zombie stays behind. A wait interrupted by a signal is
        // repeated; another error ends the loop.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// The two servers and the tones are made once and shared by the suite, while each test gets a
// cache of its own. Request counts therefore carry over from test to test.
class AudioLibraryAuditionPlaybackTest : public ::testing::Test {
protected:
    // Nothing is asserted here: a step that does not work leaves a null pointer or made_ false,
    // and SetUp reports it for each test.
    static void SetUpTestSuite() {
        mediatest::app();
        root_ = scratchFolder("playback");
        if (!orviktest::toolOnPath("ffmpeg") || !nettest::HttpsTestServer::toolsAvailable()) return;
        // Held as a raw pointer and deleted in TearDownTestSuite, so the server ends with the
        // suite and not during static destruction.
        server_ = nettest::HttpsTestServer::start(root_ / "server", &startError_).release();
        if (!server_) return;
        plain_ = PlainServer::start(server_->files()).release();
        // One tone lies in the folder the servers serve, the other outside it, to be copied into a
        // cache.
        made_ = makeTone(server_->files() / "tone.m4a", 1.5) && makeTone(root_ / "cached.m4a", 1.5);
        // A certificate of another server: trusting only it, the test server's is refused.
        made_ = made_ && mediatest::runTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                             (root_ / "other-key.pem").string(), "-out", (root_ / "other.pem").string(),
                                             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                             "subjectAltName=IP:127.0.0.1"}).exitCode == 0;
    }
    // The plain server goes first because it serves the other one's folder. Deleting a null
    // pointer does nothing, so this also works after a setup that returned early.
    static void TearDownTestSuite() {
        delete plain_;
        plain_ = nullptr;
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(root_.parent_path(), ec);
    }
    void SetUp() override {
        // The tool checks come before the asserts: without the tools the suite setup returned
        // early, and the null server_ would read as a server that failed to start.
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ASSERT_NE(server_, nullptr) << startError_;
        ASSERT_NE(plain_, nullptr);
        ASSERT_TRUE(made_);
        // The test's name is part of the folder, so an item cached by one test is not found by
        // another.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cache_ = cacheOn(root_ / name / "AudioLibrary");
    }
    // The options carry a plain pointer to the cache. The fixture owns it and outlives the
    // auditions, which are locals of the test bodies.
    AudioLibraryAudition::Options streaming(std::optional<fs::path> caFile) {
        AudioLibraryAudition::Options o = silentOptions(cache_.get());
        o.caFile = std::move(caFile);
        return o;
    }

    static inline fs::path root_;
    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline PlainServer* plain_ = nullptr;
    static inline std::string startError_;
    static inline bool made_ = false;
    std::unique_ptr<tavlen::AudioLibraryCache> cache_;
};

TEST_F(AudioLibraryAuditionPlaybackTest, ACachedFilePlaysToItsEndInTicksAndGivesTheLevelBack) {
    const tavlen::AudioLibraryItem rain = item("rain", "https://127.0.0.1:9/rain.m4a", 1.5);
    fs::copy_file(root_ / "cached.m4a", cache_->fileURL("rain"));
    tavlen::AudioLibraryCache::remember(tavlen::AudioLibraryCacheItem::of(rain), cache_->fileURL("rain"));
    AudioLibraryAudition audition(silentOptions(cache_.get()));
    Watch watch(audition);
    auto host = std::make_shared<RecordingHost>();
    // No server is asked: the address is one where nothing answers.
    audition.play(rain, host.get());
    ASSERT_TRUE(pumpUntil([&] { return !audition.playingID(); }));

    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(watch.failures.empty()) << watch.failures.front().toStdString();
    EXPECT_EQ(watch.playing, (std::vector<std::optional<std::string>>{"rain", std::nullopt}));
    // At least two playing values and the final reset; this also keeps the end() - 1 below valid.
    ASSERT_GE(watch.progress.size(), 3u);
    EXPECT_EQ(watch.progress.back(), 0.0);  // idle again
    // The last value is the reset to 0 and would break the rising order, so it is left out.
    const std::vector<double> rising(watch.progress.begin(), watch.progress.end() - 1);
    EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end()));
    EXPECT_NEAR(rising.back(), 1.0, 0.02);
    // A value every 0.2 s (and one at the end) at most: 1.5 s give no more than 8 and the last.
    EXPECT_LE(rising.size(), 9u);
    // Even a cached file starts out as buffering, until its playback begins.
    EXPECT_EQ(watch.buffering.front(), true);
    EXPECT_EQ(watch.buffering.back(), false);
    EXPECT_EQ(host->gains, (std::vector<float>{kDuck, 1}));
}

// The list says 0.4 s; the file holds 12 s. The audition plays the file to its end (it was cut
// at 1.25 × the listed length + 10 s).
TEST_F(AudioLibraryAuditionPlaybackTest, AFileLongerThanItsListedLengthPlaysToItsOwnEnd) {
    // With the listed 0.4 s the old cut would fall at 1.25 × 0.4 + 10 = 10.5 s, inside the 12 s
    // tone.
    const tavlen::AudioLibraryItem longer = item("longer", "https://127.0.0.1:9/longer.m4a", 0.4);
    ASSERT_TRUE(makeTone(cache_->fileURL("longer"), 12.0));
    tavlen::AudioLibraryCache::remember(tavlen::AudioLibraryCacheItem::of(longer), cache_->fileURL("longer"));
    AudioLibraryAudition audition(silentOptions(cache_.get()));
    Watch watch(audition);
    const auto began = std::chrono::steady_clock::now();
    // A null host is allowed: the item plays with no level to lower.
    audition.play(longer, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !audition.playingID(); }));
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    EXPECT_TRUE(watch.failures.empty());
    // 11.5 s lies above the 10.5 s cut and leaves half a second of slack below the file's 12 s.
    EXPECT_GE(played, 11.5);
}

TEST_F(AudioLibraryAuditionPlaybackTest, AnUncachedItemStreamsWaitingFirstThenPlaying) {
    AudioLibraryAudition audition(streaming(server_->caFile()));
    Watch watch(audition);
    auto host = std::make_shared<RecordingHost>();
    // Other tests ask the shared server for the same path, so only a rise above this count shows a
    // request from here.
    const int before = server_->requestCount("/file/tone.m4a");
    audition.play(item("tone", server_->url("/file/tone.m4a"), 1.5), host.get());
    // Checked before events are pumped: play() itself sets the waiting state.
    EXPECT_TRUE(audition.isBuffering());
    // Both conditions are needed, since buffering is also false once an item has failed or ended.
    ASSERT_TRUE(pumpUntil([&] { return audition.playingID() && !audition.isBuffering(); }));
    ASSERT_TRUE(pumpUntil([&] { return audition.progress() > 0.2; }));
    audition.stop(host.get());

    EXPECT_TRUE(watch.failures.empty());
    EXPECT_GT(server_->requestCount("/file/tone.m4a"), before);
    EXPECT_EQ(watch.buffering.front(), true);
    EXPECT_EQ(watch.buffering.at(1), false);
    EXPECT_EQ(host->gains, (std::vector<float>{kDuck, 1}));
    EXPECT_FALSE(cache_->localFile("tone"));  // streaming stores nothing
}

TEST_F(AudioLibraryAuditionPlaybackTest, ADelayedAnswerShowsBufferingUntilTheDataComes) {
    AudioLibraryAudition audition(streaming(server_->caFile()));
    auto host = std::make_shared<RecordingHost>();
    audition.play(item("slow", server_->url("/file/tone.m4a?delay_ms=1500"), 1.5), host.get());
    // Half a second into the wait: still the item, still waiting, nothing played.
    pumpUntil([] { return false; }, std::chrono::seconds(0));
    QElapsedTimer clock;
    clock.start();
    // Pumps events for half a second, well inside the server's delay of 1.5 s.
    pumpUntil([&] { return clock.elapsed() > 500; });
    EXPECT_EQ(audition.playingID(), "slow");
    EXPECT_TRUE(audition.isBuffering());
    EXPECT_EQ(audition.progress(), 0.0);
    ASSERT_TRUE(pumpUntil([&] { return !audition.isBuffering(); }));
    EXPECT_EQ(audition.playingID(), "slow");
    ASSERT_TRUE(pumpUntil([&] { return !audition.playingID(); }));
    EXPECT_TRUE(audition.failureReason().isEmpty());
    EXPECT_EQ(host->gains, (std::vector<float>{kDuck, 1}));
}

TEST_F(AudioLibraryAuditionPlaybackTest, DataThatStopsMidwayShowsBufferingAgainAndPlaysOn) {
    AudioLibraryAudition audition(streaming(server_->caFile()));
    Watch watch(audition);
    auto host = std::make_shared<RecordingHost>();
    // Half the file, a pause longer than that half plays, then the rest.
    audition.play(item("gap", server_->url("/pause/tone.m4a?delay_ms=2000"), 1.5), host.get());
    ASSERT_TRUE(pumpUntil([&] { return !audition.playingID(); }));
    EXPECT_TRUE(watch.failures.empty());
    // Half of the tone lasts about 0.75 s and the pause 2 s, so the sound runs dry and the second
    // wait appears.
    EXPECT_EQ(watch.buffering, (std::vector<bool>{true, false, true, false}));
    ASSERT_GE(watch.progress.size(), 2u);
    // The value before the last, as the last is the reset to 0.
    EXPECT_NEAR(watch.progress.at(watch.progress.size() - 2), 1.0, 0.02);
    EXPECT_EQ(host->gains, (std::vector<float>{kDuck, 1}));
}

TEST_F(AudioLibraryAuditionPlaybackTest, ARedirectThatStaysOnHttpsPlays) {
    AudioLibraryAudition audition(streaming(server_->caFile()));
    Watch watch(audition);
    audition.play(item("moved", server_->url("/redirect/tone.m4a"), 1.5), nullptr);
    // A failure ends the wait too, so its reason is printed by the next check rather than lost in
    // a timeout.
    ASSERT_TRUE(pumpUntil([&] { return audition.progress() > 0.2 || !watch.failures.empty(); }));
    EXPECT_TRUE(watch.failures.empty()) << watch.failures.front().toStdString();
    audition.stop(nullptr);
}

TEST_F(AudioLibraryAuditionPlaybackTest, ASourceThatFailsStopsGivesTheLevelBackAndSaysWhy) {
    struct FailCase {
        const char* name;
        std::string url;
        bool trustTheServer;
        const char* reasonHas;
    };
    // Each row pairs a source with a piece of text its reason has to contain, so failing for a
    // different cause does not pass.
    const std::vector<FailCase> cases = {
        {"a missing file", server_->url("/file/missing.m4a"), true, "404"},
        {"a plain http address", "http://127.0.0.1:" + std::to_string(server_->port()) + "/file/tone.m4a", true, "https://"},
        {"a certificate not trusted", server_->url("/file/tone.m4a"), false, "certificate"},
        {"no audio in the answer", server_->url("/status/200"), true, "Invalid data"},
        {"a redirect to plain http", server_->url("/redirect-plain/" + std::to_string(plain_->port()) + "/tone.m4a"), true,
         "redirected away from https://"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Trusting only other.pem makes the server's own certificate unknown, while the address
        // stays a working one.
        AudioLibraryAudition audition(streaming(c.trustTheServer ? server_->caFile() : root_ / "other.pem"));
        Watch watch(audition);
        auto host = std::make_shared<RecordingHost>();
        audition.play(item("bad", c.url, 1.5), host.get());
        ASSERT_TRUE(pumpUntil([&] { return !watch.failures.empty(); }));
        EXPECT_FALSE(audition.playingID());
        EXPECT_FALSE(audition.isBuffering());
        EXPECT_EQ(audition.progress(), 0.0);
        // The level is lowered at the start and restored although nothing was heard.
        EXPECT_EQ(host->gains, (std::vector<float>{kDuck, 1}));
        ASSERT_EQ(watch.failures.size(), 1u);
        const std::string reason = watch.failures.front().toStdString();
        EXPECT_NE(reason.find("Tone bad"), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
        // The reason stays readable as a property after the signal, with the same text.
        EXPECT_EQ(audition.failureReason(), watch.failures.front());
    }
}

TEST_F(AudioLibraryAuditionPlaybackTest, StoppingDuringAWaitEndsTheTransferAtOnce) {
    AudioLibraryAudition audition(streaming(server_->caFile()));
    auto host = std::make_shared<RecordingHost>();
    audition.play(item("slow", server_->url("/file/tone.m4a?delay_ms=20000"), 1.5), host.get());
    pumpUntil([&] { return server_->requestCount("/file/tone.m4a") > 0; }, std::chrono::seconds(10));
    QElapsedTimer clock;
    clock.start();
    audition.stop(host.get());
    EXPECT_LT(clock.elapsed(), 10'000);  // far below the 20 s the server would wait
    EXPECT_FALSE(audition.playingID());
    // A stop asked for by the caller is not a failure, so no reason is left.
    EXPECT_TRUE(audition.failureReason().isEmpty());
}

}  // namespace
