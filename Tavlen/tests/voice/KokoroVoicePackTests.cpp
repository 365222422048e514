/*
 * Drives a KokoroVoicePack through install, cancel, delete and refusal against real folders and a
 * local HTTPS server. The outcome is judged by what lies on disk, which paths the server was asked
 * for and which states the pack announced. One server and its set of good and spoiled packs are
 * made once for the suite, while a test gets its own voices folder and client. An install reports
 * through a callback posted to the main thread, so a test has to pump the event loop until it
 * arrives. Request counts belong to the shared server, so exact counts need paths that other tests
 * leave alone.
 */
#include "Tavlen/voice/pack/KokoroVoicePack.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoiceFolder.h"
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using tavlen::KokoroVoicePack;
using tavlen::KokoroVoicePackSource;
using State = KokoroVoicePack::State;

// The order matters. The tests take index 0 and 1 as the files that arrive before any trouble,
// index 2 as c.bin, which is held, damaged or too long, and the rest as the files after it.
const std::vector<voicetest::PackFile> kFiles = voicetest::fiveFiles();

// Denominator of the expected progress fractions. The sizes are summed as 64-bit integers and
// become double only at the division, so an expected fraction can be compared with the pack's for
// exact equality.
std::int64_t totalBytes() {
    std::int64_t total = 0;
    for (const auto& f : kFiles) total += static_cast<std::int64_t>(f.size);
    return total;
}

// The wording itself is under test: it is compared with describe() and with the text inside
// State::failed, so changing one character of the pack's message fails those tests.
std::string damagedMessage(const std::string& path) {
    return "A downloaded voice file was damaged (" + path + "). Try the download again.";
}

// The pack's staging folder, model folder and its neighbours as a test reads them.
struct Disk {
    fs::path model;
    // Asks the voice folder code for the place instead of repeating its rule, so the checks follow
    // if the staging folder moves.
    fs::path staging() const { return tavlen::KokoroVoiceFolder::stagingDirectory(model); }
    bool inStaging(const std::string& path) const { return fs::exists(staging() / path); }
    // Nothing but the model and staging folders beside them: no incoming file is left over.
    bool noLeftovers() const {
        // With an error code, a parent that cannot be opened gives the end iterator: the loop body
        // does not run and the answer is true.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(model.parent_path(), ec)) {
            const std::string name = entry.path().filename().string();
            // Only names are compared, and neither folder has to exist. Any third entry in the
            // parent makes the answer false, so a test that calls this must keep its own source
            // folders elsewhere.
            if (name != model.filename().string() && name != staging().filename().string()) return false;
        }
        return true;
    }
};

// Shares one server among the tests and gives each a fresh folder, client and pack. A test may
// call makePack() before serveFrom(), because the address is looked up when an install asks for
// its source.
class KokoroVoicePackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        voicetest::app();
        root_ = voicetest::makeTemporaryFolder("orvik-voice-pack");
        // Returning here leaves server_ null; SetUp() has to look at that before a test body may
        // use the server.
        if (root_.empty() || !nettest::HttpsTestServer::toolsAvailable() || !orviktest::toolOnPath("sha256sum")) return;
        // release() hands the server to a raw static pointer, so it lives until
        // TearDownTestSuite() deletes it.
        server_ = nettest::HttpsTestServer::start(root_ / "server", &startError_).release();
        if (!server_) return;
        voicetest::writePack(server_->files() / "good", kFiles);
        // The 2 is an index into kFiles: the two files before it arrive whole, and the failure has
        // to name c.bin.
        voicetest::writePack(server_->files() / "damaged", kFiles, 2);
        voicetest::writePack(server_->files() / "upper", kFiles, std::nullopt, true);
        // Same files as in good, under a path of their own, so that the test of two joined
        // installs can expect exactly one request for each file.
        voicetest::writePack(server_->files() / "join", kFiles);
        voicetest::writePack(server_->files() / "gap", kFiles);
        // Removed after the manifest was written: the list still names the file, and the server
        // answers 404 for it.
        fs::remove(server_->files() / "gap/voices/af_heart.json");
        voicetest::writePack(server_->files() / "long", kFiles);
        // The manifest already holds the old size, so the 4096 added bytes make the body longer
        // than listed.
        fs::resize_file(server_->files() / "long/c.bin", kFiles[2].size + 4096);  // longer than listed
        fs::create_directories(server_->files() / "emptylist");
        platform::AtomicFile::write(server_->files() / "emptylist/manifest.json", R"({"name": "x", "version": 1, "files": []})");
        voicetest::writePack(server_->files() / "restage", kFiles);
        // Missing files shorter than the server's error page: an empty one and one of 3 bytes.
        for (const char* gap : {"gapempty", "gaptiny"}) {
            // gap is a plain char pointer; wrapping the literal in std::string makes this compare
            // the text and not the two pointers.
            const std::string name = gap == std::string("gapempty") ? "empty.bin" : "tiny.bin";
            // The manifest lists 0 or 3 bytes for a file that is then deleted. The test expects
            // HTTP 404 in the message, so the status has to win over the finding that the body has
            // the wrong length.
            voicetest::writePack(server_->files() / gap, {{"a.bin", 10}, {name, name == "empty.bin" ? 0u : 3u}});
            fs::remove(server_->files() / gap / name);
        }
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from. Deleting a null pointer does nothing,
        // so this also works when the server never started.
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void SetUp() override {
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ORVIK_REQUIRE_TOOL("sha256sum");
        // A fatal failure here keeps the test body from running; TearDown() still runs and finds
        // empty members to reset.
        ASSERT_NE(server_, nullptr) << startError_;
        // The running test's name makes the folder, so files staged by one test are not found by
        // the next.
        const fs::path folder = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder / "Voices");
        // Only the parent has been created. The model folder itself has to be absent, since a pack
        // made now is expected to begin as notInstalled.
        disk_.model = folder / "Voices" / "Kokoro-82M-CoreML";
        // The pack's options name no folder, so the model path reaches it through this object. It
        // must be in place before a pack is made, because a new pack already takes its state from
        // the disk.
        voicesDir_.emplace(disk_.model.string());
        client_ = std::make_unique<platform::net::HttpsClient>(platform::net::HttpsClient::Options{
            .caFile = server_->caFile(),
            .poster = [](std::function<void()> fn) { tavlen::MainThread::post(std::move(fn)); },
            .userAgent = "Orvik"});
    }
    void TearDown() override {
        // The pack goes first because its makeSource lambda uses *client_. The members are
        // declared in the opposite order, so plain destruction would keep the same sequence.
        pack_.reset();
        client_.reset();
        voicesDir_.reset();
    }

    // A pack that downloads from the server below `base` ("/tree/good/"), read at each install.
    KokoroVoicePack& makePack() {
        // Assigning to pack_ destroys the previous pack, which lets a test call this once for
        // every row of a table.
        pack_ = std::make_unique<KokoroVoicePack>(KokoroVoicePack::Options{
            .makeSource = [this] { return KokoroVoicePackSource::remote(address_, *client_); }, .poster = {}});
        // The list grows over all installs of a test; one that studies a single install has to
        // clear states_ first.
        QObject::connect(pack_.get(), &KokoroVoicePack::stateChanged, [this] { states_.push_back(pack_->state()); });
        return *pack_;
    }
    void serveFrom(const std::string& base) { address_ = server_->url(base); }

    std::exception_ptr installAndWait() {
        // Two layers: an empty optional means the callback has not come yet, a null pointer inside
        // it means success, and an exception inside it means failure or cancellation.
        std::optional<std::exception_ptr> result;
        pack_->install([&](std::exception_ptr e) { result = e; });
        EXPECT_TRUE(tavlen::testing::pumpUntil([&] { return result.has_value(); }, 60));
        // A timeout also returns null here, as success does, but by then the expectation above has
        // marked the test as failed.
        return result.value_or(nullptr);
    }
    int count(const std::string& path) const { return server_->requestCount(path); }

    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline fs::path root_;
    static inline std::string startError_;
    Disk disk_;
    std::optional<voicetest::VoicesDir> voicesDir_;
    std::unique_ptr<platform::net::HttpsClient> client_;
    std::unique_ptr<KokoroVoicePack> pack_;
    std::string address_;
    std::vector<State> states_;
};

// Every listed file in the model folder is the server's, by coreutils' digest, and the stored
// manifest is the fetched one byte for byte.
void expectInstalledCopyOf(const fs::path& model, const fs::path& served) {
    EXPECT_EQ(voicetest::readAll(model / "manifest.json"), voicetest::readAll(served / "manifest.json"));
    for (const auto& f : kFiles) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(fs::is_regular_file(model / f.path)) << f.path;
        EXPECT_EQ(voicetest::sha256sum(model / f.path), voicetest::sha256sum(served / f.path)) << f.path;
    }
}

TEST_F(KokoroVoicePackTest, AStopInTheThirdFileKeepsTheFirstTwoAndTheNextInstallFetchesOnlyTheRest) {
    KokoroVoicePack& pack = makePack();
    EXPECT_EQ(pack.state(), State::notInstalled());

    // The third file sends half of itself and then holds: stop the install there.
    serveFrom("/hold/c.bin/good/");
    // Progress exactly when the first two files are complete: their bytes divided by the bytes of
    // all five.
    const double firstTwo = static_cast<double>(kFiles[0].size + kFiles[1].size) / static_cast<double>(totalBytes());
    std::optional<std::exception_ptr> stopped;
    pack.install([&](std::exception_ptr e) { stopped = e; });
    // At firstTwo the second file has only just ended, so the extra 0.01 proves that bytes of the
    // third have arrived. Half of c.bin must therefore be more than one percent of the total, or
    // this wait runs out.
    ASSERT_TRUE(tavlen::testing::pumpUntil(
        [&] { return pack.state().kind == State::Kind::downloading && pack.state().fraction > firstTwo + 0.01; }, 60));
    pack.cancel();
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return stopped.has_value(); }, 30));
    // A cancellation reaches the callback as an exception, yet the state goes back to notInstalled
    // and not to failed.
    EXPECT_TRUE(KokoroVoicePack::isCancellation(*stopped));
    EXPECT_EQ(pack.state(), State::notInstalled());
    EXPECT_TRUE(disk_.inStaging(kFiles[0].path));
    EXPECT_TRUE(disk_.inStaging(kFiles[1].path));
    EXPECT_FALSE(disk_.inStaging(kFiles[2].path));
    EXPECT_FALSE(fs::exists(disk_.model));
    EXPECT_TRUE(disk_.noLeftovers());
    EXPECT_EQ(count("/hold/c.bin/good/c.bin"), 1);
    // The files are fetched one after another: nothing later in the list was requested while c.bin
    // was held.
    EXPECT_EQ(count("/hold/c.bin/good/voices/af_heart.json"), 0);

    // Again, with nothing held: files one and two are hashed and kept, three to five fetched.
    serveFrom("/tree/good/");
    // Drops the states of the stopped attempt, so that front() below is the first state of the
    // second install.
    states_.clear();
    EXPECT_EQ(installAndWait(), nullptr);
    EXPECT_EQ(pack.state(), State::installed());
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.front(), State::downloading(0));
    const double first = static_cast<double>(kFiles[0].size) / static_cast<double>(totalBytes());
    // Searches for an exactly equal state, which works because the expected value comes from the
    // same sizes by the same division.
    const auto at = [&](double fraction) { return std::find(states_.begin(), states_.end(), State::downloading(fraction)); };
    EXPECT_NE(at(first), states_.end());
    EXPECT_NE(at(firstTwo), states_.end());
    // The iterators point into one vector, so this compares the order of the two states. Kept
    // files therefore move the progress one at a time, as fetched ones do.
    EXPECT_LT(at(first), at(firstTwo));
    for (std::size_t i = 1; i < states_.size(); ++i) {
        if (states_[i].kind == State::Kind::downloading) {
            EXPECT_GE(states_[i].fraction, states_[i - 1].fraction);
        }
    }
    EXPECT_EQ(count("/tree/good/manifest.json"), 1);
    // The stopped attempt used the path with hold in it, so its requests do not count here; 0
    // means the staged copies were accepted without asking the server.
    EXPECT_EQ(count("/tree/good/" + kFiles[0].path), 0);
    EXPECT_EQ(count("/tree/good/" + kFiles[1].path), 0);
    for (std::size_t i = 2; i < kFiles.size(); ++i) EXPECT_EQ(count("/tree/good/" + kFiles[i].path), 1) << kFiles[i].path;
    expectInstalledCopyOf(disk_.model, server_->files() / "good");
    EXPECT_FALSE(fs::exists(disk_.staging()));
    EXPECT_TRUE(disk_.noLeftovers());

    // Installed: another install touches neither disk nor network.
    EXPECT_EQ(installAndWait(), nullptr);
    EXPECT_EQ(count("/tree/good/manifest.json"), 1);
    // Without a makeSource this pack has nothing to download from, so its state can come only from
    // the folder.
    KokoroVoicePack again({.makeSource = {}, .poster = {}});
    EXPECT_EQ(again.state(), State::installed());  // a new pack finds it on disk
}

TEST_F(KokoroVoicePackTest, TwoInstallsAtOnceShareOneFetchOfEachFile) {
    KokoroVoicePack& pack = makePack();
    serveFrom("/tree/join/");
    std::optional<std::exception_ptr> first, second;
    pack.install([&](std::exception_ptr e) { first = e; });
    pack.install([&](std::exception_ptr e) { second = e; });
    // install() changes the state before it returns; no event loop has run yet.
    EXPECT_EQ(pack.state(), State::downloading(0));
    pack.refreshState();  // an install runs: the disk, which holds no model, is not asked
    EXPECT_EQ(pack.state(), State::downloading(0));
    // Both optionals have to be filled: the second caller gets its own callback although it
    // started no download of its own.
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return first && second; }, 60));
    EXPECT_EQ(*first, nullptr);
    EXPECT_EQ(*second, nullptr);
    EXPECT_EQ(pack.state(), State::installed());
    EXPECT_EQ(count("/tree/join/manifest.json"), 1);
    for (const auto& f : kFiles) EXPECT_EQ(count("/tree/join/" + f.path), 1) << f.path;
}

// The manifest lists its digests in upper case, so the pack's comparison must ignore the case of
// the hex digits.
TEST_F(KokoroVoicePackTest, UpperCaseDigestsMatch) {
    makePack();
    serveFrom("/tree/upper/");
    EXPECT_EQ(installAndWait(), nullptr);
    expectInstalledCopyOf(disk_.model, server_->files() / "upper");
}

// A staged file of the right length but another digest is no proof: it is fetched again.
TEST_F(KokoroVoicePackTest, AStagedFileOfTheRightLengthButAnotherDigestIsFetchedAgain) {
    fs::create_directories(disk_.staging() / "model");
    // The size matches the manifest and the bytes do not, so a check by length alone would wrongly
    // keep this file. The first file is staged with its true content and has to be kept.
    platform::AtomicFile::write(disk_.staging() / kFiles[1].path, std::string(kFiles[1].size, 'x'));
    platform::AtomicFile::write(disk_.staging() / kFiles[0].path, voicetest::readAll(server_->files() / "restage" / kFiles[0].path));
    makePack();
    serveFrom("/tree/restage/");
    EXPECT_EQ(installAndWait(), nullptr);
    EXPECT_EQ(count("/tree/restage/" + kFiles[0].path), 0);
    EXPECT_EQ(count("/tree/restage/" + kFiles[1].path), 1);
    expectInstalledCopyOf(disk_.model, server_->files() / "restage");
}

// A file whose digest is not the manifest's is removed and the install fails in the pack's
// words; the files before it stay, and an earlier model folder is left exactly as it was.
TEST_F(KokoroVoicePackTest, ADamagedFileFailsTheInstallAndNothingIsHalfInstalled) {
    // The manifest stays and lists old.bin, which is then deleted. A folder with a manifest but a
    // missing file must not pass as installed.
    voicetest::writePack(disk_.model, {{"old.bin", 100}});
    fs::remove(disk_.model / "old.bin");  // an earlier, incomplete model: not installed
    const std::string earlierManifest = voicetest::readAll(disk_.model / "manifest.json");
    KokoroVoicePack& pack = makePack();
    EXPECT_EQ(pack.state(), State::notInstalled());

    serveFrom("/tree/damaged/");
    const std::exception_ptr error = installAndWait();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(KokoroVoicePack::describe(error), damagedMessage("c.bin"));
    EXPECT_EQ(pack.state(), State::failed(damagedMessage("c.bin")));
    EXPECT_TRUE(disk_.inStaging(kFiles[0].path));
    EXPECT_TRUE(disk_.inStaging(kFiles[1].path));
    EXPECT_FALSE(disk_.inStaging("c.bin"));
    // The install ends at the first bad file, so the fourth is not fetched.
    EXPECT_FALSE(disk_.inStaging(kFiles[3].path));
    EXPECT_FALSE(disk_.inStaging("manifest.json"));
    EXPECT_EQ(voicetest::readAll(disk_.model / "manifest.json"), earlierManifest);
    // One entry, the earlier manifest: nothing of the failed install was put into the model
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk_.model), fs::directory_iterator()), 1);
    EXPECT_TRUE(disk_.noLeftovers());

    pack.refreshState();  // a failure gives way to what the disk says
    EXPECT_EQ(pack.state(), State::notInstalled());
}

// One row of refused answers; message is the full text expected from describe() and from the
// failed state alike.
struct StatusCase {
    const char* base;
    std::string message;
    bool staged;  // whether the staging folder was made (the manifest was good)
};

// Answers other than 200 (206 and 304 too), a bad manifest, a missing or overlong file.
TEST_F(KokoroVoicePackTest, RefusedAnswersLeaveNothingHalfInstalled) {
    // The first request is for the manifest, so a refused status there speaks of reaching the
    // download and leaves no staging folder. A 404 for a listed file comes later, after the
    // manifest was accepted and the folder made.
    const std::vector<StatusCase> cases = {
        {"/status/206/", "Orvik could not reach its voice download (HTTP 206). Check the internet connection and try again.", false},
        {"/status/304/", "Orvik could not reach its voice download (HTTP 304). Check the internet connection and try again.", false},
        {"/status/500/", "Orvik could not reach its voice download (HTTP 500). Check the internet connection and try again.", false},
        {"/tree/gap/", "Orvik could not download a voice file (HTTP 404).", true},
        {"/tree/gapempty/", "Orvik could not download a voice file (HTTP 404).", true},
        {"/tree/gaptiny/", "Orvik could not download a voice file (HTTP 404).", true},
        {"/tree/emptylist/", "The voice model's file list is empty.", false},
        {"/tree/long/", damagedMessage("c.bin"), true},
    };
    for (const StatusCase& c : cases) {
        KokoroVoicePack& pack = makePack();
        serveFrom(c.base);
        const std::exception_ptr error = installAndWait();
        EXPECT_EQ(KokoroVoicePack::describe(error), c.message) << c.base;
        EXPECT_EQ(pack.state(), State::failed(c.message)) << c.base;
        EXPECT_FALSE(fs::exists(disk_.model)) << c.base;
        EXPECT_EQ(fs::exists(disk_.staging()), c.staged) << c.base;
        EXPECT_TRUE(disk_.noLeftovers()) << c.base;
        std::error_code ec;
        // Clears what this row staged; otherwise the next row that expects no staging folder would
        // find this one.
        fs::remove_all(disk_.staging(), ec);
    }
}

TEST_F(KokoroVoicePackTest, AnHttpBaseIsRefusedBeforeTheNetwork) {
    KokoroVoicePack& pack = makePack();
    // Built by hand to get the plain http scheme on the port of the running server. The expected
    // message quotes the whole manifest address, base included.
    address_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/tree/good/";
    const std::exception_ptr error = installAndWait();
    const std::string message = "Orvik downloads its voices over HTTPS only, so it did not fetch \u201C" + address_ +
                                "manifest.json\u201D.";
    EXPECT_EQ(KokoroVoicePack::describe(error), message);
    EXPECT_EQ(pack.state(), State::failed(message));
    EXPECT_FALSE(fs::exists(disk_.staging()));
    EXPECT_FALSE(fs::exists(disk_.model));
}

// TAVLEN_VOICES_DIR naming a home folder: delete removes nothing of it and says why, and an
// install refuses to replace it before it asks the network for anything.
TEST_F(KokoroVoicePackTest, AFolderWithoutThePacksManifestIsNeverRemovedOrReplaced) {
    const fs::path home = disk_.model.parent_path() / "home";
    fs::create_directories(home / "Documents");
    std::ofstream(home / "Documents/letter.txt") << "Dear\n";
    std::ofstream(home / ".bashrc") << "alias l=ls\n";
    // Takes the place of the fixture's folder for this test and has to come before makePack(), so
    // that the pack sees home as its model folder.
    voicetest::VoicesDir homeAsModel(home.string());
    KokoroVoicePack& pack = makePack();
    bool deleting = false;
    QObject::connect(&pack, &KokoroVoicePack::deleting, [&] { deleting = true; });

    const std::optional<std::string> refused = pack.deletePack();
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "Orvik did not delete \u201C" + home.string() +
                            "\u201D: the folder holds other files and no manifest.json of Orvik's voice model.");
    // The deleting signal is sent even when the folder is then refused.
    EXPECT_TRUE(deleting);
    EXPECT_EQ(voicetest::readAll(home / "Documents/letter.txt"), "Dear\n");
    EXPECT_TRUE(fs::exists(home / ".bashrc"));
    // Nothing was deleted, and the state says why.
    EXPECT_EQ(pack.state(), State::failed(*refused));

    serveFrom("/tree/good/");
    // Compared with an earlier count and not with 0, because other tests fetch the same manifest
    // from the shared server.
    const int before = count("/tree/good/manifest.json");
    const std::exception_ptr error = installAndWait();
    EXPECT_EQ(KokoroVoicePack::describe(error), "Orvik did not install its voices into \u201C" + home.string() +
                                                    "\u201D: the folder holds other files and no manifest.json of Orvik's voice model.");
    EXPECT_EQ(pack.state().kind, State::Kind::failed);
    EXPECT_EQ(count("/tree/good/manifest.json"), before);
    EXPECT_EQ(voicetest::readAll(home / "Documents/letter.txt"), "Dear\n");
    // Two entries, Documents and .bashrc: neither the delete nor the install added or removed
    // anything at this level.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2);
}

TEST_F(KokoroVoicePackTest, DeleteRemovesTheModelAndTheStaging) {
    KokoroVoicePack& pack = makePack();
    serveFrom("/tree/good/");
    ASSERT_EQ(installAndWait(), nullptr);
    // The finished install has removed its staging folder, so one is made by hand to show that
    // delete clears both places.
    fs::create_directories(disk_.staging() / "voices");  // as an interrupted later attempt would leave it
    EXPECT_EQ(pack.deletePack(), std::nullopt);
    EXPECT_FALSE(fs::exists(disk_.model));
    EXPECT_FALSE(fs::exists(disk_.staging()));
    EXPECT_EQ(pack.state(), State::notInstalled());
}

TEST_F(KokoroVoicePackTest, DeleteWhileDownloadingLeavesNothingAndStaysNotInstalled) {
    KokoroVoicePack& pack = makePack();
    serveFrom("/hold/c.bin/good/");
    std::optional<std::exception_ptr> ended;
    pack.install([&](std::exception_ptr e) { ended = e; });
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return disk_.inStaging(kFiles[1].path); }, 60));
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return count("/hold/c.bin/good/c.bin") == 1; }, 30));
    // The state and isInstalling() are right as soon as deletePack() returns; the install's own
    // callback may come later, and it reports a cancellation.
    EXPECT_EQ(pack.deletePack(), std::nullopt);
    EXPECT_EQ(pack.state(), State::notInstalled());
    EXPECT_FALSE(pack.isInstalling());
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] { return ended.has_value(); }, 30));
    EXPECT_TRUE(KokoroVoicePack::isCancellation(*ended));
    tavlen::testing::pumpFor(0.5);  // the stopped transfer's answer comes in and finds no task
    EXPECT_EQ(pack.state(), State::notInstalled());
    EXPECT_FALSE(fs::exists(disk_.model));
    EXPECT_FALSE(fs::exists(disk_.staging()));
    EXPECT_TRUE(disk_.noLeftovers());
}

// A pack on disk (as the project makes in its resources) goes through the same staging,
// verification and swap.
TEST_F(KokoroVoicePackTest, InstallsFromAFolderOnDisk) {
    // Two levels above the model is the test's own folder, so the source lies outside the one that
    // noLeftovers() lists.
    const fs::path source = disk_.model.parent_path().parent_path() / "resources" / "Kokoro-82M-CoreML";
    voicetest::writePack(source, kFiles);
    pack_ = std::make_unique<KokoroVoicePack>(KokoroVoicePack::Options{
        .makeSource = [&] { return KokoroVoicePackSource::folder(source, [](std::function<void()> fn) { tavlen::MainThread::post(std::move(fn)); }); },
        .poster = {}});
    std::vector<State> states;
    QObject::connect(pack_.get(), &KokoroVoicePack::stateChanged, [&] { states.push_back(pack_->state()); });
    EXPECT_EQ(installAndWait(), nullptr);
    EXPECT_EQ(pack_->state(), State::installed());
    expectInstalledCopyOf(disk_.model, source);
    EXPECT_FALSE(fs::exists(disk_.staging()));
    EXPECT_TRUE(disk_.noLeftovers());
    // At least the start at 0, one step of progress and the installed state.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), State::downloading(0));

    // The same folder with one file changed after its manifest was made: refused, removed.
    EXPECT_EQ(pack_->deletePack(), std::nullopt);
    {
        // Opening for both reading and writing keeps the old content. One byte at offset 5 is
        // overwritten and the length stays the same, so only the digest can show the change.
        std::fstream f(source / kFiles[3].path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5);
        f.put('#');
    }
    const std::exception_ptr error = installAndWait();
    EXPECT_EQ(KokoroVoicePack::describe(error), damagedMessage(kFiles[3].path));
    EXPECT_FALSE(disk_.inStaging(kFiles[3].path));
    EXPECT_TRUE(disk_.inStaging(kFiles[2].path));
    EXPECT_FALSE(fs::exists(disk_.model));
}

// Sizes that add up to 0 count as a total of 1: the fraction stays 0 until the end.
TEST_F(KokoroVoicePackTest, EmptyFilesInstallWithTheFractionAtZero) {
    const fs::path source = disk_.model.parent_path().parent_path() / "empty-files";
    voicetest::writePack(source, {{"vocab_index.json", 0}, {"voices/none.json", 0}});
    pack_ = std::make_unique<KokoroVoicePack>(KokoroVoicePack::Options{
        .makeSource = [&] { return KokoroVoicePackSource::folder(source, [](std::function<void()> fn) { tavlen::MainThread::post(std::move(fn)); }); },
        .poster = {}});
    std::vector<State> states;
    QObject::connect(pack_.get(), &KokoroVoicePack::stateChanged, [&] { states.push_back(pack_->state()); });
    EXPECT_EQ(installAndWait(), nullptr);
    // Exactly two states: both files leave the fraction at 0, and a repeated downloading(0) is not
    // announced.
    EXPECT_EQ(states, (std::vector<State>{State::downloading(0), State::installed()}));
    EXPECT_EQ(fs::file_size(disk_.model / "voices/none.json"), 0u);
}

}  // namespace
