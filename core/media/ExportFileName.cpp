#include "core/media/ExportFileName.h"

#include <algorithm>
#include <cctype>

namespace tavlen::ExportFileName {
namespace {

bool isWhitespaceOrNewline(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trim(std::string s) {
    // Unicode spaces beyond ASCII are also trimmed (no-break space, ideographic space ...).
    static const std::string_view wide[] = {"\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                            "\xC2\x85"};
    bool changed = true;
    while (changed && !s.empty()) {
        changed = false;
        if (isWhitespaceOrNewline(s.front())) { s.erase(0, 1); changed = true; continue; }
        if (isWhitespaceOrNewline(s.back())) { s.pop_back(); changed = true; continue; }
        for (auto w : wide) {
            if (s.size() >= w.size() && std::string_view(s).substr(0, w.size()) == w) {
                s.erase(0, w.size()); changed = true; break;
            }
            if (s.size() >= w.size() && std::string_view(s).substr(s.size() - w.size()) == w) {
                s.erase(s.size() - w.size()); changed = true; break;
            }
        }
    }
    return s;
}

std::string lowerASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string stem(std::string_view sourceName, std::string_view droppingExtension, std::string_view fallback) {
    std::string s = trim(std::string(sourceName));
    std::replace(s.begin(), s.end(), '/', '-');
    std::replace(s.begin(), s.end(), ':', '-');
    if (!droppingExtension.empty()) {
        std::string suffix = "." + lowerASCII(droppingExtension);
        std::string lower = lowerASCII(s);
        if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0) {
            s.erase(s.size() - suffix.size());
        }
    }
    std::size_t dots = 0;
    while (dots < s.size() && s[dots] == '.') ++dots;
    s.erase(0, dots);
    s = trim(std::move(s));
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
    for (unsigned long long n = 2;; ++n) {
        std::filesystem::path p = candidate(std::string(stem) + " " + std::to_string(n));
        if (!exists(p)) return p;
    }
}

}  // namespace tavlen::ExportFileName
