#pragma once
// The one way a test asks for an outside judge (a tool such as ffmpeg or ffprobe, or an
// installed locale). Away from CI a missing judge skips the test, so a developer without the
// tool still gets a useful run; under CI (CI=true) it fails, so a broken install step can
// never turn the judged tests green.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace orviktest {

inline bool underCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// An executable of that name in a folder of PATH.
inline bool toolOnPath(std::string_view tool) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty()) continue;
        std::filesystem::path candidate = std::filesystem::path(std::string(folder)) / std::string(tool);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace orviktest

// Skips (or, under CI, fails) the calling test when `available` is false; `what` names the
// judge in the message.
#define ORVIK_REQUIRE_JUDGE(available, what)                                                         \
    do {                                                                                               \
        if (!(available)) {                                                                            \
            if (::orviktest::underCI()) FAIL() << (what) << " is missing; under CI=true a missing judge fails"; \
            GTEST_SKIP() << (what) << " is missing";                                                   \
        }                                                                                              \
    } while (0)

#define ORVIK_REQUIRE_TOOL(tool) ORVIK_REQUIRE_JUDGE(::orviktest::toolOnPath(tool), "the tool " tool)

// Switches LC_ALL to `name` for the rest of the test (the caller restores it).
#define ORVIK_REQUIRE_LOCALE(name) \
    ORVIK_REQUIRE_JUDGE(std::setlocale(LC_ALL, name) != nullptr, "the locale " name " (package locales-all)")
