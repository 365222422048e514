#pragma once
// Which texts of a library manifest form addresses the library may use: absolute, of an allowed
// scheme, with a host, and of the characters an address may hold (percent escapes well formed).
#include <string_view>

namespace tavlen::AudioLibraryURL {

// Longest address accepted.
inline constexpr std::size_t kMaxBytes = 8192;

// An absolute "https" address with a host: files and covers are downloaded, so nothing else.
bool isHTTPS(std::string_view text);
// An absolute "http" or "https" address with a host: a link that is only shown or opened.
bool isWeb(std::string_view text);

}  // namespace tavlen::AudioLibraryURL
