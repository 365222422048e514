#pragma once
// File URLs as the project file stores them ("file:///path", percent-encoded), and the
// local path behind one. This is the program's one rule for reading a file URL: the project
// file, the media probe, the ffmpeg command lines and every other reader use toPath, so a
// URL is either a readable local file to all of them or to none. Only the "file" scheme
// names a local file: any other URL is never turned into a path, so it can't reach a
// decoder or ffmpeg.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::FileURL {

// "file://" + the percent-encoded absolute path.
std::string fromPath(const std::filesystem::path& path);
// The absolute local path of a "file:" URL (an empty or "localhost" host), percent-decoded;
// nullopt for any other scheme, a remote host, a relative path or a bad escape.
std::optional<std::filesystem::path> toPath(std::string_view url);
// The URL's last path component, decoded ("" when it has none).
std::string lastComponent(std::string_view url);
// An absolute URL as saved text: a scheme, a colon, and then only characters a URL may
// hold, every percent sign starting an escape of two hex digits. Letters beyond ASCII are
// let through as they stand in older files.
bool isURLText(std::string_view text);

}  // namespace tavlen::FileURL
