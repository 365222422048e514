#pragma once
// jq as the judge of JSON text: what `filter` makes of `json`, its output without the last line
// break; empty when jq could not run. Tests first require the tool (ORVIK_REQUIRE_TOOL("jq")).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace orviktest {

inline std::string jqOf(const std::string& json, const std::string& filter, const std::string& flags = "-c") {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orvik-jq-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file, std::ios::binary) << json;
    // The filter is the test's own text; single quotes inside it are closed and reopened.
    std::string quoted;
    for (char c : filter) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string command = "jq " + flags + " '" + quoted + "' '" + file.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    std::filesystem::remove(file);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace orviktest
