#pragma once
// Outside programs that judge what the rules wrote. Under CI a missing judge fails the
// test instead of skipping it, so a broken install step cannot pass unnoticed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tavlen::test {

inline bool haveTool(const std::string& name) {
    const std::string probe = "command -v " + name + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

inline bool underCI() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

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

#define ORVIK_REQUIRE_JUDGE(name)                                                        \
    do {                                                                                 \
        if (!::tavlen::test::haveTool(name)) {                                           \
            if (::tavlen::test::underCI()) FAIL() << name << " is missing under CI";     \
            GTEST_SKIP() << name << " is not installed";                                 \
        }                                                                                \
    } while (false)
