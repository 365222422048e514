/*
 * Checks the batch tools in their two forms: the short definition shown in the tool list, and the
 * full schema used for checking arguments. The listed form describes an entry by its id alone and
 * lets other fields through, while the checking form must carry the fields of the matching single
 * tool. Expected values come partly from the catalog, so a batch tool that drifts from its single
 * tool fails here.
 */
#include "mcp-kit/MCPBatchTools.h"

#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
namespace batch = mcpkit::MCPBatchTools;

namespace {

// Each step yields null for a missing key, and the walk then ends with null instead of going on.
// The returned pointer leads into root, so root must outlive it.
const JSONValue* path(const JSONValue& root, std::initializer_list<std::string_view> keys) {
    const JSONValue* at = &root;
    for (std::string_view key : keys) {
        if (at == nullptr) return nullptr;
        at = (*at)[key];
    }
    return at;
}

}  // namespace

TEST(BatchTools, ListedDefinitions) {
    struct Case {
        MCPToolName tool;
        std::string_view title, key, id;
        // Editing needs an existing clip, so its id is required; texts and shapes can be added
        // without one.
        bool idRequired;
    };
    const Case cases[] = {
        {MCPToolName::editClips, "Batch edit_clip", "clips", "clip_id", true},
        {MCPToolName::setTexts, "Batch set_text", "texts", "text_id", false},
        {MCPToolName::setShapes, "Batch set_shape", "shapes", "shape_id", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title));
        const auto definition = batch::definition(c.tool);
        ASSERT_TRUE(definition);
        EXPECT_EQ(definition->title, c.title);
        EXPECT_FALSE(definition->readOnly || definition->destructive || definition->openWorld);
        const JSONValue listed = mcpkit::MCPCatalog::definition(c.tool).inputSchema;
        // Just the list of entries is required; project is listed but may be left out.
        EXPECT_EQ(*listed["required"], JSONValue::array({c.key}));
        const JSONValue& entries = *path(listed, {"properties", c.key});
        EXPECT_EQ(entries["minItems"]->intValue(), 1);
        EXPECT_EQ(entries["maxItems"]->intValue(), 100);
        // Dropping the six characters of "Batch " leaves the single tool's name: "Batch edit_clip"
        // gives "Arguments of edit_clip."
        EXPECT_EQ(*entries["description"]->stringValue(), "Arguments of " + std::string(c.title.substr(6)) + ".");
        const JSONValue expectedItems = JSONValue::object({
            {"type", "object"},
            {"properties", JSONValue::object({{std::string(c.id), JSONValue::object({{"type", "string"}})}})},
            {"additionalProperties", true},
            {"required", c.idRequired ? JSONValue::array({c.id}) : JSONValue(JSONValue::Array{})},
        });
        EXPECT_EQ(*entries["items"], expectedItems);
        EXPECT_NE(path(listed, {"properties", "project"}), nullptr);
    }
    // A tool that isn't a batch tool has no definition here.
    EXPECT_FALSE(batch::definition(MCPToolName::editClip));
}

TEST(BatchTools, DescriptionHasThreeLines) {
    const std::string description = batch::definition(MCPToolName::editClips)->description;
    std::vector<std::string> lines;
    std::stringstream stream(description);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // This must stop the test on failure, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "Batch clip trims/moves/volumes; fields/defaults: edit_clip. Use get_timeline ids; examples use placeholders.");
    EXPECT_EQ(lines[1], R"(Example: {"clips":[{"clip_id":"c1","volume_db":-6}]})");
    EXPECT_EQ(lines[2],
              "1-100 ordered entries/results. All validate before one undo; zero-based errors apply nothing. Omitted "
              "fields stay; repeated ids repeat edits. Overlaps checked per entry; move obstructions first. Final "
              "states returned; one project per batch.");
    EXPECT_TRUE(batch::definition(MCPToolName::setTexts)->description.ends_with(
        "Omit id to add; start defaults to the initial playhead. Final states returned; one project per batch."));
}

TEST(BatchTools, CheckingSchemasCarryTheSingleToolsFields) {
    EXPECT_FALSE(batch::validationSchema(MCPToolName::editClip));

    const JSONValue clips = *batch::validationSchema(MCPToolName::editClips);
    const JSONValue editClip = mcpkit::MCPCatalog::definition(MCPToolName::editClip).inputSchema;
    const JSONValue& clipItems = *path(clips, {"properties", "clips", "items"});
    // A missing "required" is replaced by a default JSONValue on both sides, so two schemas that
    // both lack it count as equal.
    EXPECT_EQ(clipItems["required"] ? *clipItems["required"] : JSONValue(), editClip["required"] ? *editClip["required"] : JSONValue());
    // The single tool's project is taken out of the entry and offered once, beside the list.
    EXPECT_EQ(path(clipItems, {"properties", "project"}), nullptr);
    EXPECT_NE(path(clips, {"properties", "project"}), nullptr);
    EXPECT_EQ(path(clips, {"properties", "clips", "maxItems"})->intValue(), 100);

    const JSONValue shapes = *batch::validationSchema(MCPToolName::setShapes);
    const JSONValue& shapeProperties = *path(shapes, {"properties", "shapes", "items", "properties"});
    const JSONValue* width = shapeProperties["width"];
    // Either outcome is allowed, but the two go together: "length" has the same schema as "width"
    // when there is a width, and is absent otherwise.
    if (width) {
        ASSERT_NE(shapeProperties["length"], nullptr);
        EXPECT_EQ(*shapeProperties["length"], *width);
    } else {
        EXPECT_EQ(shapeProperties["length"], nullptr);
    }
    EXPECT_EQ(shapeProperties["project"], nullptr);
    const JSONValue texts = *batch::validationSchema(MCPToolName::setTexts);
    // The extra "length" name belongs to shapes, so text entries must not gain it.
    EXPECT_EQ(path(texts, {"properties", "texts", "items", "properties", "length"}), nullptr);
}
