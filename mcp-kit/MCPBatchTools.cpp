/*
 * Describes each batch tool twice, starting from a table row that ties it to its single-edit tool.
 * The listed definition is short: an entry declares only its id and leaves its other fields open.
 * The checking schema takes the catalogue's finished definitions of both tools and puts the single
 * tool's full entry schema in place of the short one. The catalogue itself calls definition()
 * here, so that function must not ask the catalogue for the same tool, or the two would call each
 * other without end.
 */
#include "mcp-kit/MCPBatchTools.h"

#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/MCPSchema.h"

#include <string>
#include <string_view>

namespace mcpkit::MCPBatchTools {

namespace {

struct Source {
    MCPToolName tool;
    std::string_view key;
    std::string_view id;
    std::string_view need;
    std::string_view example;
};

// Absent for a tool that is not a batch tool. Both public functions pass that on as their own
// absent result, which lets the catalogue try any name here before its other groups.
std::optional<Source> source(MCPToolName batch) {
    switch (batch) {
        case MCPToolName::editClips:
            return Source{MCPToolName::editClip, "clips", "clip_id", "clip trims/moves/volumes",
                          R"({"clips":[{"clip_id":"c1","volume_db":-6}]})"};
        case MCPToolName::setTexts:
            return Source{MCPToolName::setText, "texts", "text_id", "title/text changes",
                          R"({"texts":[{"text_id":"t1","text":"Review title","font_size":36}]})"};
        case MCPToolName::setShapes:
            return Source{MCPToolName::setShape, "shapes", "shape_id", "shape/style changes",
                          R"({"shapes":[{"shape_id":"s1","color":"#FFAA00"}]})"};
        default: return std::nullopt;
    }
}

JSONValue::Object objectOrEmpty(const JSONValue* value) {
    if (value != nullptr && value->objectValue() != nullptr) return *value->objectValue();
    return {};
}

}  // namespace

std::optional<MCPToolDefinition> definition(MCPToolName tool) {
    const auto src = source(tool);
    if (!src) return std::nullopt;
    const std::string single(rawValue(src->tool));
    // Clips can only be edited here, so each entry must say which one. An entry for a text or
    // shape may leave the id out, which adds a new one.
    const bool idRequired = tool == MCPToolName::editClips;

    std::string description = "Batch " + std::string(src->need) + "; fields/defaults: " + single +
                              ". Use get_timeline ids; examples use placeholders.\nExample: " +
                              std::string(src->example) + "\n1-" + std::to_string(maximumItems) +
                              " ordered entries/results. All validate before one undo; zero-based errors "
                              "apply nothing. Omitted fields stay; repeated ids repeat edits. ";
    description += idRequired ? "Overlaps checked per entry; move obstructions first."
                              : "Omit id to add; start defaults to the initial playhead.";
    description += " Final states returned; one project per batch.";

    JSONValue::Array required;
    if (idRequired) required.emplace_back(src->id);
    // Open to additional properties because only the id is declared: a client that checks calls
    // against this schema would otherwise refuse fields such as volume_db. The description sends
    // the reader to the single tool for those.
    const JSONValue items = JSONValue::object({
        {"type", "object"},
        {"properties", JSONValue::object({{std::string(src->id), JSONValue::object({{"type", "string"}})}})},
        {"additionalProperties", true},
        {"required", JSONValue(std::move(required))},
    });
    const JSONValue entries = JSONValue::object({
        {"type", "array"},
        {"items", items},
        {"description", "Arguments of " + single + "."},
        {"minItems", 1},
        {"maxItems", maximumItems},
    });
    const std::string key(src->key);
    JSONValue schema = MCPSchema::object(JSONValue::Object{{key, entries}}, {key});
    return MCPToolDefinition(tool, "Batch " + single, description, std::move(schema), false, false, false);
}

std::optional<JSONValue> validationSchema(MCPToolName tool) {
    const auto src = source(tool);
    if (!src) return std::nullopt;

    // This is the catalogue's completed form, so it already holds "project" when the single tool
    // takes one.
    const JSONValue singleSchema = MCPCatalog::definition(src->tool).inputSchema;
    JSONValue::Object entry = singleSchema.objectValue() ? *singleSchema.objectValue() : JSONValue::Object{};
    JSONValue::Object properties = objectOrEmpty(singleSchema["properties"]);
    // The project is chosen once for the whole batch, so an entry must not offer a field for it.
    properties.erase("project");
    if (tool == MCPToolName::setShapes) {
        // The single tool accepts "length" as another name for "width".
        if (const auto width = properties.find("width"); width != properties.end())
            properties.insert_or_assign("length", width->second);
        else
            properties.erase("length");
    }
    entry.insert_or_assign("properties", JSONValue(std::move(properties)));

    // Starting from the listed schema keeps what surrounds the entries, such as the limits of 1
    // and 100 items. For editClips only properties.clips.items changes, from the short entry to
    // the single tool's schema.
    const JSONValue listed = MCPCatalog::definition(tool).inputSchema;
    JSONValue::Object top = listed.objectValue() ? *listed.objectValue() : JSONValue::Object{};
    JSONValue::Object topProperties = objectOrEmpty(listed["properties"]);
    const std::string key(src->key);
    const auto found = topProperties.find(key);
    JSONValue::Object array = objectOrEmpty(found == topProperties.end() ? nullptr : &found->second);
    array.insert_or_assign("items", JSONValue(std::move(entry)));
    topProperties.insert_or_assign(key, JSONValue(std::move(array)));
    top.insert_or_assign("properties", JSONValue(std::move(topProperties)));
    return JSONValue(std::move(top));
}

}  // namespace mcpkit::MCPBatchTools
