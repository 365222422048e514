#pragma once
// Subtitle file bytes to UTF-8 text: byte-order mark, UTF-8, a UTF-16 guess, then GBK.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::TextDecoding {

// The decoded text (UTF-8, mark removed), or nothing when no encoding accepts the bytes.
std::optional<std::string> decode(std::string_view bytes);
// The same for bytes the caller gives up: UTF-8 text (the common case) keeps their buffer
// instead of being copied.
std::optional<std::string> decode(std::string&& bytes);

}  // namespace tavlen::TextDecoding
