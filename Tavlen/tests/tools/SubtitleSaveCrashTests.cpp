// A save killed at any moment leaves the old file or the new one on disk, whole: a child
// process saves a large subtitle file and is killed with SIGKILL at random moments, 300 times
// (each round forks this whole test program, which sets the pace).
#include "Tavlen/tools/burnin/SubtitleFileSave.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <vector>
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

// In one read: the rounds read a megabyte each, and character by character that was most of
// the case's time.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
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

namespace {

// Sets the file's time `age` into the past, as a temporary that has lain since then.
void age(const fs::path& file, std::chrono::seconds by) {
    fs::last_write_time(file, fs::last_write_time(file) - by);
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Temporaries planted beside the file: a save takes away only the stale ones of its own file,
// and leaves what is not its to remove.
TEST(SubtitleSaveCrash, ASaveSweepsOnlyItsOwnStaleTemporaries) {
    const fs::path folder = fs::temp_directory_path() / ("orvik-save-sweep-" + platform::Uuid::random().toString());
    fs::create_directories(folder);
    const fs::path file = folder / "talk.srt";
    const std::string text = subtitleFileText(largeDocument("line", 20), SubtitleFormat::srt);
    writeSubtitleFileText(text, file);
    struct Planted {
        std::string name;
        bool stale;
        bool goes;
    };
    const Planted planted[] = {
        {".partial-0a1b2c3d-talk.srt", true, true},
        {".partial-DEADBEEF-talk.srt", true, true},
        {".partial-0a1b2c3d-talk.srt.bak", true, false},  // another file's name
        {".partial-0a1b2c3d-other.srt", true, false},
        {".partial-0a1b2c3g-talk.srt", true, false},      // not what a save names
        {".partial-12345678-talk.srt", false, false},     // a save may be writing it now
        {"talk.srt.partial-0a1b2c3d", true, false},
    };
    for (const Planted& p : planted) {
        { std::ofstream(folder / p.name) << "half a save"; }
        if (p.stale) age(folder / p.name, std::chrono::seconds(60));
    }
    // A stale name that is a folder, and a link to a file elsewhere, stay too.
    fs::create_directory(folder / ".partial-99999999-talk.srt");
    const fs::path elsewhere = folder / "elsewhere.txt";
    { std::ofstream(elsewhere) << "kept"; }
    fs::create_symlink(elsewhere, folder / ".partial-88888888-talk.srt");

    writeSubtitleFileText(text, file);
    for (const Planted& p : planted) EXPECT_EQ(!fs::exists(folder / p.name), p.goes) << p.name;
    EXPECT_TRUE(fs::is_directory(folder / ".partial-99999999-talk.srt"));
    EXPECT_TRUE(fs::is_symlink(folder / ".partial-88888888-talk.srt"));
    EXPECT_EQ(readBytes(elsewhere), "kept");
    EXPECT_EQ(readBytes(file), text);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// A save killed while it writes leaves its temporary; once that has lain a while, the next
// save leaves nothing but the file.
TEST(SubtitleSaveCrash, AKilledSaveLeavesNothingAfterTheNextSave) {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = base / ("orvik-save-left-" + platform::Uuid::random().toString());
    fs::create_directories(folder);
    const fs::path file = folder / "talk.srt";
    const std::string oldText = subtitleFileText(largeDocument("old", 10000), SubtitleFormat::srt);
    const std::string newText = subtitleFileText(largeDocument("new", 10000), SubtitleFormat::srt);
    writeSubtitleFileText(oldText, file);

    // Killed at growing moments until one kill falls inside a write.
    std::vector<std::string> left;
    for (int round = 0; round < 400 && left.empty(); ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                writeSubtitleFileText(newText, file);
            } catch (const std::exception&) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 40)));
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        for (const std::string& name : entriesOf(folder))
            if (name != "talk.srt") left.push_back(name);
    }
    ASSERT_FALSE(left.empty()) << "no kill fell inside a save";
    // A forked child draws the temporary name this process would draw next: move past it, as a
    // new start of the program would.
    (void)platform::Uuid::random();
    const std::string onDisk = readBytes(file);
    EXPECT_TRUE(onDisk == oldText || onDisk == newText);
    // Right after the kill the temporary could still be a running save's: it stays.
    writeSubtitleFileText(oldText, file);
    for (const std::string& name : left) EXPECT_TRUE(fs::exists(folder / name)) << name;
    for (const std::string& name : left) age(folder / name, std::chrono::seconds(60));
    writeSubtitleFileText(newText, file);
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"talk.srt"});
    EXPECT_EQ(readBytes(file), newText);
    std::error_code ec;
    fs::remove_all(folder, ec);
}
