// A save loop killed at random moments must always leave a whole project file behind.
#include "core/media/FileURL.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr const char* kLoopFileVariable = "ORVIK_PROJECT_SAVE_LOOP_FILE";

// Save number `n`: every clip carries n, so a file can be matched to the save it came from.
TimelineState stateFor(int n) {
    TimelineState s;
    for (int k = 0; k < 400; ++k) {
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", k);
        EditClip c;
        c.id = *platform::Uuid::fromString(id);
        c.sourceURL = FileURL::fromPath("/nonexistent/orvik/crash/clip" + std::to_string(k) + ".mov");
        c.timelineStart = k * 2.0;
        c.sourceDuration = 2;
        c.sourceStart = n;
        s.mainClips.push_back(std::move(c));
    }
    return s;
}

}  // namespace

TEST(ProjectCrashSafety, KilledSaveLoopAlwaysLeavesAWholeSavedState) {
    // The same test, started again as the child below with the loop file in its
    // environment, is the save loop that gets killed.
    if (const char* loopFile = std::getenv(kLoopFileVariable)) {
        MediaRecordsByPath records;
        for (int n = 0;; ++n) records = VideoEditProjectIO::save(stateFor(n), loopFile, records, {});
    }
    tavlen::testing::TempFolder tmp;
    const fs::path file = tmp / "crash.orvik";
    std::string variable = std::string(kLoopFileVariable) + "=" + file.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(variable.data());
    env.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ProjectCrashSafety.KilledSaveLoopAlwaysLeavesAWholeSavedState";
    std::vector<char*> argv{self.data(), filter.data(), nullptr};

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pause(1000, 40000);  // microseconds before the kill
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), env.data()), 0);
        // Wait for the first save of the first round; later rounds kill at once or mid-save.
        for (int i = 0; round == 0 && i < 2000 && !fs::exists(file); ++i) ::usleep(5000);
        ::usleep(static_cast<useconds_t>(pause(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended on its own";
        if (!fs::exists(file)) continue;
        VideoEditProjectIO::LoadResult loaded;
        ASSERT_NO_THROW(loaded = VideoEditProjectIO::load(file)) << "round " << round;
        ASSERT_FALSE(loaded.timeline.mainClips.empty());
        int n = static_cast<int>(loaded.timeline.mainClips.front().sourceStart);
        ASSERT_EQ(loaded.timeline, stateFor(n)) << "round " << round;
        ++checked;
    }
    EXPECT_GT(checked, 30);

    // Every killed save left its partial file; once they are older than a live save could
    // be, the next save clears them all.
    VideoEditProjectIO::save(TimelineState{}, file, {}, {});
    for (const auto& e : fs::directory_iterator(tmp.path()))
        if (e.path() != file) fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::minutes(5));
    VideoEditProjectIO::save(TimelineState{}, file, {}, {});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"crash.orvik"});
}
