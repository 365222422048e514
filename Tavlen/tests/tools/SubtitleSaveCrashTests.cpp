// A save killed at any moment leaves the old file or the new one on disk, whole: a child
// process saves a large subtitle file and is killed with SIGKILL at random moments, a few
// hundred times.
#include "Tavlen/tools/burnin/SubtitleFileSave.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

SubtitleDocumentModel largeDocument(const std::string& word, int lines) {
    SubtitleDocumentModel doc;
    doc.format = SubtitleFormat::srt;
    for (int i = 0; i < lines; ++i) {
        SubtitleCue cue;
        cue.start = i * 2.0;
        cue.end = i * 2.0 + 1.5;
        cue.text = word + " " + std::to_string(i) + " — 字幕的一行文字，足够长以填满文件";
        doc.cues.push_back(cue);
    }
    doc.reindex();
    return doc;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(SubtitleSaveCrash, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
    const fs::path folder = fs::temp_directory_path() / ("orvik-save-crash-" + platform::Uuid::random().toString());
    fs::create_directories(folder);
    const fs::path file = folder / "talk.srt";
    const SubtitleDocumentModel before = largeDocument("old", 20000);
    const SubtitleDocumentModel after = largeDocument("new", 20000);
    const std::string oldText = subtitleFileText(before, SubtitleFormat::srt);
    const std::string newText = subtitleFileText(after, SubtitleFormat::srt);
    ASSERT_GT(oldText.size(), std::size_t{1} << 20);

    // How long one save takes here, so the kills land before, inside and after it.
    writeSubtitleFile(before, SubtitleFormat::srt, file);
    const auto t0 = std::chrono::steady_clock::now();
    writeSubtitleFile(before, SubtitleFormat::srt, file);
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    const long span = std::max<long>(200, static_cast<long>(saveTime.count() * 3 / 2));

    std::mt19937 random(20261218);
    std::uniform_int_distribution<long> delay(0, span);
    int sawOld = 0, sawNew = 0, killedMidway = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                writeSubtitleFile(after, SubtitleFormat::srt, file);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++killedMidway;
        else ASSERT_EQ(WEXITSTATUS(status), 0);
        const std::string onDisk = readBytes(file);
        const bool isOld = onDisk == oldText, isNew = onDisk == newText;
        ASSERT_TRUE(isOld || isNew) << "round " << round << ": " << onDisk.size() << " bytes, neither file";
        if (isNew) {
            ++sawNew;
            writeSubtitleFile(before, SubtitleFormat::srt, file);
        } else {
            ++sawOld;
        }
    }
    // The kills fell on both sides of the rename.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(killedMidway, 0);
    std::error_code ec;
    fs::remove_all(folder, ec);
}
