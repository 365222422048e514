#pragma once
// The "id" and "method" of a JSON-RPC request whose text cannot be read whole (arguments nested
// past the reader's depth), found without building its values: so that the request is still
// answered under its own id rather than left waiting.
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace mcpkit {

struct JSONRequestHead {
    JSONValue id;  // a number, text or null as the request gave it
    std::optional<std::string> method;

    // The top-level members of an object text; nothing when the text is no object or its id is
    // missing or not a number, text or null. Reads the text once, at any depth, without recursion.
    static std::optional<JSONRequestHead> read(std::string_view text);
};

}  // namespace mcpkit
