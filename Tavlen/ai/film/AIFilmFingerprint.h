#pragma once
// Production fingerprints: the SHA-256 of a JSON value's sorted compact text, as 64 lower-case
// hexadecimal digits. Every evidence field of a plan holds one, so the text form must never
// drift: it rests on JSONValue's one number writer.
#include "mcp-kit/JSONValue.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavlen::AIFilmProductionEvidence {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view bytes);
// The digest's bytes as two-digit lower-case strings, in order.
std::vector<std::string> hexDigits(const Digest& digest);
// SHA-256 of value.encodedString()'s UTF-8 bytes, hex digits joined.
std::string fingerprint(const mcpkit::JSONValue& value);
// True for exactly 64 lower-case hexadecimal digits.
bool isFingerprint(std::string_view text);

}  // namespace tavlen::AIFilmProductionEvidence
