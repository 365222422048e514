/*
 * Checks that the store keeps one manifest under a fixed file name, replaces it whole, and leaves
 * an entry it refuses as it was. The fixture points the store at a directory that does not exist
 * yet, so a test must persist or create that directory before it can plant something at fileURL().
 * The refusal tests put a bad entry there and pass to one shared check that loads and compares.
 * The last test stands outside the fixture because it changes a process-wide environment variable.
 */
#include "core/recording/ScreenRecordingManifestStore.h"
#include "core/tests/recording/RecordingTestSupport.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

using namespace tavlen;
using recordingtest::manifest;
using Stage = ScreenRecordingManifest::CommitStage;
namespace fs = std::filesystem;

namespace {

// Members are built in declaration order, so folder must stay above store, whose path is derived
// from it.
struct ManifestStoreTest : ::testing::Test {
    recordingtest::TempFolder folder;
    // In a folder that does not exist yet: the first persist makes it.
    ScreenRecordingManifestStore store{folder / "support/Tavlen"};

    // The read fails and the file's bytes stay as they were.
    void expectRefusedAndUntouched() {
        const auto path = store.fileURL();
        std::error_code ec;
        // symlink_status does not follow links, so a link, pipe or directory counts as not regular
        // and is never read here; opening a pipe without a writer would block the test itself.
        const bool isRegular = fs::is_regular_file(fs::symlink_status(path, ec));
        const std::string before = isRegular ? recordingtest::readFile(path) : "";
        EXPECT_ANY_THROW(store.load());
        // The entry must still be reported after the refusal, which tells a damaged manifest from
        // an absent one, where load gives nullopt.
        EXPECT_TRUE(store.fileExists());
        if (isRegular) {
            EXPECT_EQ(recordingtest::readFile(path), before);
        }
    }
};

}  // namespace

TEST_F(ManifestStoreTest, FileNameInItsFolder) {
    EXPECT_EQ(store.fileURL(), (folder.path() / "support/Tavlen/active-recording-manifest.json").string());
    EXPECT_FALSE(store.fileExists());
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_NO_THROW(store.clear());
}

TEST_F(ManifestStoreTest, PersistLoadReplaceAndClear) {
    const auto first = manifest(Stage::writing);
    store.persist(first);
    EXPECT_TRUE(store.fileExists());
    EXPECT_EQ(store.load(), first);

    // This manifest has no microphone paths, so equality after loading shows that the record was
    // replaced and not merged with the first.
    const auto second = manifest(Stage::mainCommitted, false).retargetingMain("/rec/Demo 2.mov");
    store.persist(second);
    EXPECT_EQ(store.load(), second);
    // One file only, and no temporary left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(store.fileURL()).parent_path()), {}), 1);

    store.clear();
    EXPECT_FALSE(store.fileExists());
    EXPECT_EQ(store.load(), std::nullopt);
    store.clear();
}

TEST_F(ManifestStoreTest, FileIsJudgedByJq) {
    ORVIK_REQUIRE_TOOL("jq");
    store.persist(manifest(Stage::allCommitted));
    // An outside parser reads the file, so a mistake shared by the encoder and the decoder cannot
    // pass.
    EXPECT_EQ(recordingtest::jq(".stage + \" \" + .micFinalPath", store.fileURL()), "allCommitted /rec/Demo-Mic.m4a");
}

TEST_F(ManifestStoreTest, PersistIntoAnUnwritableFolderKeepsThePreviousFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    const auto first = manifest(Stage::writing);
    store.persist(first);
    const auto dir = fs::path(store.fileURL()).parent_path();
    // Without write permission no new entry can be created in the folder, yet the existing file
    // can still be reached.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(store.persist(manifest(Stage::committingMain)), platform::FileError);
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(store.load(), first);
}

TEST_F(ManifestStoreTest, PersistWhereTheFolderIsAFile) {
    recordingtest::writeFile(folder / "plain", "x");
    ScreenRecordingManifestStore blocked(folder / "plain/Tavlen");
    EXPECT_THROW(blocked.persist(manifest(Stage::writing)), platform::FileError);
}

TEST_F(ManifestStoreTest, DamagedTextIsRefusedAndLeftAlone) {
    // This persist only makes the folder and a file to overwrite; the texts run from broken JSON
    // to valid JSON of the wrong shape.
    store.persist(manifest(Stage::writing));
    for (const std::string text : {"{not json", "{}", R"({"stage":"writing"})", "[]"}) {
        recordingtest::writeFile(store.fileURL(), text);
        expectRefusedAndUntouched();
    }
}

TEST_F(ManifestStoreTest, OversizedFileIsRefusedUnread) {
    store.persist(manifest(Stage::writing));
    // Valid JSON whose padding takes it past the bound.
    std::string text = manifest(Stage::writing).encoded();
    // The last character is the closing brace, so the padding becomes one more member. Unknown
    // keys are ignored when decoding, which leaves the size as the only ground for refusal.
    text.insert(text.size() - 1, ",\"pad\":\"" + std::string(ScreenRecordingManifest::maxFileBytes, 'p') + "\"");
    recordingtest::writeFile(store.fileURL(), text);
    expectRefusedAndUntouched();
}

TEST_F(ManifestStoreTest, PlantedNonFilesAreRefused) {
    fs::create_directories(fs::path(store.fileURL()).parent_path());
    // A pipe must not hold the reader.
    ASSERT_EQ(::mkfifo(store.fileURL().c_str(), 0600), 0);
    expectRefusedAndUntouched();
    EXPECT_TRUE(fs::is_fifo(store.fileURL()));
    fs::remove(store.fileURL());

    fs::create_directory(store.fileURL());
    expectRefusedAndUntouched();
    fs::remove(store.fileURL());

    // The device yields bytes without end, so a load that followed the link and read to the end
    // would never return.
    fs::create_symlink("/dev/zero", store.fileURL());
    expectRefusedAndUntouched();
    EXPECT_TRUE(fs::is_symlink(store.fileURL()));
    // Clearing takes the link away, never what it leads to.
    store.clear();
    EXPECT_FALSE(store.fileExists());
    EXPECT_TRUE(fs::exists("/dev/zero"));
}

TEST(ScreenRecordingManifestStoreApplication, LivesInTheDataFolder) {
    recordingtest::TempFolder folder;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // A later setenv may invalidate the pointer from getenv, so the text is copied first;
    // afterwards the pointer only tells set from unset.
    const std::string kept = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    const auto store = ScreenRecordingManifestStore::application();
    // The variable is put back before the path is checked, so the store must have fixed its folder
    // when it was built.
    if (previous) ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(store.fileURL(), (folder.path() / "Tavlen/active-recording-manifest.json").string());
}
