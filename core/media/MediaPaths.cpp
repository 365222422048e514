#include "core/media/MediaPaths.h"

#include <cctype>
#include <system_error>

namespace tavlen::MediaPaths {
namespace {

// The scheme of "scheme:rest" when the text starts with one (RFC 3986 letters), else empty.
// A one-letter scheme is not taken as a URL scheme.
std::string_view schemeOf(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return {};
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i > 1 ? text.substr(0, i) : std::string_view{};
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::filesystem::path localFilePath(std::string_view text) {
    std::string_view scheme = schemeOf(text);
    if (scheme.empty()) return MediaPaths::absolute(std::filesystem::path(std::string(text)));
    std::string lower;
    for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "file") {
        throw NotLocalFileError("Only local files can be used; \"" + std::string(text) +
                                "\" is not a local file.");
    }
    std::string_view rest = text.substr(scheme.size() + 1);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        std::string_view host = slash == std::string_view::npos ? rest : rest.substr(0, slash);
        if (!host.empty() && host != "localhost") {
            throw NotLocalFileError("Only local files can be used; \"" + std::string(text) +
                                    "\" names another computer.");
        }
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    if (decoded.empty() || decoded.find('\0') != std::string::npos) {
        throw NotLocalFileError("\"" + std::string(text) + "\" does not name a file.");
    }
    return MediaPaths::absolute(decoded);
}

std::filesystem::path absolute(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) abs = path;
    return abs.lexically_normal();
}

std::string ffmpegFileArgument(const std::filesystem::path& path) {
    return "file:" + MediaPaths::absolute(path).string();
}

}  // namespace tavlen::MediaPaths
