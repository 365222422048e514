#pragma once
// The one way this program starts a child process: no shell, every descriptor of ours closed
// but the three it is handed, no blocked or ignored signal, and a child that dies with us.
// Qt-free and standard-only.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts `executable` (a path, never looked up in PATH) with `arguments` after its own name.
// Its output goes to `stdoutFd` and `stderrFd`, its input comes from `stdinFd`, or from
// /dev/null when that is negative; it runs in `workingDirectory` when one is given. Every
// signal starts at its default action and none is blocked.
//
// The child gets SIGKILL as soon as the thread that started it ends, so a crash or a SIGKILL of
// this process never leaves a child behind: call it on a thread that waits for the child (every
// runner here blocks until it has reaped its child).
//
// The calling thread waits until the child has exec'd (as with posix_spawn, the child shares
// this process's memory until then, so a start costs the same in a large process). Gives 0 and
// the child's id, or the errno of what failed (exec included: a missing or non-executable file
// is reported here, not as an exit status).
int spawnChild(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
               const std::optional<std::filesystem::path>& workingDirectory, int stdoutFd, int stderrFd,
               pid_t& pid, int stdinFd = -1);

}  // namespace platform
