#pragma once
// The lower-case hexadecimal SHA-256 digests that bind official film work: of raw bytes, and of
// a JSON value's encoded text (members sorted by name, "/" not escaped, "null" when the value
// cannot be written). Light on purpose, so that any layer above may share it.
#include "mcp-kit/JSONValue.h"

#include <string>
#include <string_view>

namespace tavlen::film {

// 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
// sha256Hex of value.encodedString(); a string value is digested with its quotation marks.
std::string jsonDigest(const mcpkit::JSONValue& value);

}  // namespace tavlen::film
