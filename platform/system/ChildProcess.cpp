#include "platform/system/ChildProcess.h"

#include "platform/system/AddressSanitizer.h"

#include <cerrno>
#include <string_view>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// What the child needs, made before it is started: the child shares this process's memory until
// it execs, so between the start and exec it may only make async-signal-safe calls, and it
// allocates nothing.
struct ChildPlan {
    const char* executable;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;  // or null
    int stdinFd;
    int stdoutFd;
    int stderrFd;
    pid_t parent;
    int descriptorLimit;  // for kernels without close_range's close-on-exec mode
    volatile int error = 0;  // written by a child that cannot exec, read once it has ended
};

// The child's stack while it shares our memory: the frames below and the calls it makes.
constexpr std::size_t kChildStackBytes = 256 * 1024;

[[noreturn]] void fail(ChildPlan& plan, int error) {
    plan.error = error != 0 ? error : ECHILD;
    ::_exit(127);
}

int becomeChild(void* argument) {
    ChildPlan& plan = *static_cast<ChildPlan*>(argument);
    // Handlers are this process's code: none of them may run in the child, so every signal
    // stays blocked until its action is the default (an ignored one would also outlive exec).
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &defaultAction, nullptr);

    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(plan, errno);
    // The parent may have died before the request above: then no signal will ever come.
    if (::getppid() != plan.parent) ::_exit(127);

    // The three descriptors the child keeps, first moved above 2 so that none of them is
    // overwritten by another one's move into place.
    const int in = plan.stdinFd >= 0 ? ::fcntl(plan.stdinFd, F_DUPFD_CLOEXEC, 3) : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::fcntl(plan.stdoutFd, F_DUPFD_CLOEXEC, 3);
    const int err = ::fcntl(plan.stderrFd, F_DUPFD_CLOEXEC, 3);
    if (in < 0 || out < 0 || err < 0) fail(plan, errno);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) fail(plan, errno);
    // dup2 onto itself (a /dev/null that opened as 0) keeps the close-on-exec flag.
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_SETFD, 0) != 0) fail(plan, errno);
    // Nothing else of this process leaks into the child: every other descriptor closes at exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < plan.descriptorLimit; ++fd) ::close(fd);
    if (plan.workingDirectory && ::chdir(plan.workingDirectory) != 0) fail(plan, errno);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.executable, plan.argv, plan.envp);
    fail(plan, errno);
}

int descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1 << 20)
        return 1 << 20;
    return static_cast<int>(limit.rlim_cur);
}

// The test runs' cloud key is this process's alone: no child inherits it.
std::vector<char*> childEnvironment() {
    static constexpr std::string_view kWithheld = "TAVLEN_SMOKE_PELLAM_KEY=";
    std::vector<char*> env;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::string_view(*entry).substr(0, kWithheld.size()) != kWithheld) env.push_back(*entry);
    env.push_back(nullptr);
    return env;
}

}  // namespace

int spawnChild(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
               const std::optional<std::filesystem::path>& workingDirectory, int stdoutFd, int stderrFd,
               pid_t& pid, int stdinFd) {
    std::vector<std::string> argvStrings;
    argvStrings.reserve(arguments.size() + 1);
    argvStrings.push_back(executable.string());
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argvStrings.size() + 1);
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    void* stack = ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return errno;
    std::vector<char*> envp = childEnvironment();
    ChildPlan plan{executable.c_str(), argv.data(), envp.data(), workingDirectory ? workingDirectory->c_str() : nullptr,
                   stdinFd, stdoutFd, stderrFd, ::getpid(), descriptorLimit()};

    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // The child shares our memory and this thread waits until it has exec'd or ended, as
    // posix_spawn does: a fork would copy the page tables of a large process on every start.
    const pid_t child = ::clone(becomeChild, static_cast<char*>(stack) + kChildStackBytes,
                                CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The child's frames never returned: under the sanitizer their marks would outlive the stack.
    clearSanitizerMarks(stack, kChildStackBytes);
    ::munmap(stack, kChildStackBytes);
    if (child < 0) return cloneError;
    if (const int error = plan.error; error != 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    pid = child;
    return 0;
}

}  // namespace platform
