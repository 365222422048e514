#pragma once
// UTF-16 views of UTF-8 text. Invalid UTF-8 bytes count as one UTF-16 unit each (U+FFFD).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

std::int64_t utf16Length(std::string_view utf8);
// Byte offset of a UTF-16 offset; nothing when it is negative, past the end or inside a
// surrogate pair.
std::optional<std::size_t> utf8Offset(std::string_view utf8, std::int64_t utf16Offset);
// UTF-16 offset of a byte offset (clamped to the text; a byte inside a character counts as the
// character's start).
std::int64_t utf16Offset(std::string_view utf8, std::size_t byteOffset);
// The UTF-8 text of the UTF-16 range; nothing when the range does not fall on character
// boundaries within the text.
std::optional<std::string> utf16Substring(std::string_view utf8, std::int64_t location,
                                          std::int64_t length);
// UTF-8 to UTF-16 and back (invalid input becomes U+FFFD).
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

}  // namespace platform::text
