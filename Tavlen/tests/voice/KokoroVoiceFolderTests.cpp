/*
 * Checks the rules for the voice model's folder on disk: where it lies, when it counts as
 * installed and when it may be removed or replaced. Each test works in a temporary folder of its
 * own, made before it and deleted after it. The installation test starts from a complete pack and
 * damages it step by step, so its checks depend on the order of the steps before them. The
 * location test also changes the process environment and puts it back at its end.
 */
#include "Tavlen/voice/pack/KokoroVoiceFolder.h"

#include "Tavlen/tests/voice/VoicePackTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace Folder = tavlen::KokoroVoiceFolder;

class KokoroVoiceFolderTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test builds its paths on an
    // empty root.
    void SetUp() override {
        root_ = voicetest::makeTemporaryFolder("orvik-voice-folder");
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override {
        // The error code overload reports failure without throwing, so a leftover folder does not
        // fail a test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(KokoroVoiceFolderTest, TheModelFolderFollowsTheVariableAtEveryCall) {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // The value is copied because the pointer from getenv may no longer hold after the setenv
    // below. The null case is kept apart, so that a variable that was not set is removed again at
    // the end instead of being left empty.
    const std::optional<std::string> keptData = oldData ? std::optional<std::string>(oldData) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    {
        voicetest::VoicesDir unset(std::nullopt);
        EXPECT_EQ(Folder::modelDirectory(), root_ / "data/Tavlen/Voices/Kokoro-82M-CoreML");
    }
    {
        voicetest::VoicesDir empty(std::string{});  // empty means unset, not the current folder
        EXPECT_EQ(Folder::modelDirectory(), root_ / "data/Tavlen/Voices/Kokoro-82M-CoreML");
    }
    {
        voicetest::VoicesDir set((root_ / "mine/").string());
        // The trailing slash is dropped, so the path compares equal to one written without it.
        EXPECT_EQ(Folder::modelDirectory(), root_ / "mine");
        // Staging lies beside the model folder, here directly in the root, and takes its name from
        // the model and not from the folder called "mine".
        EXPECT_EQ(Folder::stagingDirectory(Folder::modelDirectory()), root_ / ".Kokoro-82M-CoreML.partial");
        EXPECT_FALSE(fs::exists(root_ / "mine"));  // never created here
    }
    {
        voicetest::VoicesDir relative(std::string("voices-here"));
        EXPECT_EQ(Folder::modelDirectory(), fs::current_path() / "voices-here");
    }
    // The checks above are EXPECTs, which let the test go on after a failure, so this restore is
    // still reached.
    if (keptData) ::setenv("XDG_DATA_HOME", keptData->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

// Installed means a valid stored manifest and every listed file at its listed length; no
// digest is computed.
TEST_F(KokoroVoiceFolderTest, InstalledFromTheDiskAlone) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    const fs::path model = root_ / "model";
    voicetest::writePack(model, voicetest::fiveFiles());
    ASSERT_TRUE(Folder::installedManifest(model));
    EXPECT_EQ(Folder::installedManifest(model)->files.size(), 5u);

    // Altered but of the same length: still installed.
    {
        // Opening for both reading and writing keeps the contents; writing alone would empty the
        // file and change its length. The block closes the stream, so the byte is on disk before
        // the next check.
        std::fstream f(model / "c.bin", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(10);
        f.put('!');
    }
    EXPECT_TRUE(Folder::installedManifest(model));

    // One byte short is enough to lose the installed state. Growing the file back fills the gap
    // with a zero byte, and the length alone makes it count again.
    fs::resize_file(model / "voices/af_heart.json", 59'999);
    EXPECT_FALSE(Folder::installedManifest(model));
    fs::resize_file(model / "voices/af_heart.json", 60'000);
    EXPECT_TRUE(Folder::installedManifest(model));

    fs::remove(model / "voices/bm_lewis.json");
    EXPECT_FALSE(Folder::installedManifest(model));
    fs::create_directory(model / "voices/bm_lewis.json");  // a folder of that name is no file
    EXPECT_FALSE(Folder::installedManifest(model));

    const fs::path noManifest = root_ / "no-manifest";
    voicetest::writePack(noManifest, voicetest::fiveFiles());
    fs::remove(noManifest / "manifest.json");
    EXPECT_FALSE(Folder::installedManifest(noManifest));

    const fs::path badManifest = root_ / "bad-manifest";
    voicetest::writePack(badManifest, voicetest::fiveFiles());
    // This manifest is readable JSON, but its empty file list breaks the manifest's rules. The
    // result is then empty, just as for a missing manifest, and no exception comes out.
    platform::AtomicFile::write(badManifest / "manifest.json", R"({"name": "x", "version": 1, "files": []})");
    EXPECT_FALSE(Folder::installedManifest(badManifest));
}

TEST_F(KokoroVoiceFolderTest, OnlyAFolderOfThePacksOwnMayBeRemovedOrReplaced) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    // No value means the folder may go. A missing or empty folder has nothing to lose, and the
    // second argument becomes the start of the message when there is a problem.
    EXPECT_FALSE(Folder::ownershipProblem(root_ / "missing", "Orvik did not delete"));
    fs::create_directory(root_ / "empty");
    EXPECT_FALSE(Folder::ownershipProblem(root_ / "empty", "Orvik did not delete"));
    voicetest::writePack(root_ / "pack", {{"a.bin", 3}});
    // The manifest alone marks the folder as the pack's own, so a damaged or half-finished install
    // can still be deleted.
    fs::remove(root_ / "pack/a.bin");  // incomplete, yet the pack's own
    EXPECT_FALSE(Folder::ownershipProblem(root_ / "pack", "Orvik did not delete"));

    fs::create_directories(root_ / "home/Documents");
    std::ofstream(root_ / "home/notes.txt") << "mine\n";
    const std::optional<std::string> home = Folder::ownershipProblem(root_ / "home", "Orvik did not delete");
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, "Orvik did not delete \u201C" + (root_ / "home").string() +
                         "\u201D: the folder holds other files and no manifest.json of Orvik's voice model.");
    const std::optional<std::string> file = Folder::ownershipProblem(root_ / "home/notes.txt", "Orvik did not delete");
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("it is no folder"), std::string::npos) << *file;
}

}  // namespace
