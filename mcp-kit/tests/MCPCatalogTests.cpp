/*
 * Pins the tool catalogue to the table kRows, whose order is the index order of the tool names.
 * The name tests compare wire names and project flags with it, and the catalogue tests compare
 * titles and hints, both in the definitions and in the JSON list. Input schemas are walked
 * recursively and checked for the shared project property. The last tests cover the schema
 * builders and the word lists that the enums in the schemas draw on. A tool that is added, moved
 * or renamed therefore needs its row changed at the same position.
 */
#include "mcp-kit/MCPCatalog.h"

#include "mcp-kit/MCPSchema.h"
#include "mcp-kit/MCPVocabulary.h"

#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
namespace catalog = mcpkit::MCPCatalog;
namespace schema = mcpkit::MCPSchema;

namespace {

// Expected facts about one tool, written out by hand so that the tests do not derive them from the
// catalogue they check. The position of a row is significant: row i is compared with tool index i
// and with entry i of the JSON list.
struct Row {
    std::string_view wire;
    std::string_view title;
    bool readOnly, destructive, openWorld, takesProject;
};

// The catalogue in index order: titles, hints and whether the tool takes a project.
const Row kRows[] = {
    {"get_status", "Orvik status", true, false, true, false},
    {"set_view", "View mode", false, false, false, true},
    {"open_folder", "Open a media folder", true, false, false, false},
    {"read_document", "Read a document", true, false, false, false},
    {"recipes", "Read editing styles", true, false, false, false},
    {"save_recipe", "Save an editing style", false, true, false, false},
    {"manage_files", "Organise files", false, true, false, false},
    {"open_project", "Open a project", false, false, false, false},
    {"new_project", "New project", false, false, false, false},
    {"close_project", "Close a project", false, false, false, true},
    {"save_project", "Save the project", false, false, false, true},
    {"get_timeline", "Read the timeline", true, false, false, true},
    {"look", "Look at the picture", true, false, false, true},
    {"listen", "Measure the sound", true, false, false, true},
    {"inspect_video", "Inspect finished video", false, false, false, true},
    {"transcribe", "Transcribe speech", true, false, false, true},
    {"find_audio", "Find audio", true, false, false, false},
    {"add_voiceover", "Add a voiceover", false, false, false, true},
    {"sync_voiceover", "Sync timeline to narration", false, true, false, true},
    {"record_screen", "Record the screen", false, true, false, true},
    {"generate_media", "Generate media", false, false, true, true},
    {"upscale_clip", "Upscale clip", false, false, true, true},
    {"add_clips", "Add clips", false, false, false, true},
    {"edit_clip", "Change a clip", false, false, false, true},
    {"edit_clips", "Batch edit_clip", false, false, false, true},
    {"set_keyframes", "Keyframes", false, false, false, true},
    {"set_track", "Track settings", false, false, false, true},
    {"split_clip", "Split clips", false, false, false, true},
    {"freeze_frame", "Freeze frame", false, false, false, true},
    {"cut_speech", "Cut speech", false, false, false, true},
    {"cut_to_beat", "Cut to the beat", false, false, false, true},
    {"delete_items", "Delete", false, true, false, true},
    {"duplicate_items", "Duplicate", false, false, false, true},
    {"set_transition", "Set a transition", false, false, false, true},
    {"set_text", "Text", false, false, false, true},
    {"set_texts", "Batch set_text", false, false, false, true},
    {"set_shape", "Shape", false, false, false, true},
    {"set_shapes", "Batch set_shape", false, false, false, true},
    {"set_filter", "Filter", false, false, false, true},
    {"set_canvas", "Canvas", false, false, false, true},
    {"generate_subtitles", "Generate subtitles", false, false, false, true},
    {"translate_subtitles", "Translate subtitles", false, false, false, true},
    {"get_subtitles", "Read subtitles", true, false, false, true},
    {"edit_subtitles", "Edit subtitles", false, false, false, true},
    {"export_video", "Export the video", false, false, false, true},
    {"export_subtitles", "Export subtitle files", false, false, false, true},
    {"compress_videos", "Compress videos", false, false, false, false},
    {"burn_subtitles", "Burn subtitles", false, false, false, false},
    {"convert_subtitles", "Convert subtitles", false, false, false, false},
    {"get_job", "Job progress", true, false, false, false},
    {"cancel_job", "Cancel a job", false, false, false, false},
    {"undo", "Undo", false, true, false, true},
    {"seek", "Show a moment", true, false, false, true},
    {"get_settings", "Read Orvik settings", true, false, false, false},
    {"set_settings", "Change Orvik settings", false, false, false, false},
};

// A structural check of a JSON Schema node: the keywords the catalogue uses, with the
// JSON types they must have, and "required" names that exist.
void expectValidSchema(const JSONValue& node, const std::string& where) {
    // ASSERT leaves only the current call, so a bad node ends its own branch while the caller goes
    // on with the siblings. The where text grows on the way down, with ".name" for a property,
    // "[]" for items and "|" for an alternative, and so shows the path to the failing node.
    ASSERT_TRUE(node.isObject()) << where;
    static const std::set<std::string> types{"object", "array", "string", "integer", "number", "boolean", "null"};
    // A type may be one word or an array of words, as in a nullable value, so both forms are
    // accepted and each word is checked against the set.
    if (const JSONValue* type = node["type"]) {
        if (const std::string* one = type->stringValue()) {
            EXPECT_TRUE(types.contains(*one)) << where << ": type " << *one;
        } else {
            ASSERT_NE(type->arrayValue(), nullptr) << where;
            for (const JSONValue& t : *type->arrayValue())
                EXPECT_TRUE(t.stringValue() && types.contains(*t.stringValue())) << where;
        }
    }
    if (const JSONValue* description = node["description"]) {
        EXPECT_TRUE(description->isString()) << where;
    }
    if (const JSONValue* words = node["enum"]) {
        EXPECT_TRUE(words->isArray()) << where;
    }
    // Bounds are optional, and only their JSON type is checked here, not whether a minimum lies
    // below its maximum.
    for (const char* bound : {"minimum", "maximum", "minItems", "maxItems", "minLength", "maxLength"}) {
        if (const JSONValue* b = node[bound]) {
            EXPECT_TRUE(b->isNumber()) << where << "." << bound;
        }
    }
    // Kept outside the block because the check of the required names below looks them up in the
    // same object.
    const JSONValue* properties = node["properties"];
    if (properties) {
        ASSERT_NE(properties->objectValue(), nullptr) << where;
        for (const auto& [name, child] : *properties->objectValue()) expectValidSchema(child, where + "." + name);
    }
    if (const JSONValue* required = node["required"]) {
        ASSERT_NE(required->arrayValue(), nullptr) << where;
        for (const JSONValue& name : *required->arrayValue()) {
            ASSERT_NE(name.stringValue(), nullptr) << where;
            // A required list on a node without properties fails too, since the null pointer ends
            // the condition before the lookup.
            EXPECT_TRUE(properties && (*properties)[*name.stringValue()]) << where << " requires " << *name.stringValue();
        }
    }
    // The items value is treated as a single schema and goes through the same object check, so an
    // array of schemas would fail.
    if (const JSONValue* items = node["items"]) expectValidSchema(*items, where + "[]");
    for (const char* combination : {"anyOf", "oneOf", "allOf"})
        if (const JSONValue* list = node[combination]) {
            ASSERT_NE(list->arrayValue(), nullptr) << where;
            // Each alternative is checked as a complete schema, so its required names must appear
            // in its own properties. Those of the enclosing node do not count.
            for (const JSONValue& alternative : *list->arrayValue()) expectValidSchema(alternative, where + "|");
        }
}

}  // namespace

TEST(ToolNames, FiftyFiveWireNamesInIndexOrder) {
    // The sizes must agree before the loop, which runs to kToolCount and would otherwise read past
    // the end of kRows.
    ASSERT_EQ(std::size(kRows), mcpkit::kToolCount);
    for (std::size_t i = 0; i < mcpkit::kToolCount; ++i) {
        const MCPToolName name = mcpkit::kAllToolNames[i];
        EXPECT_EQ(mcpkit::index(name), i);
        EXPECT_EQ(mcpkit::rawValue(name), kRows[i].wire);
        // Together with the line above this is a round trip, from name to wire text and back to
        // the same name.
        EXPECT_EQ(mcpkit::toolNameFromRaw(kRows[i].wire), name);
        EXPECT_EQ(mcpkit::takesProject(name), kRows[i].takesProject) << kRows[i].wire;
    }
    EXPECT_EQ(mcpkit::rawValue(MCPToolName::getStatus), "get_status");
    EXPECT_EQ(mcpkit::rawValue(MCPToolName::editClips), "edit_clips");
    // Lookup is exact: another letter case, empty text or a trailing space gives no tool instead
    // of a near match.
    EXPECT_EQ(mcpkit::toolNameFromRaw("Get_status"), std::nullopt);
    EXPECT_EQ(mcpkit::toolNameFromRaw(""), std::nullopt);
    EXPECT_EQ(mcpkit::toolNameFromRaw("get_status "), std::nullopt);
    // Bit i stands for the tool with index i. set_view at index 1 gives the value 2, seek at index
    // 52 gives the highest set bit, and bit 0 is clear because get_status takes no project.
    EXPECT_EQ(mcpkit::kTakesProjectMask, 6825768185167362ULL);
}

TEST(ToolNames, OnlyTheCloudToolsNeedAProvider) {
    for (MCPToolName name : mcpkit::kAllToolNames) {
        const bool cloud = name == MCPToolName::generateMedia || name == MCPToolName::upscaleClip;
        // The expected value is an optional in both branches, so tools other than these two must
        // report no provider at all.
        EXPECT_EQ(mcpkit::provider(name), cloud ? std::optional(mcpkit::MCPProvider::pellam) : std::nullopt)
            << mcpkit::rawValue(name);
    }
}

TEST(Catalogue, TitlesAndHintsOfEveryTool) {
    for (const Row& row : kRows) {
        const MCPToolName name = *mcpkit::toolNameFromRaw(row.wire);
        // Stops with the wire name if no group defines the tool, before definition is asked for it
        // below.
        ASSERT_TRUE(catalog::groupDefinition(name)) << "no definition for " << row.wire;
        SCOPED_TRACE(std::string(row.wire));
        const mcpkit::MCPToolDefinition definition = catalog::definition(name);
        EXPECT_EQ(definition.name, name);
        EXPECT_EQ(definition.title, row.title);
        EXPECT_EQ(definition.readOnly, row.readOnly);
        EXPECT_EQ(definition.destructive, row.destructive);
        EXPECT_EQ(definition.openWorld, row.openWorld);
        EXPECT_FALSE(definition.description.empty());
        // Compares two separate calls, so equality must rest on the content of a definition.
        EXPECT_EQ(definition, catalog::definition(name)) << "definitions built afresh compare equal";
    }
}

TEST(Catalogue, JsonFormAndAnnotations) {
    const JSONValue list = catalog::listJSON();
    // The size is asserted first because the loop below indexes the list by position, in step with
    // kRows.
    ASSERT_EQ(list.arrayValue()->size(), 55U);
    for (std::size_t i = 0; i < 55; ++i) {
        const JSONValue& entry = (*list.arrayValue())[i];
        SCOPED_TRACE(std::string(kRows[i].wire));
        // The exact key count means that an extra key in an entry fails here, even if the keys
        // read below are all right.
        EXPECT_EQ(entry.objectValue()->size(), 5U);
        EXPECT_EQ(*entry["name"]->stringValue(), kRows[i].wire);
        const JSONValue& annotations = *entry["annotations"];
        EXPECT_EQ(annotations.objectValue()->size(), 5U);
        EXPECT_EQ(*annotations["title"], *entry["title"]);
        // The idempotent hint has no column of its own, as it must equal the read-only hint. For
        // get_status both are true, and for save_recipe both are false.
        EXPECT_EQ(*annotations["idempotentHint"], *annotations["readOnlyHint"]);
        EXPECT_EQ(annotations["readOnlyHint"]->boolValue(), kRows[i].readOnly);
        EXPECT_EQ(annotations["destructiveHint"]->boolValue(), kRows[i].destructive);
        EXPECT_EQ(annotations["openWorldHint"]->boolValue(), kRows[i].openWorld);
        EXPECT_TRUE(entry["description"]->isString());
    }
}

TEST(Catalogue, ProviderSetDoesNotNarrowTheList) {
    const JSONValue none = catalog::listJSON({});
    EXPECT_EQ(none, catalog::listJSON());
    EXPECT_EQ(none, catalog::listJSON({mcpkit::MCPProvider::pellam}));
    // Positions 20 and 21 are the two tools that need a provider, and they are listed even when
    // the provider set is empty.
    EXPECT_EQ(*(*none.arrayValue())[20]["name"]->stringValue(), "generate_media");
    EXPECT_EQ(*(*none.arrayValue())[21]["name"]->stringValue(), "upscale_clip");
    EXPECT_EQ(catalog::listed({}).size(), 55U);
}

TEST(Catalogue, EveryInputSchemaIsAValidObjectSchema) {
    for (MCPToolName name : mcpkit::kAllToolNames) {
        const JSONValue input = catalog::definition(name).inputSchema;
        const std::string wire(mcpkit::rawValue(name));
        ASSERT_TRUE(input.isObject()) << wire;
        EXPECT_EQ(*input["type"], JSONValue("object")) << wire;
        // The general schema check lets a node go without properties, but the top level of a
        // tool's input must have them, even if empty.
        ASSERT_NE(input["properties"], nullptr) << wire;
        expectValidSchema(input, wire);
        EXPECT_NO_THROW(input.encodedData()) << wire;
    }
}

TEST(Catalogue, ProjectToolsGainTheProjectProperty) {
    for (MCPToolName name : mcpkit::kAllToolNames) {
        // The schema is kept in a local value so that the project pointer taken from it stays
        // valid for the rest of the loop body.
        const JSONValue input = catalog::definition(name).inputSchema;
        const JSONValue* project = (*input["properties"])["project"];
        if (mcpkit::takesProject(name)) {
            ASSERT_NE(project, nullptr) << mcpkit::rawValue(name);
            // Spelled out in full instead of calling projectProperty, so a change to the shared
            // wording is noticed here.
            EXPECT_EQ(*project, JSONValue::object({{"type", "string"}, {"description", "Project; default last opened."}}));
        } else if (name != MCPToolName::openProject && name != MCPToolName::newProject) {
            // open_project and new_project do not count as taking a project, yet they are exempt
            // from this check, so a project property of their own does not fail the test.
            EXPECT_EQ(project, nullptr) << mcpkit::rawValue(name);
        }
    }
    // Here project is also required. That does not come from the completion step, which adds the
    // property but no required list, as the next test shows.
    EXPECT_EQ(catalog::definition(MCPToolName::closeProject).inputSchema,
              JSONValue::object({{"type", "object"},
                                 {"properties", JSONValue::object({{"project", catalog::projectProperty()}})},
                                 {"required", JSONValue::array({"project"})}}));
    EXPECT_EQ((*catalog::definition(MCPToolName::getStatus).inputSchema["properties"])["project"], nullptr);
}

TEST(Catalogue, CompletingLeavesSchemasWithoutPropertiesAlone) {
    // A schema without properties comes back as it was, and no properties object is created to
    // hold the project.
    EXPECT_EQ(catalog::withProjectProperty(JSONValue(JSONValue::Object{})), JSONValue(JSONValue::Object{}));
    const JSONValue noProperties = JSONValue::object({{"type", "object"}});
    EXPECT_EQ(catalog::withProjectProperty(noProperties), noProperties);
    // Properties that are not an object, here the text "x", are also left untouched instead of
    // being overwritten.
    const JSONValue oddProperties = JSONValue::object({{"type", "object"}, {"properties", "x"}});
    EXPECT_EQ(catalog::withProjectProperty(oddProperties), oddProperties);
    const JSONValue replaced = catalog::withProjectProperty(JSONValue::object(
        {{"type", "object"}, {"properties", JSONValue::object({{"project", 1}, {"a", 2}})}}));
    // An existing project entry is replaced: the 1 becomes the shared property, while a keeps its
    // 2.
    EXPECT_EQ(*replaced["properties"], JSONValue::object({{"project", catalog::projectProperty()}, {"a", 2}}));
    EXPECT_EQ(replaced["required"], nullptr);
}

TEST(Catalogue, DefinitionsAreSafeToBuildOnManyThreads) {
    const JSONValue expected = catalog::listJSON();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never reallocates under them. The index is captured by value because the loop goes on
    // changing it.
    std::vector<JSONValue> results(4);
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { results[i] = catalog::listJSON(); });
    for (auto& thread : threads) thread.join();
    for (const JSONValue& result : results) EXPECT_EQ(result, expected);
}

TEST(SchemaBuilders, OptionalPartsAppearOnlyWhenGiven) {
    EXPECT_EQ(schema::string("d").encodedData(), R"({"description":"d","type":"string"})");
    // An empty list that is given differs from no list: it yields "enum":[], while the call above
    // leaves the key out.
    EXPECT_EQ(schema::string("d", std::vector<std::string>{}).encodedData(),
              R"({"description":"d","enum":[],"type":"string"})");
    EXPECT_EQ(*schema::string("d", {"b", "a"})["enum"], JSONValue::array({"b", "a"}));
    EXPECT_EQ(schema::boolean("d").encodedData(), R"({"description":"d","type":"boolean"})");
    EXPECT_EQ(schema::integer("d").encodedData(), R"({"description":"d","type":"integer"})");
    EXPECT_EQ(schema::integer("d", 1, 10).encodedData(), R"({"description":"d","maximum":10,"minimum":1,"type":"integer"})");
    // Each bound stands alone, so with the upper one absent only the minimum is written.
    EXPECT_EQ(schema::number("d", 0.05, std::nullopt).encodedData(), R"({"description":"d","minimum":0.05,"type":"number"})");
    EXPECT_EQ(schema::array(schema::boolean("i"), "d", 1).encodedData(),
              R"({"description":"d","items":{"description":"i","type":"boolean"},"minItems":1,"type":"array"})");
    EXPECT_EQ(schema::array(JSONValue(JSONValue::Object{}), "d").encodedData(),
              R"({"description":"d","items":{},"type":"array"})");
    EXPECT_EQ(schema::object(JSONValue::Object{}).encodedData(), R"({"properties":{},"type":"object"})");
    // The encoder sorts object keys, so a comes before z in the properties, but the required array
    // keeps the order given, z and then a.
    EXPECT_EQ(schema::object(JSONValue::Object{{"z", 1}, {"a", 2}}, {"z", "a"}, "d").encodedData(),
              R"({"description":"d","properties":{"a":2,"z":1},"required":["z","a"],"type":"object"})");
    EXPECT_EQ(schema::confirmToken().encodedData(), R"({"description":"Returned token after approval.","type":"string"})");
    // Equal addresses show that both calls return a reference to one shared object and not a new
    // value each time.
    EXPECT_EQ(&schema::confirmToken(), &schema::confirmToken());
    EXPECT_EQ(schema::trackDescription, "V1 main; V2+ video; A1+ audio; new_video/new_audio create tracks.");
}

TEST(Vocabulary, FilterPresetsAndNumberLists) {
    namespace vocabulary = mcpkit::MCPVocabulary;
    const std::vector<std::string> ids = vocabulary::filterPresetIDs();
    ASSERT_EQ(ids.size(), 10U);
    EXPECT_EQ(ids.front(), "tealOrange");
    EXPECT_EQ(ids.back(), "neon");
    const std::string guide = vocabulary::filterPresetGuide();
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the guide begins with this text. An entry has the form of an id followed by its
    // description in brackets, joined by a comma and a space.
    EXPECT_EQ(guide.rfind("tealOrange (blockbuster teal shadows, warm skin), coldIron (", 0), 0U);
    // A description may hold commas and brackets of its own, so the guide cannot be split back
    // into entries at those signs.
    EXPECT_NE(guide.find("coldWhite (bright, clean, cool whites (products, interiors))"), std::string::npos);
    EXPECT_TRUE(guide.ends_with(", neon (cyberpunk magenta and cyan, full saturation)")) << guide;
    // Two separators in a row would mean that an entry between them came out empty.
    EXPECT_EQ(guide.find(", , "), std::string::npos);
    // The limits are words, since "original" is among them, while the frame rates below are
    // integers.
    EXPECT_EQ(vocabulary::frameRateLimits, (std::vector<std::string>{"original", "60", "30", "24"}));
    EXPECT_EQ(vocabulary::frameRates, (std::array<int, 3>{24, 30, 60}));
    EXPECT_EQ(vocabulary::upscaleTiers.front(), "topaz-starlight");
    EXPECT_EQ(mcpkit::MCPFramingLimits::center.lower, -2);
    EXPECT_EQ(mcpkit::MCPFramingLimits::keyframeScale.upper, 8);
}

TEST(Vocabulary, ListedEnumsUseTheWordLists) {
    namespace vocabulary = mcpkit::MCPVocabulary;
    // Returns the enum of one property by value, because the schema it is read from ends with the
    // call. A missing property or enum gives a default JSON value, so the comparison fails instead
    // of following a null pointer.
    const auto words = [](MCPToolName tool, std::string_view property) {
        const JSONValue input = catalog::definition(tool).inputSchema;
        const JSONValue* p = (*input["properties"])[property];
        return p && (*p)["enum"] ? *(*p)["enum"] : JSONValue();
    };
    // Wraps each word as a JSON value, so that a plain word list can be compared with an enum
    // array.
    const auto list = [](const std::vector<std::string>& w) { return JSONValue(JSONValue::Array(w.begin(), w.end())); };
    EXPECT_EQ(words(MCPToolName::setFilter, "preset"), list(vocabulary::filterPresetIDs()));
    EXPECT_EQ(words(MCPToolName::convertSubtitles, "to"), list(vocabulary::subtitleFormats));
    EXPECT_EQ(words(MCPToolName::setTransition, "type"), list(vocabulary::transitions));
    EXPECT_EQ(words(MCPToolName::upscaleClip, "tier"), list(vocabulary::upscaleTiers));
    EXPECT_EQ(words(MCPToolName::compressVideos, "frame_rate"), list(vocabulary::frameRateLimits));
}
