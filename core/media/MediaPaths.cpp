/*
 * Turns user-given text or paths into absolute local paths and into the "file:" arguments ffmpeg
 * gets. localFilePath tells plain paths from URLs by their scheme and throws for what is not
 * local; the two argument functions take paths and do not check that a file exists.
 */
#include "core/media/MediaPaths.h"

#include "core/media/FileURL.h"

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
        // A single letter before the colon, as in "C:", makes the text a plain path. A slash met
        // before any colon does the same, so "./clip:1.mp4" is a path, while "clip:1.mp4" is
        // refused for its scheme "clip".
        if (c == ':') return i > 1 ? text.substr(0, i) : std::string_view{};
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

}  // namespace

std::filesystem::path localFilePath(std::string_view text) {
    std::string_view scheme = schemeOf(text);
    if (scheme.empty()) return MediaPaths::absolute(std::filesystem::path(std::string(text)));
    std::string lower;
    for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // toPath would refuse other schemes too; testing here gives them their own message.
    if (lower != "file") {
        throw NotLocalFileError("Only local files can be used; \"" + std::string(text) +
                                "\" is not a local file.");
    }
    std::optional<std::filesystem::path> path = FileURL::toPath(text);
    if (!path) {
        throw NotLocalFileError("Only local files can be used; \"" + std::string(text) +
                                "\" does not name a file on this computer.");
    }
    return MediaPaths::absolute(*path);
}

std::filesystem::path absolute(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form does not throw when the current folder can't be read; the path is then
    // only normalised. Normalising works on the text alone, so symbolic links are not resolved.
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) abs = path;
    return abs.lexically_normal();
}

std::string ffmpegFileArgument(const std::filesystem::path& path) {
    return "file:" + MediaPaths::absolute(path).string();
}

std::string ffmpegRunFolderArgument(const std::filesystem::path& path) {
    if (path.is_absolute()) return ffmpegFileArgument(path);
    return "file:" + path.lexically_normal().string();
}

}  // namespace tavlen::MediaPaths
