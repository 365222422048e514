#pragma once
// Runs an outside judge (mecab, uconv) on a text given on its standard input and answers what it
// printed, for the tests that compare our readings with the tools'.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orviktest {

// Nothing printed (or a failed start) gives an empty answer.
inline std::string judgeOutput(const std::vector<std::string>& command, const std::string& input) {
    ::signal(SIGPIPE, SIG_IGN);  // a judge that stops reading early must not end the test run
    int in[2];
    int out[2];
    if (::pipe(in) != 0) return {};
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        std::vector<std::string> args = command;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The inputs are small: the judge reads all of it before its output could fill the pipe.
    for (std::size_t at = 0; at < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + at, input.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    std::string heard;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) heard.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return heard;
}

}  // namespace orviktest
