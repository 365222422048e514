// A save killed at any moment leaves the old file or the new one on disk, whole: a child
// process saves a large subtitle file and is killed with SIGKILL at random moments, 300 times
// (each round forks this whole test program, which sets the pace).
#include "Tavlen/tools/burnin/SubtitleFileSave.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
    // A folder in memory where there is one: the kills, not the disk, set the pace.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = base / ("orvik-save-crash-" + platform::Uuid::random().toString());
    fs::create_directories(folder);
    const fs::path file = folder / "talk.srt";
    const SubtitleDocumentModel before = largeDocument("old", 10000);
    const SubtitleDocumentModel after = largeDocument("new", 10000);
    const std::string oldText = subtitleFileText(before, SubtitleFormat::srt);
    const std::string newText = subtitleFileText(after, SubtitleFormat::srt);
    ASSERT_GT(oldText.size(), std::size_t{512} << 10);

    // How long a child takes to save, from its start to its end, so the kills land before,
    // inside and after its save.
    writeSubtitleFile(before, SubtitleFormat::srt, file);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t timed = ::fork();
    ASSERT_GE(timed, 0);
    if (timed == 0) {
        writeSubtitleFileText(newText, file);
        ::_exit(0);
    }
    ::waitpid(timed, nullptr, 0);
    const auto childTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    writeSubtitleFile(before, SubtitleFormat::srt, file);
    const long span = std::max<long>(200, static_cast<long>(childTime.count() * 13 / 10));

    std::mt19937 random(20261218);
    std::uniform_int_distribution<long> delay(0, span);
    int sawOld = 0, sawNew = 0, killedMidway = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                // The text is made before the fork: the kills fall on the write itself.
                writeSubtitleFileText(newText, file);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "save failed: %s\n", e.what());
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
        // What a killed save left beside the file goes, as the next start of the program clears
        // it; a forked child draws the same temporary name as the one before it.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != file) fs::remove(entry.path());
        if (isNew) {
            ++sawNew;
            writeSubtitleFileText(oldText, file);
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
