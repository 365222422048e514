#pragma once
// Strict decoding of bytes in a named character encoding: fails instead of substituting.
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// `encoding` is a converter name: "UTF-8", "UTF-16LE", "UTF-16BE", "GBK", "windows-936", ...
// Gives UTF-8 text, or nothing when a byte sequence is invalid or the name is unknown.
std::optional<std::string> decodeStrict(std::string_view bytes, const char* encoding);
// Whether the bytes are well-formed UTF-8 (zero bytes included).
bool isValidUtf8(std::string_view bytes);

}  // namespace platform::text
