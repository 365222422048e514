#pragma once
// Runs a test's body in a forked child, so that what it changes (a mount namespace of its own, a
// file size limit) stays there, and answers the text the body returned.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace orvik_tests {

inline std::string answerOfAChild(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(pipe[0]);
        const std::string said = body();
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string heard;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) heard.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return heard;
}

}  // namespace orvik_tests
