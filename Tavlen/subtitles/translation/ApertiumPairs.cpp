/*
 * Turns the mode files of a folder into a list of language pairs sorted by mode name, and searches
 * such a list by language instead of by spelling. The folder is read on each call to installed();
 * find() sees only the list handed to it, so a pair added later needs a new list. Looking up tools
 * on PATH is independent of the pairs.
 */
#include "Tavlen/subtitles/translation/ApertiumPairs.h"

#include "core/tracks/SubtitleLanguageDetection.h"
#include "platform/text/Locales.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace tavlen::ApertiumPairs {

namespace {

// ASCII lower case only: "cat_valencia" fails on its length and "EN" on its case.
bool isCode(std::string_view code) {
    return (code.size() == 2 || code.size() == 3) &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::filesystem::path modesFolder() {
    if (const char* data = std::getenv("APERTIUM_DATADIR"); data && *data) return std::filesystem::path(data) / "modes";
    return "/usr/share/apertium/modes";
}

std::vector<Pair> installed(const std::filesystem::path& modes) {
    std::vector<Pair> pairs;
    std::error_code ec;
    // The error_code overloads keep a missing folder from throwing: ec is set, the body doesn't
    // run and the list stays empty. A failure midway ends the loop with the pairs read so far.
    for (std::filesystem::directory_iterator it(modes, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".mode" || !it->is_regular_file(ec)) continue;
        const std::string name = file.stem().string();
        const std::size_t dash = name.find('-');
        if (dash == std::string::npos || name.find('-', dash + 1) != std::string::npos) continue;
        const std::string_view from = std::string_view(name).substr(0, dash);
        const std::string_view to = std::string_view(name).substr(dash + 1);
        if (!isCode(from) || !isCode(to)) continue;
        pairs.push_back({name, platform::text::shortLanguageCode(from), platform::text::shortLanguageCode(to)});
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.mode < b.mode; });
    return pairs;
}

// An identifier without a key matches nothing, not even itself.
bool sameLanguage(std::string_view a, std::string_view b) {
    const auto keyA = SubtitleLanguageDetection::languageKey(a);
    const auto keyB = SubtitleLanguageDetection::languageKey(b);
    return keyA && keyB && *keyA == *keyB;
}

std::optional<Pair> find(const std::vector<Pair>& pairs, std::string_view source, std::string_view target) {
    // The first match wins, so with a list from installed() the lowest mode name is taken.
    for (const Pair& p : pairs)
        if (sameLanguage(p.source, source) && sameLanguage(p.target, target)) return p;
    return std::nullopt;
}

std::filesystem::path tool(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Empty and relative entries are passed over, so the current directory isn't searched
        // through them.
        if (!folder.empty() && folder.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        // Has to come before the removal: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last folder forever.
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace tavlen::ApertiumPairs
