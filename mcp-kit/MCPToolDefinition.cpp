/*
 * Stores one tool's texts, schema and flags and renders them as a JSON object without consuming
 * them, so json() can be called repeatedly.
 */
#include "mcp-kit/MCPToolDefinition.h"

#include <utility>

namespace mcpkit {

// The parameters hide the members here: code added to the body would read a moved-from title.
MCPToolDefinition::MCPToolDefinition(MCPToolName name, std::string title, std::string description,
                                     JSONValue input, bool readOnly, bool destructive, bool openWorld)
    : name(name),
      title(std::move(title)),
      description(std::move(description)),
      inputSchema(std::move(input)),
      readOnly(readOnly),
      destructive(destructive),
      openWorld(openWorld) {}

// A default-built definition has name value 0 and so lists as "get_status".
JSONValue MCPToolDefinition::json() const {
    return JSONValue::object({
        {"name", rawValue(name)},
        {"title", title},
        {"description", description},
        {"inputSchema", inputSchema},
        {"annotations", JSONValue::object({
                            {"title", title},
                            {"readOnlyHint", readOnly},
                            {"destructiveHint", destructive},
                            {"idempotentHint", readOnly},
                            {"openWorldHint", openWorld},
                        })},
    });
}

}  // namespace mcpkit
