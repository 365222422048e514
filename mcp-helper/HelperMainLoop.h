#pragma once
// The orvik-mcp process: MCP over newline-delimited JSON-RPC on standard input and output.
// Protocol methods are answered on the reading thread; tool calls run on workers so that the
// loop keeps reading, and batches run their calls in turn.

#include "mcp-helper/HelperEnvironment.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace orvikmcp {

// Longest input line read; longer ones get the parse error, as the application could never
// take a request of that size anyway.
inline constexpr std::size_t maximumInputLineBytes = 67108864;

// Reads inputFD to its end, writes to outputFD; gives the exit status.
int runHelper(const Environment& environment, int inputFD, int outputFD);

// The line without white space and line breaks at either end (Unicode white space included).
std::string_view trimmedLine(std::string_view line);

}  // namespace orvikmcp
