/*
 * Reads the process environment into a lookup table and supplies two small helpers, for absolute
 * paths and random identifiers.
 */
#include "mcp-helper/HelperEnvironment.h"

#include "platform/system/Uuid.h"

#include <string_view>

#include <unistd.h>

extern char** environ;

namespace orvikmcp {

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The first equals sign splits the entry, so "A=b=c" gives the value "b=c".
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

// A variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> environmentValue(const Environment& environment, const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::string folder;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        folder = cwd;
        ::free(cwd);
    }
    // Without a known working folder the path stays relative.
    if (folder.empty()) return path;
    // In the root folder the slash is already there, so "x" becomes "/x".
    if (folder.back() != '/') folder.push_back('/');
    return folder + path;
}

std::string randomUUIDText() { return platform::Uuid::random().toString(); }

}  // namespace orvikmcp
