/*
 * Starts the application's executable as a detached child and checks whether a folder holds that
 * executable. spawnDetached collects file actions and attributes for posix_spawn, carries one
 * error code through all steps, and gives back that code's text or nothing on success. The new
 * process's id stays with a background thread, so callers get no handle to it.
 */
#include "mcp-helper/AppLaunch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvikmcp {

// stat follows links, so a link to a regular file counts. The file type has to be checked because
// a folder of that name can pass the X_OK test too.
bool bundleHoldsApp(const std::string& folder) {
    const std::string executable = folder + "/" + appExecutableName;
    struct stat info {};
    return ::stat(executable.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(executable.c_str(), X_OK) == 0;
}

std::optional<std::string> spawnDetached(const std::string& executable, bool searchPath) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int error = posix_spawn_file_actions_init(&actions)) return std::string(std::strerror(error));
    if (int error = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        return std::string(std::strerror(error));
    }
    // The first failing step sets this and the later ones are skipped, so the process is spawned
    // only when all of its settings were accepted, and both objects are still destroyed below.
    int error = 0;
    for (int fd = 0; fd < 3 && error == 0; ++fd)
        error = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // The helper's pipes to the AI client and its sockets must not live on in the application.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A blocked-signal mask survives the start of a new program, so the child gets an empty one.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // the helper ignores it; the application must not inherit that
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without their flags, the mask and the default signals set above would have no effect.
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                         POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    if (error == 0) {
        char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
        error = searchPath ? posix_spawnp(&child, executable.c_str(), &actions, &attributes, argv, environ)
                           : posix_spawn(&child, executable.c_str(), &actions, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn calls return the error code themselves, so errno is not used here.
    if (error != 0) return std::string(std::strerror(error));
    // Reap the application when it quits before the helper, so no zombie is left behind.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

}  // namespace orvikmcp
