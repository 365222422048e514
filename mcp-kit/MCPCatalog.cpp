/*
 * Puts together the definition of each tool from the batch tools or, failing that, the other tool
 * groups, then adds the "project" property where the tool takes one. Nothing is cached, so each
 * call builds its definitions anew. The listing goes through definition() for every name, so a
 * single name without a definition makes the whole listing throw.
 */
#include "mcp-kit/MCPCatalog.h"

#include "mcp-kit/MCPBatchTools.h"
#include "mcp-kit/tools/ToolDefinitions.h"

#include <string>

namespace mcpkit::MCPCatalog {

JSONValue projectProperty() {
    return JSONValue::object({{"type", "string"}, {"description", "Project; default last opened."}});
}

std::optional<MCPToolDefinition> groupDefinition(MCPToolName name) {
    if (auto batch = MCPBatchTools::definition(name)) return batch;
    return tools::definition(name);
}

JSONValue withProjectProperty(const JSONValue& schema) {
    const JSONValue::Object* members = schema.objectValue();
    // A schema without members or without a "properties" object comes back unchanged.
    if (members == nullptr || members->empty()) return schema;
    const JSONValue* properties = schema["properties"];
    if (properties == nullptr || properties->objectValue() == nullptr) return schema;
    JSONValue::Object withProject = *properties->objectValue();
    // Replaces a "project" property the group may have declared itself, so the wording is the same
    // for all project tools.
    withProject.insert_or_assign("project", projectProperty());
    JSONValue::Object copy = *members;
    copy.insert_or_assign("properties", JSONValue(std::move(withProject)));
    return copy;
}

MCPToolDefinition definition(MCPToolName name) {
    std::optional<MCPToolDefinition> built = groupDefinition(name);
    if (!built) throw std::logic_error("no definition for the tool " + std::string(rawValue(name)));
    if (takesProject(name)) built->inputSchema = withProjectProperty(built->inputSchema);
    return *built;
}

std::vector<MCPToolName> listed(const MCPProviderSet&) {
    // Tools of a disabled provider stay listed; their calls explain what is missing.
    return std::vector<MCPToolName>(kAllToolNames.begin(), kAllToolNames.end());
}

JSONValue listJSON(const MCPProviderSet& providers) {
    JSONValue::Array tools;
    for (MCPToolName name : listed(providers)) tools.push_back(definition(name).json());
    return tools;
}

JSONValue listJSON() { return listJSON(allProviders()); }

}  // namespace mcpkit::MCPCatalog
