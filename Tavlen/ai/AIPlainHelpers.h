#pragma once
// Small helpers that several AI tool files share.
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tavlen {

// ASCII lower case (tool names, enumerations and IDs are ASCII).
inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether anything is at the path; an error reading it counts as nothing there.
inline bool exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace tavlen
