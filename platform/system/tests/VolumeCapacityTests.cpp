// The free space of a folder's volume: exact on a volume of known size, equal to what the
// system's own tool reports on the disk, and none for a path that names no volume.
#include "platform/system/VolumeCapacity.h"

#include "JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class VolumeCapacityTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvik-volume-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// What `stat -f` says the volume of `path` has free for a user, in bytes; none when it fails.
std::optional<std::int64_t> judgedCapacity(const fs::path& path) {
    const std::string command = "stat -f -c '%a %S' '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (::pclose(pipe) != 0 || !read) return std::nullopt;
    std::istringstream in(line);
    long long blocks = -1, blockSize = -1;
    if (!(in >> blocks >> blockSize) || blocks < 0 || blockSize <= 0) return std::nullopt;
    return blocks * blockSize;
}

}  // namespace

// On the disk, beside other writers: the judge's answer lies between two of ours, give or take
// what the others wrote meanwhile. A file answers for the volume that holds it.
TEST_F(VolumeCapacityTest, MatchesWhatTheSystemToolReportsForTheDisk) {
    ORVIK_REQUIRE_TOOL("stat");
    std::ofstream(dir / "clip.mov") << "x";
    for (const fs::path& path : {dir, dir / "clip.mov"}) {
        const auto before = platform::availableCapacity(path.string());
        const auto judged = judgedCapacity(path);
        const auto after = platform::availableCapacity(path.string());
        ASSERT_TRUE(before && after) << path;
        ASSERT_TRUE(judged) << "stat -f could not read " << path;
        constexpr std::int64_t slack = 64ll << 20;
        EXPECT_GE(*judged, std::min(*before, *after) - slack) << path;
        EXPECT_LE(*judged, std::max(*before, *after) + slack) << path;
        EXPECT_GT(*before, 0) << path;
    }
}

// A 1 MiB volume of its own (a tmpfs in a mount namespace of a child process, where the
// system allows one): all of it is free, and a file of 256 KiB takes exactly that away.
TEST_F(VolumeCapacityTest, IsExactOnAVolumeOfKnownSize) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        std::string said = "unavailable";
        const bool mounted = (::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (mounted) {
            const auto empty = platform::availableCapacity(dir.string());
            std::ofstream(dir / "part.mov", std::ios::binary) << std::string(256 << 10, 'x');
            const auto used = platform::availableCapacity(dir.string());
            said = std::to_string(empty.value_or(-1)) + " " + std::to_string(used.value_or(-1));
        }
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string heard;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) heard.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (heard == "unavailable") {
        std::cout << "this system does not let the test mount a volume; the disk test checks the same call\n";
        return;
    }
    EXPECT_EQ(heard, std::to_string(1 << 20) + " " + std::to_string(768 << 10));
}

TEST_F(VolumeCapacityTest, AnswersNoneForAPathThatNamesNoVolume) {
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"empty", ""},
        {"missing folder", (dir / "gone" / "deeper").string()},
        {"below a file", (dir / "clip.mov" / "inside").string()},
        {"past the path length", "/" + std::string(5000, 'a')},
        {"with a NUL inside", dir.string() + std::string(1, '\0') + "x"},
    };
    std::ofstream(dir / "clip.mov") << "x";
    for (const auto& c : cases) EXPECT_FALSE(platform::availableCapacity(c.path).has_value()) << c.what;
}
