#pragma once
// Unicode canonical equivalence of UTF-8 text, standard-only (the MCP kit uses it): "é" written
// precomposed equals "e" followed by the combining acute accent. Two texts are equivalent when
// their canonical decompositions (NFD) are the same code points.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// The NFD of the text as code points. A byte that is not part of well-formed UTF-8 stays a unit
// of its own (0x110000 + the byte), so malformed text compares byte by byte.
std::u32string canonicalDecomposition(std::string_view utf8);

bool canonicallyEquivalent(std::string_view a, std::string_view b);

// A hash that agrees with canonicallyEquivalent (equivalent texts hash alike).
std::size_t canonicalHash(std::string_view utf8) noexcept;

}  // namespace platform::text
