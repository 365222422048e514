#include "platform/system/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// What the child needs, made before the fork: between fork and exec the child of a threaded
// process may only make async-signal-safe calls, so nothing there allocates.
struct ChildPlan {
    const char* executable;
    char* const* argv;
    const char* workingDirectory;  // or null
    int stdinFd;
    int stdoutFd;
    int stderrFd;
    int report;  // write end of the close-on-exec pipe that carries a failure's errno
    pid_t parent;
    int descriptorLimit;  // for kernels without close_range's close-on-exec mode
};

[[noreturn]] void fail(const ChildPlan& plan, int error) {
    ssize_t n;
    do {
        n = ::write(plan.report, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::_exit(127);
}

[[noreturn]] void becomeChild(const ChildPlan& plan) {
    // Handlers are this process's code: none of them may run in the child, so every signal
    // stays blocked until its action is the default.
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
    // Nothing else of this process leaks into the child: every other descriptor closes at exec,
    // the report pipe with them.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < plan.descriptorLimit; ++fd)
            if (fd != plan.report) ::close(fd);
    }
    if (plan.workingDirectory && ::chdir(plan.workingDirectory) != 0) fail(plan, errno);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.executable, plan.argv, environ);
    fail(plan, errno);
}

int descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1 << 20)
        return 1 << 20;
    return static_cast<int>(limit.rlim_cur);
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

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const ChildPlan plan{executable.c_str(), argv.data(), workingDirectory ? workingDirectory->c_str() : nullptr,
                         stdinFd, stdoutFd, stderrFd, report[1], ::getpid(), descriptorLimit()};

    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // _Fork runs no fork handlers: the child only calls the kernel before it execs.
    const pid_t child = ::_Fork();
    if (child == 0) becomeChild(plan);
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return forkError;
    }
    // End of file: the exec succeeded and closed the pipe. Otherwise the child's errno.
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return childError != 0 ? childError : ECHILD;
    }
    pid = child;
    return 0;
}

}  // namespace platform
