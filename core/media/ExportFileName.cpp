#include "core/media/ExportFileName.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"

namespace tavlen::ExportFileName {
namespace {

// The text without white space and line breaks (Unicode White_Space) at both ends.
std::string trimmed(std::string_view s) { return std::string(platform::text::trimWhiteSpace(s)); }

// Byte offset where the last `characters` user-perceived characters of `s` begin, or nothing
// when `s` has fewer.
std::optional<std::size_t> lastCharactersStart(std::string_view s, std::size_t characters) {
    const auto bounds = platform::text::graphemeBoundaries(s);  // 0, ..., s.size()
    if (bounds.size() < characters + 1) return std::nullopt;
    return bounds[bounds.size() - 1 - characters];
}

}  // namespace

std::string stem(std::string_view sourceName, std::string_view droppingExtension, std::string_view fallback) {
    std::string s = trimmed(sourceName);
    std::replace(s.begin(), s.end(), '/', '-');
    std::replace(s.begin(), s.end(), ':', '-');
    if (!droppingExtension.empty()) {
        // As many characters as the dot and the extension hold, compared without case.
        const std::string suffix = "." + std::string(droppingExtension);
        const auto start = lastCharactersStart(s, platform::text::graphemeCount(suffix));
        if (start && platform::text::caseFolded(std::string_view(s).substr(*start)) ==
                         platform::text::caseFolded(suffix))
            s.erase(*start);
    }
    std::size_t dots = 0;
    while (dots < s.size() && s[dots] == '.') ++dots;
    s.erase(0, dots);
    s = trimmed(s);
    return s.empty() ? std::string(fallback) : s;
}

std::filesystem::path unoccupied(const std::filesystem::path& folder, std::string_view stem,
                                 std::string_view pathExtension,
                                 const std::function<bool(const std::filesystem::path&)>& exists) {
    auto candidate = [&](const std::string& name) {
        std::string file = name;
        if (!pathExtension.empty()) file += "." + std::string(pathExtension);
        return folder / file;
    };
    std::filesystem::path first = candidate(std::string(stem));
    if (!exists(first)) return first;
    // No upper number: the test is the caller's, and counts the disk and its own promises.
    for (std::uint64_t n = 2;; ++n) {
        std::filesystem::path next = candidate(std::string(stem) + " " + std::to_string(n));
        if (!exists(next)) return next;
    }
}

}  // namespace tavlen::ExportFileName
