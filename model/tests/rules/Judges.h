#pragma once
// Outside programs that judge what the rules wrote: asked for through the one judge rule
// (a missing judge fails under CI), and run through the shell for their output.

#include "platform/system/tests/JudgeRequirement.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <utility>

namespace tavlen::test {

// Runs a shell command and returns its standard output and exit status.
inline std::pair<std::string, int> runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {out, -1};
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace tavlen::test
