#pragma once
// Lets test failures show JSON values as their text.

#include "mcp-kit/JSONValue.h"

#include <ostream>

namespace mcpkit {

inline void PrintTo(const JSONValue& value, std::ostream* out) { *out << value.encodedString(); }

}  // namespace mcpkit
