#pragma once
// What the key tests need to run the outside judges (openssl, secret-tool, gdbus, stat) and
// their own child, and to show a secret in a failure without giving it away.
#include "Tavlen/cloud/key/KeychainSecret.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace keytest {

struct Run {
    int exitCode = -1;  // -1 when it could not start or was killed
    std::string out;    // standard output and standard error together
};

// The program of that name on PATH, or nothing.
std::optional<std::filesystem::path> onPath(const std::string& name);
// Runs `argv` (argv[0] looked up on PATH unless it is a path) with `input` on standard input.
Run run(const std::vector<std::string>& argv, const std::string& input = {});
// The secret as a failure may show it: its length only.
std::string masked(std::string_view secret);
// Whether the judges of a case are all there; when one is missing the case skips, or fails
// under CI=true. Gives the message to skip or fail with, or nothing.
std::optional<std::string> missingJudge(const std::vector<std::string>& programs);

}  // namespace keytest

namespace tavlen {
// Failures show a read's outcome with the key masked.
inline void PrintTo(const KeychainSecret::ReadResult& result, std::ostream* out) { *out << result.description(); }
}  // namespace tavlen

// Skips (or fails under CI=true) when one of the programs is not installed.
#define KEYTEST_REQUIRE_JUDGES(...)                                                   \
    do {                                                                              \
        if (auto why = keytest::missingJudge({__VA_ARGS__})) {                        \
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") \
                FAIL() << *why;                                                       \
            GTEST_SKIP() << *why;                                                     \
        }                                                                             \
    } while (false)
