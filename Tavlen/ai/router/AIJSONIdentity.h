#pragma once
// Whether two JSON values are written as the very same text. Stricter than JSONValue's ==, which
// compares texts by canonical equivalence and numbers by value (-0 equals 0): here texts must be
// byte for byte alike and numbers bit for bit, so that an answer written for one value is the
// answer for the other.
#include "mcp-kit/JSONValue.h"

namespace tavlen {

// Arrays and objects held in the same shared storage are identical at once; others compare
// element by element (keys byte for byte).
bool identicalJSON(const mcpkit::JSONValue& a, const mcpkit::JSONValue& b) noexcept;

}  // namespace tavlen
