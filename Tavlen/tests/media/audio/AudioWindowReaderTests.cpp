/*
 * Cuts time windows out of media files into new sound files, then makes and clears per-process
 * temporary folders, checking the results on disk. Written sound is judged from outside by
 * ffprobe, so the tests that probe need that tool. The fixture gives each test a folder that is
 * deleted with its contents afterwards. The last test also points the user's cache there, so the
 * sweep does not touch the real cache.
 */
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {
struct WindowFixture : ::testing::Test {
    // The test's name is part of the path, so tests running side by side in separate processes do
    // not delete each other's files.
    fs::path folder = mediatest::fixtures().folder / ("window-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    WindowFixture() { fs::create_directories(folder); }
    ~WindowFixture() override { fs::remove_all(folder); }
};

// ffprobe's word on the written file: "codec rate channels duration".
std::string probe(const fs::path& file) {
    // For PCM the stream's time base is one tick per sample, so duration_ts reads as a frame
    // count. The csv option p=0 drops the section name, leaving bare fields and a newline.
    return mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                               "stream=codec_name,sample_rate,channels:stream=duration_ts", "-of", "csv=p=0", file.string()})
        .out;
}
}  // namespace

TEST_F(WindowFixture, AWindowBecomesSixteenKilohertzMonoPCM) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const fs::path out = AudioWindowReader::read(mediatest::fixtures().audioOnly, 0.2, 0.7, folder);
    EXPECT_EQ(out.parent_path(), folder);
    EXPECT_TRUE(out.filename().string().starts_with("window-"));
    EXPECT_EQ(out.extension(), ".caf");
    // The 4 is the length of ".caf", which leaves 36 characters between prefix and extension.
    EXPECT_EQ(out.filename().string().size(), std::string("window-").size() + 36 + 4);
    // 0.5 s at 16 kHz: 8000 frames of 16-bit little-endian PCM in one channel.
    EXPECT_EQ(probe(out), "pcm_s16le,16000,1,8000\n");

    // The same window in the same folder must get a new name, or a second read would overwrite the
    // first.
    const fs::path again = AudioWindowReader::read(mediatest::fixtures().audioOnly, 0.2, 0.7, folder);
    EXPECT_NE(again, out);
    // An end before the start does not throw: a file with the usual format still appears. The 17
    // characters compared stop after the channel count, leaving the duration open.
    const fs::path empty = AudioWindowReader::read(mediatest::fixtures().audioOnly, 0.7, 0.2, folder);
    EXPECT_EQ(probe(empty).substr(0, 17), "pcm_s16le,16000,1");
}

// A window that begins before the file holds only the file's sound up to the window's end.
TEST_F(WindowFixture, AWindowBeforeTheStartReadsFromZeroToItsEnd) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    struct Case {
        double start, end;
        const char* frames;
    };
    // From -0.25 to 0.25 only 0.25 s lies inside the file: 0.25 × 16000 = 4000 frames. Padding the
    // missing part with silence would give 8000.
    for (const Case& c : {Case{-0.25, 0.25, "4000"}, Case{-0.5, 0.5, "8000"}}) {
        const fs::path out = AudioWindowReader::read(mediatest::fixtures().audioOnly, c.start, c.end, folder);
        const std::string said = probe(out);
        EXPECT_EQ(said.substr(said.rfind(',') + 1), std::string(c.frames) + "\n") << c.start << " to " << c.end;
    }
}

TEST_F(WindowFixture, FailuresSayWhat) {
    try {
        AudioWindowReader::read(mediatest::fixtures().h264Odd, 0, 1, folder);
        FAIL() << "a file without sound must not read";
    } catch (const AudioWindowReader::ReadError& e) {
        EXPECT_STREQ(e.what(), "\u201ch264-odd.mp4\u201d has no audio track.");
    }
    // The error type tells the caller which side failed: an unreadable source is a ReadError, an
    // unusable target folder an InfrastructureError.
    EXPECT_THROW(AudioWindowReader::read(folder / "missing.wav", 0, 1, folder), AudioWindowReader::ReadError);
    EXPECT_THROW(AudioWindowReader::read(mediatest::fixtures().audioOnly, 0, 1, folder / "no" / "such"),
                 AudioWindowReader::InfrastructureError);
    // The callback answers false on the first call and true on the second, so the read gets under
    // way before it is cancelled and must not ask a third time.
    int asked = 0;
    EXPECT_THROW(AudioWindowReader::read(mediatest::fixtures().audioOnly, 0, 1, folder, [&] { return ++asked > 1; }),
                 AudioWindowReader::CancellationError);
    EXPECT_EQ(asked, 2);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1);  // the partial file stays for the caller
}

TEST_F(WindowFixture, OnlyOurOwnEndedWorkingFoldersAreRemoved) {
    const char* previous = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer serves
    // only as a null test.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    const fs::path root = AudioWindowReader::temporaryFoldersRoot();
    EXPECT_EQ(root.parent_path().parent_path(), folder);  // in the user's cache, not /tmp

    const fs::path mine = AudioWindowReader::makeTemporaryFolder();
    EXPECT_EQ(mine.parent_path(), root);
    EXPECT_TRUE(mine.filename().string().starts_with("Tavlen-ASR-"));
    const fs::path ended = root / "Tavlen-ASR-ended";
    fs::create_directories(ended / "inner");
    std::ofstream(ended / ".owner") << 2147483000 << " 1\n";  // a process that does not run
    const fs::path reused = root / "Tavlen-ASR-reused";
    fs::create_directories(reused);
    // Process ids are reused, so a running process with the recorded id does not prove that the
    // folder is still in use.
    std::ofstream(reused / ".owner") << ::getpid() << " 1\n";  // our id, another start time
    // Without an .owner file nothing shows that the maker has ended, so this folder must stay.
    const fs::path fresh = root / "Tavlen-ASR-being-made";
    fs::create_directories(fresh);
    std::ofstream(root / "Tavlen-ASR-file") << "x";
    const fs::path other = root / "Other-Tavlen-ASR-1";
    fs::create_directories(other);
    // An ended folder of another user (a cache folder shared between accounts) is not ours.
    const fs::path foreign = root / "Tavlen-ASR-foreign";
    fs::create_directories(foreign);
    std::ofstream(foreign / ".owner") << 2147483000 << " 1\n";
    // The owner record matches that of the ended folder, so only the file owner can save this one.
    // Changing it usually needs privileges, hence the conditional check below.
    const bool canChangeOwner = ::chown(foreign.c_str(), ::geteuid() + 1, ::getegid()) == 0;

    AudioWindowReader::removeStaleTemporaryFolders();
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_TRUE(fs::exists(fresh));
    // Unlike the folder without a record, a plain file with the prefix is removed.
    EXPECT_FALSE(fs::exists(root / "Tavlen-ASR-file"));
    EXPECT_TRUE(fs::exists(other));
    if (canChangeOwner) {
        EXPECT_TRUE(fs::exists(foreign));
    }

    // Only this user may enter the folders.
    struct stat st {};
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A variable that was unset is unset again, since an empty value is a different state for code
    // that reads it.
    if (previous)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}
