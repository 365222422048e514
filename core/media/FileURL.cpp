/*
 * Converts between local paths and file URLs, and checks whether a text has the form of a URL.
 * fromPath escapes bytes one by one and toPath reverses that, refusing whatever does not clearly
 * name an absolute local file. lastComponent tries toPath first and falls back to cutting the raw
 * text, so it also gives a name for other schemes. The functions share no state.
 */
#include "core/media/FileURL.h"

#include <cctype>

namespace tavlen::FileURL {

// Percent, question mark, hash and space are not in this list and get escaped. toPath depends on
// it: it refuses a bare "?" or "#" and reads every percent sign as an escape.
static bool keepsPlain(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
           c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

std::string fromPath(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        if (keepsPlain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::filesystem::path> toPath(std::string_view url) {
    constexpr std::string_view scheme = "file:";
    if (url.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // A query or fragment is no part of a local path.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Both hex digits must lie inside the text: "/%41" passes, while "/%4" is refused
            // instead of being read past its end.
            if (i + 2 >= rest.size()) return std::nullopt;
            int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            char c = static_cast<char>(hi * 16 + lo);
            // A zero byte would end the path early in system calls that take C strings, so another
            // file than the one written could be opened.
            if (c == '\0') return std::nullopt;
            decoded += c;
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    return std::filesystem::path(decoded);
}

std::string lastComponent(std::string_view url) {
    if (auto p = toPath(url)) {
        std::filesystem::path path = *p;
        while (path.has_parent_path() && path.filename().empty()) path = path.parent_path();
        return path.filename().string();
    }
    // For text toPath refuses. The query or fragment goes first, since a slash inside it would be
    // taken for the last separator: "x:a/b.mp4?c/d" gives "b.mp4". Escapes stay as written on this
    // route.
    std::string_view s = url;
    std::size_t cut = s.find_first_of("?#");
    if (cut != std::string_view::npos) s = s.substr(0, cut);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    std::size_t slash = s.rfind('/');
    return std::string(slash == std::string_view::npos ? s : s.substr(slash + 1));
}

// An absolute URL as saved text: a scheme, a colon, and then only characters a URL may
// hold, every percent sign starting an escape of two hex digits. Letters beyond ASCII are
// let through as they stand in older files.
bool isURLText(std::string_view s) {
    // Plain ASCII tests are used because the answers of std::isalpha and its kin depend on the C
    // locale.
    auto alpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    auto hex = [&](unsigned char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    std::size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || !alpha(static_cast<unsigned char>(s[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // The percent sign is left out on purpose, so that it reaches the escape test below.
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = colon + 1; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || alpha(c) || digit(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos) continue;
        if (c == '%' && i + 2 < s.size() && hex(static_cast<unsigned char>(s[i + 1])) &&
            hex(static_cast<unsigned char>(s[i + 2]))) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace tavlen::FileURL
