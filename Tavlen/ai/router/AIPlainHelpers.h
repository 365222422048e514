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

// Without the spaces and tabs at both ends (the trimming of tool arguments and front matter).
inline std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether anything is at the path; an error reading it counts as nothing there.
inline bool exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace tavlen
