/*
 * Exercises identifiers, whole-file reads and replacements, moves between file systems, and the
 * folders worked out from the environment, all against the real system. The file tests share a
 * fixture that gives each of them a fresh folder and removes it afterwards. The tests of folders
 * change environment variables, which belong to the whole process, so they save the old values
 * first and put them back as their last step. Settings that could not be undone are made in a
 * child process, which reports back as one string for the parent to compare.
 */
#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/ChildProcessAnswer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

TEST(Uuid, RoundTripsCanonicalUpperCaseText) {
    Uuid a = Uuid::random();
    std::string text = a.toString();
    ASSERT_EQ(text.size(), 36u);
    // Groups of 8 and 4 digits, each followed by a hyphen, fill indexes 0 to 13, so index 14 opens
    // the third group.
    EXPECT_EQ(text[14], '4');  // version 4
    for (char c : text) EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F')) << text;
    EXPECT_EQ(Uuid::fromString(text), a);
    std::string lower = text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(a.toLowerString(), lower);
    EXPECT_EQ(Uuid::fromString(lower), a);
    EXPECT_NE(Uuid::random(), a);
}

TEST(Uuid, RejectsMalformedText) {
    // In order: nothing at all, no UUID shape, a last group of 11 digits instead of 12, an X where
    // the first hyphen belongs, and a G, which is no hexadecimal digit.
    for (const char* bad : {"", "not-a-uuid", "123E4567-E89B-12D3-A456-42661417400",
                            "123E4567XE89B-12D3-A456-426614174000", "G23E4567-E89B-12D3-A456-426614174000"})
        EXPECT_FALSE(Uuid::fromString(bad).has_value()) << bad;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random part keeps test runs that happen at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("orvik-atomic-" + Uuid::random().toString());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
    fs::path f = dir / "doc.json";
    AtomicFile::write(f, "old");
    AtomicFile::write(f, "new content");
    EXPECT_EQ(AtomicFile::read(f), "new content");
    // Two writes to one name must leave one entry; a temporary file forgotten beside it would make
    // the count 2.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(AtomicFileTest, FailureLeavesTheOldFileIntact) {
    fs::path f = dir / "doc.json";
    AtomicFile::write(f, "old");
    // Two ways to fail: here the parent folder does not exist, below the destination is itself a
    // folder.
    EXPECT_THROW(AtomicFile::write(dir / "missing" / "doc.json", "x"), FileError);
    fs::create_directory(dir / "folder.json");
    EXPECT_THROW(AtomicFile::write(dir / "folder.json", "x"), FileError);
    EXPECT_EQ(AtomicFile::read(f), "old");
}

// Whole-file reads take only regular files: a pipe would hold the reader until someone writes,
// a device never ends, a file of /proc is made up as it is read. Each is refused in words, and a
// regular file reached through a link still reads.
TEST_F(AtomicFileTest, ReadRefusesWhatIsNoRegularFileBeforeOpeningIt) {
    ASSERT_EQ(::mkfifo((dir / "pipe.srt").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "zero.srt");
    fs::create_symlink("/proc/self/status", dir / "status.srt");
    fs::create_directory(dir / "folder.srt");
    AtomicFile::write(dir / "real.srt", "1");
    fs::create_symlink(dir / "real.srt", dir / "link.srt");
    // Each name goes with the end of its message. Nothing creates absent.srt, so it gets the
    // system's own error text.
    const std::pair<const char*, const char*> cases[] = {
        {"pipe.srt", "it is a pipe, not a regular file."},
        {"zero.srt", "it is a device, not a regular file."},
        {"status.srt", "it is a file the system makes up as it is read (under /proc or /sys), not a saved file."},
        {"folder.srt", "it is a folder."},
        {"absent.srt", "No such file or directory."},
    };
    for (const auto& [name, why] : cases) {
        try {
            AtomicFile::read(dir / name);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining cases,
            // where FAIL would leave the test.
            ADD_FAILURE() << name << " was read";
        } catch (const FileError& e) {
            // The message quotes the bare file name, without the folder it lies in.
            EXPECT_EQ(std::string(e.what()), std::string("Could not read “") + name + "”: " + why);
        }
    }
    EXPECT_EQ(AtomicFile::read(dir / "link.srt"), "1");
}

// Both files lie in one folder, so this covers a move within a file system; the test below covers
// a move across two.
TEST_F(AtomicFileTest, MoveIntoPlaceReplacesDestination) {
    fs::path src = dir / "a", dst = dir / "b";
    AtomicFile::write(src, "A");
    AtomicFile::write(dst, "B");
    AtomicFile::moveIntoPlace(src, dst);
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(AtomicFile::read(dst), "A");
}

// A move across file systems that runs out of room says why, with the system's own reason:
// once on a full disk (a tiny tmpfs in a mount namespace of the child's own, where the system
// allows one), once past the file size limit the child sets itself, which any user can. Each
// runs in a child process so the namespace and the limit end with it; the destination keeps
// its old content and no temporary copy is left beside it.
TEST_F(AtomicFileTest, MoveAcrossFileSystemsThatRunsOutOfRoomSaysWhy) {
    struct Case {
        const char* name;
        const char* reason;
        // In the child: makes the destination folder run out of room; false when it can't.
        bool (*crowd)(const fs::path& destination);
    };
    const Case cases[] = {
        {"a full disk", "No space left on device",
         [](const fs::path& destination) {
             // A mount namespace alone needs privilege; an ordinary user may get one together with
             // a user namespace, where the system permits that. The mounts are then made private,
             // so that the tmpfs does not spread to the parent's namespace.
             if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
             // 64 KiB has room for the old content of three bytes but not for the source of 1 MiB.
             return ::mount("tmpfs", destination.c_str(), "tmpfs", 0, "size=64k") == 0;
         }},
        {"the file size limit", "File too large",
         [](const fs::path&) {
             ::signal(SIGXFSZ, SIG_IGN);
             // With SIGXFSZ ignored, a write past the limit fails with an error the move can
             // report; by default the signal would end the child.
             const rlimit limit{64 * 1024, 64 * 1024};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }},
    };
    // The source lies on another file system than the destination, so the move copies.
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    ASSERT_EQ(::stat(shm.c_str(), &a), 0);
    ASSERT_EQ(::stat(dir.c_str(), &b), 0);
    // Within one file system a rename could move the file without copying a byte, and neither case
    // would run out of room.
    ASSERT_NE(a.st_dev, b.st_dev) << "/dev/shm and " << dir << " are one file system";
    const fs::path source = shm / ("orvik-move-" + Uuid::random().toString());
    for (const Case& c : cases) {
        const fs::path folder = dir / "out";
        fs::create_directories(folder);
        // 1 << 20 is 1048576 bytes, sixteen times the 64 KiB either case allows. The source is
        // written anew for each case because it is removed at the end of the round.
        AtomicFile::write(source, std::string(1 << 20, 'x'));
        const std::string heard = orvik_tests::answerOfAChild([&] {
            // This answer survives only if crowd returns false; otherwise it becomes "moved" or
            // the error's message.
            std::string said = "unavailable";
            if (c.crowd(folder)) {
                try {
                    AtomicFile::write(folder / "video.mp4", "old");
                    AtomicFile::moveIntoPlace(source, folder / "video.mp4");
                    said = "moved";
                } catch (const FileError& error) {
                    said = error.what();
                }
                // The destination has to be inspected in the child: a tmpfs mounted in its
                // namespace is not visible to the parent.
                said += "\n" + AtomicFile::read(folder / "video.mp4");
                // One line per entry, so a temporary copy left behind adds a line and breaks the
                // comparison.
                for (const auto& entry : fs::directory_iterator(folder)) said += "\n" + entry.path().filename().string();
            }
            return said;
        });
        // Removing a path that is already gone is no error, so this also holds if the move
        // succeeded.
        fs::remove(source);
        fs::remove_all(folder);
        if (heard == "unavailable") {
            std::cout << c.name << ": this system does not let the test make it; the other case checks the same road\n";
            continue;
        }
        // For the full disk the answer ends in "No space left on device", then "old", then
        // "video.mp4", each on its own line.
        const std::string expected = "Could not move " + source.string() + " to " + (folder / "video.mp4").string() +
                                     ": " + c.reason + "\nold\nvideo.mp4";
        EXPECT_EQ(heard, expected) << c.name;
    }
}

TEST(Places, RuntimeFolderFallsBackToTheDataFolderOfTheGivenHome) {
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // The text is copied because later setenv calls may invalidate what getenv returned. The
    // pointers then serve only to tell a variable that was unset from one that was empty.
    const std::string savedRuntime = oldRuntime ? oldRuntime : "", savedData = oldData ? oldData : "";
    // With this unset, the expected fallback is .local/share below the given home.
    unsetenv("XDG_DATA_HOME");
    const struct {
        // Null stands for an unset variable, which is a different case from an empty one.
        const char* runtime;
        fs::path expected;
    } cases[] = {
        {"/run/user/1000", "/run/user/1000/com.tavlen.Tavlen"},
        {"relative/run", "/home/u/.local/share/com.tavlen.Tavlen"},
        {"", "/home/u/.local/share/com.tavlen.Tavlen"},
        {nullptr, "/home/u/.local/share/com.tavlen.Tavlen"},
    };
    // Only the absolute path is used, with the application's name appended; a relative, an empty
    // and an unset value all lead to the data folder.
    for (const auto& c : cases) {
        if (c.runtime) setenv("XDG_RUNTIME_DIR", c.runtime, 1); else unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(Places::runtimeHome("com.tavlen.Tavlen", "/home/u"), c.expected) << (c.runtime ? c.runtime : "unset");
    }
    if (oldRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    // No else branch is needed: the variable was unset above, so one that was absent stays absent.
    if (oldData) setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST(Places, FollowsXdgVariablesAndIgnoresRelativeOnes) {
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/orvik-xdg", 1);
    EXPECT_EQ(Places::dataHome("Tavlen"), fs::path("/tmp/orvik-xdg/Tavlen"));
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_EQ(Places::dataHome("Tavlen"), Places::home() / ".local/share/Tavlen");
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(Places, DownloadsFromUserDirsThenTheHomeFolder) {
    const char* oldHome = std::getenv("HOME");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedHome = oldHome ? oldHome : "", savedConfig = oldConfig ? oldConfig : "";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer of our own.
    std::string tmpl = (fs::temp_directory_path() / "orvik-places-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path home = tmpl;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // Each step adds one thing and expects a new answer: an empty home gives the home itself, then
    // a Downloads folder wins, then the entry in user-dirs.dirs wins over that folder.
    EXPECT_EQ(Places::downloads(), home) << "no Downloads folder at all";
    fs::create_directories(home / "Downloads");
    EXPECT_EQ(Places::downloads(), home / "Downloads");
    fs::create_directories(home / "config");
    // The unnamed stream closes at the end of the statement, so the text is in the file before
    // downloads reads it. The folder it names is never created, and is still the answer.
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Hämtade filer\"\n";
    EXPECT_EQ(Places::downloads(), home / "Hämtade filer");
    fs::remove_all(home);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
    if (oldConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}
