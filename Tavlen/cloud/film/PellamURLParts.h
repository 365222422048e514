#pragma once
// A URL split as RFC 3986 reads it, strictly: the official film path judges the addresses an AI
// or the service hands it (image inputs, result links) by these parts, never by a looser parse.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::url {

struct URLParts {
    std::string scheme;
    bool hasAuthority = false;
    bool hasUser = false;
    bool hasPassword = false;
    std::string host;  // as written, IP literals with their brackets
    std::string path;  // still percent-encoded
    bool hasQuery = false;
    bool hasFragment = false;
};

// Nullopt when the text is not a URL with a scheme made only of the characters RFC 3986 allows
// in each part (with well-formed percent escapes).
std::optional<URLParts> parseURL(std::string_view text);
// The percent escapes of `text` decoded to bytes; other characters as they are.
std::string percentDecoded(std::string_view text);

}  // namespace tavlen::url
