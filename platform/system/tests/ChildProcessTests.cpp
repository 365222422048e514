#include "platform/system/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path tool(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/bin"})
        if (fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
    return name;
}

// Orphans of this test are handed to this process instead of init, so it can see how they
// ended. Undone at the end of the test.
struct AdoptOrphans {
    AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

int readAll(int fd, void* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(into) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<int>(got);
}

// The children of every thread of this process, as the kernel lists them.
std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> found;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid; list >> pid;) found.push_back(pid);
    }
    return found;
}

}  // namespace

// A parent process that starts `sleep` through the helper and is then killed: the sleep must
// end with it, by SIGKILL, instead of living on under init.
TEST(ChildProcess, ChildOfAKilledParentDiesWithIt) {
    AdoptOrphans adopt;
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const fs::path sleep = tool("sleep");
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_t child = -1;
        const int rc = platform::spawnChild(sleep, {"600"}, std::nullopt, null, null, child);
        const pid_t sent = rc == 0 ? child : -rc;
        (void)!::write(pipeFds[1], &sent, sizeof sent);
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    pid_t child = 0;
    ASSERT_EQ(readAll(pipeFds[0], &child, sizeof child), static_cast<int>(sizeof child));
    ::close(pipeFds[0]);
    ASSERT_GT(child, 0) << "spawn failed: errno " << -child;
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidFd, 0);
    pollfd running{pidFd, POLLIN, 0};
    EXPECT_EQ(::poll(&running, 1, 0), 0) << "the sleep runs while its parent lives";

    ASSERT_EQ(::kill(parent, SIGKILL), 0);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
    pollfd ended{pidFd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 1000), 1) << "the sleep outlived its parent by a second";
    ::close(pidFd);
    int status = 0;
    if (::waitpid(child, &status, ended.revents ? 0 : WNOHANG) != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the orphaned sleep was still running";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// A parent killed while it starts one child after another, at moments spread over whole starts:
// every child ends with it, also one that asked to die with its parent only once the parent was
// gone (no signal comes then, so the child must see the new parent and exit by itself).
TEST(ChildProcess, AChildStartedInTheInstantOfAKillDiesToo) {
    AdoptOrphans adopt;
    const fs::path sleep = tool("sleep");
    std::minstd_rand random(130);
    for (int round = 0; round < 300; ++round) {
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            for (;;) {
                pid_t child = -1;
                platform::spawnChild(sleep, {"600"}, std::nullopt, null, null, child);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 2000));
        ASSERT_EQ(::kill(parent, SIGKILL), 0);
        ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
        // The orphans are this process's now: each one must end, none may sleep on.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            int status = 0;
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            if (ended < 0 && errno == ECHILD) break;
            if (ended > 0) continue;
            if (std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Ended here, so that the failure leaves nothing running.
            for (const pid_t orphan : childrenOfThisProcess()) ::kill(orphan, SIGKILL);
            while (::waitpid(-1, nullptr, 0) > 0) {
            }
            FAIL() << "round " << round << ": a child of the killed parent outlived it by 5 s";
        }
    }
}

// What cannot start is the caller's errno, never a child that exits 127.
TEST(ChildProcess, StartFailuresAreReportedAsErrno) {
    const fs::path folder = fs::temp_directory_path() / ("orvik-spawn-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path text = folder / "not-a-program.txt";
    std::ofstream(text) << "hello";
    struct Case {
        const char* name;
        fs::path executable;
        std::optional<fs::path> workingDirectory;
        int error;
    };
    const Case cases[] = {
        {"missing executable", folder / "missing", std::nullopt, ENOENT},
        {"not executable", text, std::nullopt, EACCES},
        {"folder as executable", folder, std::nullopt, EACCES},
        {"missing working folder", tool("true"), folder / "gone", ENOENT},
        {"file as working folder", tool("true"), text, ENOTDIR},
    };
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const Case& c : cases) {
        pid_t pid = -1;
        EXPECT_EQ(platform::spawnChild(c.executable, {}, c.workingDirectory, null, null, pid), c.error) << c.name;
        EXPECT_EQ(pid, -1) << c.name;
    }
    pid_t pid = -1;
    ASSERT_EQ(platform::spawnChild(tool("true"), {}, folder, null, null, pid), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(null);
    // Nothing was left to reap: every failed start was reaped by the helper itself.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    fs::remove_all(folder);
}

// Input, output and error land where they were asked, whatever numbers the caller's descriptors
// have: here the output pipe is descriptor 0 and the error pipe descriptor 1 of the caller, so a
// naive order of moves would overwrite one with the other.
TEST(ChildProcess, DescriptorsLandWhereAsked) {
    const int savedIn = ::fcntl(0, F_DUPFD_CLOEXEC, 10);
    const int savedOut = ::fcntl(1, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE(savedIn, 0);
    ASSERT_GE(savedOut, 0);
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(::dup3(out[1], 0, O_CLOEXEC), 0);
    ASSERT_EQ(::dup3(err[1], 1, O_CLOEXEC), 1);
    ::close(out[1]);
    ::close(err[1]);
    pid_t pid = -1;
    const int rc = platform::spawnChild(tool("sh"), {"-c", "echo out; echo err >&2; cat; readlink /proc/self/fd/0"},
                                        std::nullopt, 0, 1, pid);
    ::dup2(savedIn, 0);
    ::dup2(savedOut, 1);
    ::close(savedIn);
    ::close(savedOut);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    char buffer[256];
    const int outBytes = static_cast<int>(::read(out[0], buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max(outBytes, 0))), "out\n/dev/null\n");
    const int errBytes = static_cast<int>(::read(err[0], buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max(errBytes, 0))), "err\n");
    ::close(out[0]);
    ::close(err[0]);
}

// Threads that start children at the same moment each get their own answer: a failed start is
// never reported as another thread's success, and no start waits on another's child.
TEST(ChildProcess, ConcurrentStartsKeepTheirOwnAnswers) {
    const fs::path ok = tool("true");
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const bool fails = (t + i) % 3 == 0;
                pid_t pid = -1;
                const int rc = platform::spawnChild(fails ? fs::path("/nonexistent/tool") : ok, {}, std::nullopt, null,
                                                    null, pid);
                if (fails) {
                    if (rc != ENOENT || pid != -1) ++wrong;
                    continue;
                }
                int status = -1;
                if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ::close(null);
    EXPECT_EQ(wrong.load(), 0);
}

// The smoke runs' cloud key stays in this process: a child sees every other variable, a
// look-alike name included, but not the key.
TEST(ChildProcess, ChildrenDoNotInheritTheSmokeCloudKey) {
    ::setenv("TAVLEN_SMOKE_PELLAM_KEY", "not-for-children", 1);
    ::setenv("TAVLEN_SMOKE_PELLAM_KEY_HINT", "kept", 1);
    ::setenv("TAVLEN_CHILD_ENV_PROBE", "kept", 1);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    pid_t pid = 0;
    ASSERT_EQ(platform::spawnChild(tool("env"), {}, std::nullopt, pipeFds[1], pipeFds[1], pid), 0);
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::unsetenv("TAVLEN_SMOKE_PELLAM_KEY");
    ::unsetenv("TAVLEN_SMOKE_PELLAM_KEY_HINT");
    ::unsetenv("TAVLEN_CHILD_ENV_PROBE");
    EXPECT_EQ(out.find("not-for-children"), std::string::npos) << out;
    EXPECT_NE(out.find("TAVLEN_CHILD_ENV_PROBE=kept\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TAVLEN_SMOKE_PELLAM_KEY_HINT=kept\n"), std::string::npos) << out;
}

// Memory mapped once a child has started reads as what it holds: the child's stack goes back to
// the system when it has exec'd, and the next mapping of its size (a font file the catalogue
// reads, a shared-memory picture of the screen capture) usually lands on the same addresses.
// Under AddressSanitizer the marks of the child's frames outlived its stack, and reading such a
// mapping was reported as a stack buffer overflow.
TEST(ChildProcess, MemoryMappedAfterAStartReadsAsItsOwn) {
    constexpr std::size_t kBytes = 256 * 1024;  // a child's stack
    const fs::path file = fs::temp_directory_path() / ("orvik-spawn-map-" + std::to_string(::getpid()));
    std::string written(kBytes, '\0');
    for (std::size_t i = 0; i < kBytes; ++i) written[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(file, std::ios::binary) << written;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Reads every byte as the readers do, one at a time.
    auto sameBytes = [&](const char* at) {
        std::size_t same = 0;
        for (std::size_t i = 0; i < kBytes; ++i) same += at[i] == written[i];
        return same == kBytes;
    };
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        pid_t pid = -1;
        ASSERT_EQ(platform::spawnChild(tool("true"), {}, std::nullopt, null, null, pid), 0);
        ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        if (start % 2 == 0) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            void* mapped = ::mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE, fd, 0);
            ::close(fd);
            ASSERT_NE(mapped, MAP_FAILED);
            EXPECT_TRUE(sameBytes(static_cast<const char*>(mapped))) << "a mapped file";
            ::munmap(mapped, kBytes);
        } else {
            const int id = ::shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
            ASSERT_GE(id, 0);
            void* attached = ::shmat(id, nullptr, 0);
            ::shmctl(id, IPC_RMID, nullptr);
            ASSERT_NE(attached, reinterpret_cast<void*>(-1));
            std::memcpy(attached, written.data(), kBytes);
            EXPECT_TRUE(sameBytes(static_cast<const char*>(attached))) << "shared memory";
            ::shmdt(attached);
        }
    }
    ::close(null);
    fs::remove(file);
}
