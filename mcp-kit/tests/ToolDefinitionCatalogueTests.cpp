// Shape of every listed tool definition: titles and hints as catalogued, object schemas,
// described properties, coherent required lists, enums and bounds.

#include "mcp-kit/MCPVocabulary.h"
#include "mcp-kit/tools/ToolBuilders.h"
#include "mcp-kit/MCPArgumentCheck.h"
#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/MCPSchema.h"
#include "mcp-kit/tools/ToolDefinitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace mcpkit {
namespace {

// Checks the listed tool definitions against a hand-written table of wire names, titles and hints.
// Tests that cover the whole list walk that table, turn each wire name into its enum value through
// tool(), and read the definition either bare from tools::definition or completed from
// MCPCatalog::definition, which adds the shared project property. Schemas go through a recursive
// walk that gathers broken rules as text, so one run can report many. The tests share only
// constant tables, so they can run in any order.
struct Catalogued {
    // Must be a spelling that toolNameFromRaw accepts, since every test that walks the table looks
    // the tool up by it.
    const char* wire;
    const char* title;
    bool readOnly;
    // No row sets both this and readOnly; a tool that is neither, such as set_view, changes
    // something without being marked as destructive.
    bool destructive;
    // Set for three rows only: get_status, generate_media and upscale_clip.
    bool openWorld;
};

// The catalogue's titles and hints, every tool except the three batch tools.
const Catalogued kCatalogue[] = {
    {"get_status", "Orvik status", true, false, true},
    {"set_view", "View mode", false, false, false},
    {"open_folder", "Open a media folder", true, false, false},
    {"read_document", "Read a document", true, false, false},
    {"recipes", "Read editing styles", true, false, false},
    {"save_recipe", "Save an editing style", false, true, false},
    {"manage_files", "Organise files", false, true, false},
    {"open_project", "Open a project", false, false, false},
    {"new_project", "New project", false, false, false},
    {"close_project", "Close a project", false, false, false},
    {"save_project", "Save the project", false, false, false},
    {"get_timeline", "Read the timeline", true, false, false},
    {"look", "Look at the picture", true, false, false},
    {"listen", "Measure the sound", true, false, false},
    {"inspect_video", "Inspect finished video", false, false, false},
    {"transcribe", "Transcribe speech", true, false, false},
    {"find_audio", "Find audio", true, false, false},
    {"add_voiceover", "Add a voiceover", false, false, false},
    {"sync_voiceover", "Sync timeline to narration", false, true, false},
    {"record_screen", "Record the screen", false, true, false},
    {"generate_media", "Generate media", false, false, true},
    {"upscale_clip", "Upscale clip", false, false, true},
    {"add_clips", "Add clips", false, false, false},
    {"edit_clip", "Change a clip", false, false, false},
    {"set_keyframes", "Keyframes", false, false, false},
    {"set_track", "Track settings", false, false, false},
    {"split_clip", "Split clips", false, false, false},
    {"freeze_frame", "Freeze frame", false, false, false},
    {"cut_speech", "Cut speech", false, false, false},
    {"cut_to_beat", "Cut to the beat", false, false, false},
    {"delete_items", "Delete", false, true, false},
    {"duplicate_items", "Duplicate", false, false, false},
    {"set_transition", "Set a transition", false, false, false},
    {"set_text", "Text", false, false, false},
    {"set_shape", "Shape", false, false, false},
    {"set_filter", "Filter", false, false, false},
    {"set_canvas", "Canvas", false, false, false},
    {"generate_subtitles", "Generate subtitles", false, false, false},
    {"translate_subtitles", "Translate subtitles", false, false, false},
    {"get_subtitles", "Read subtitles", true, false, false},
    {"edit_subtitles", "Edit subtitles", false, false, false},
    {"export_video", "Export the video", false, false, false},
    {"export_subtitles", "Export subtitle files", false, false, false},
    {"compress_videos", "Compress videos", false, false, false},
    {"burn_subtitles", "Burn subtitles", false, false, false},
    {"convert_subtitles", "Convert subtitles", false, false, false},
    {"get_job", "Job progress", true, false, false},
    {"cancel_job", "Cancel a job", false, false, false},
    {"undo", "Undo", false, true, false},
    {"seek", "Show a moment", true, false, false},
    {"get_settings", "Read Orvik settings", true, false, false},
    {"set_settings", "Change Orvik settings", false, false, false},
};

// Properties that carry no description of their own, by tool and property path.
const std::set<std::string> kUndescribed = {
    "sync_voiceover paragraphs[].clips[].clip_id",
    "sync_voiceover paragraphs[].texts",
    "sync_voiceover paragraphs[].shapes",
    "sync_voiceover paragraphs[].subtitles",
    "burn_subtitles style",
    "edit_subtitles style",
    "generate_media seam_review.previous",
    "generate_media seam_review.next",
};

// An unknown wire name is recorded as a failure but does not stop the test. The fallback to
// getStatus only gives the caller a valid value to go on with, so later mismatches for the same
// row usually follow from this first failure.
MCPToolName tool(const char* wire) {
    auto name = toolNameFromRaw(wire);
    EXPECT_TRUE(name.has_value()) << wire;
    return name.value_or(MCPToolName::getStatus);
}

// Accepts the raw result of a lookup, so a missing list (null) or a value that is not an array
// gives an empty vector. An entry that is not a string becomes "?", which keeps length and
// positions: ["a", 3] gives "a", "?". In a required list that "?" then shows up as a name without
// a property.
std::vector<std::string> names(const JSONValue* list) {
    std::vector<std::string> out;
    if (list && list->arrayValue())
        for (const auto& item : *list->arrayValue()) out.push_back(item.stringValue() ? *item.stringValue() : "?");
    return out;
}

// Walks one schema node and reports every rule it breaks.
void checkSchema(const std::string& wire, const std::string& path, const JSONValue& schema,
                 std::vector<std::string>& problems) {
    // Reports against the node being visited. Problems about a child need the child's own path and
    // are pushed directly instead.
    auto problem = [&](const std::string& what) { problems.push_back(wire + " " + path + ": " + what); };
    if (!schema.isObject()) {
        problem("schema is not an object");
        return;
    }
    // A value that is not an array is reported under the same text as an empty one. A node without
    // an enum passes.
    if (const auto* list = schema["enum"]) {
        if (!list->arrayValue() || list->arrayValue()->empty()) problem("empty enum");
    }
    const auto* minimum = schema["minimum"];
    const auto* maximum = schema["maximum"];
    // The bounds are compared only when both are present, and equal bounds are allowed. Both are
    // expected to be numbers here, because the results are dereferenced without a check.
    if (minimum && maximum && *minimum->doubleValue() > *maximum->doubleValue()) problem("minimum above maximum");
    // The "[]" suffix builds the paths used in kUndescribed, for example
    // paragraphs[].clips[].clip_id. An item schema needs no description itself, since descriptions
    // are asked for only in the property loop below.
    if (const auto* items = schema["items"]) checkSchema(wire, path + "[]", *items, problems);
    if (const auto* options = schema["anyOf"]) {
        // Every alternative gets the same "|" suffix, so a message tells that the problem lies in
        // an anyOf branch but not in which one.
        for (const auto& option : *options->arrayValue()) checkSchema(wire, path + "|", option, problems);
    }
    const auto* properties = schema["properties"];
    // Leaves of the recursion end here, after their enum, bounds, items and alternatives have been
    // looked at.
    if (properties == nullptr) return;
    if (!properties->isObject()) {
        problem("properties is not an object");
        return;
    }
    // Looking up a name that is not there gives null, so each required name must also be declared
    // on this same node.
    for (const auto& name : names(schema["required"]))
        if ((*properties)[name] == nullptr) problem("required " + name + " is no property");
    for (const auto& [name, property] : *properties->objectValue()) {
        // The root has an empty path, so top-level properties get no leading dot: "style" at the
        // root, "seam_review.next" one level down.
        const std::string sub = path.empty() ? name : path + "." + name;
        const bool described = property["description"] && property["description"]->isString();
        // The exemption key is the wire name, a space and the path, as in "burn_subtitles style".
        // It must match exactly, so renaming or moving an exempt property means changing
        // kUndescribed too.
        if (!described && !kUndescribed.count(wire + " " + sub)) problems.push_back(wire + " " + sub + ": no description");
        // Exempt properties are still walked: the exemption covers the missing description of that
        // one node, not the nodes below it.
        checkSchema(wire, sub, property, problems);
    }
}

// Compares the bare definitions with the table, then uses the number of distinct tools seen to
// show that the table is complete.
TEST(ToolDefinitionCatalogue, TitlesAndHintsFollowTheCatalogue) {
    // A set, so a row entered twice counts once and the size check at the end falls short.
    std::set<MCPToolName> seen;
    for (const auto& entry : kCatalogue) {
        const MCPToolName name = tool(entry.wire);
        seen.insert(name);
        const auto definition = tools::definition(name);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(definition.has_value()) << entry.wire;
        // Catches a builder that answers with the definition of a different tool.
        EXPECT_EQ(definition->name, name) << entry.wire;
        EXPECT_EQ(definition->title, entry.title) << entry.wire;
        EXPECT_EQ(definition->readOnly, entry.readOnly) << entry.wire;
        EXPECT_EQ(definition->destructive, entry.destructive) << entry.wire;
        EXPECT_EQ(definition->openWorld, entry.openWorld) << entry.wire;
        EXPECT_FALSE(definition->description.empty()) << entry.wire;
    }
    // The three left out are the batch tools below. Adding a tool to the enum and to kToolCount
    // without a row in kCatalogue fails here.
    EXPECT_EQ(seen.size(), kToolCount - 3);
    for (auto batch : {MCPToolName::editClips, MCPToolName::setTexts, MCPToolName::setShapes})
        EXPECT_FALSE(tools::definition(batch).has_value()) << rawValue(batch);
}

// Works on the completed definitions, so the added project property is checked by the same rules
// as a tool's own properties.
TEST(ToolDefinitionCatalogue, EverySchemaIsAWellFormedObjectSchema) {
    std::vector<std::string> problems;
    for (const auto& entry : kCatalogue) {
        const auto definition = MCPCatalog::definition(tool(entry.wire));
        const JSONValue& schema = definition.inputSchema;
        // The presence checks are fatal because the pointers are dereferenced afterwards, here and
        // inside the walk.
        ASSERT_NE(schema["type"], nullptr) << entry.wire;
        EXPECT_EQ(*schema["type"], JSONValue("object")) << entry.wire;
        ASSERT_NE(schema["properties"], nullptr) << entry.wire;
        // Only the root must lack a description; the tool's text is held in the definition's own
        // description field.
        EXPECT_EQ(schema["description"], nullptr) << entry.wire << " has a top-level description";
        // An empty required list is left out rather than written empty.
        if (const auto* required = schema["required"]) {
            EXPECT_FALSE(required->arrayValue()->empty()) << entry.wire;
        }
        // The empty path marks the root. The list of problems is shared by all tools, and each
        // message starts with the wire name to tell them apart.
        checkSchema(entry.wire, "", schema, problems);
        // Only the absence of an exception matters, so the encoded bytes are thrown away.
        EXPECT_NO_THROW((void)definition.json().encodedData()) << entry.wire;
    }
    // Each problem becomes its own failure, after all tools have been walked. A fatal check in the
    // loop returns before this point, and what was gathered until then is not printed.
    for (const auto& p : problems) ADD_FAILURE() << p;
}

TEST(ToolDefinitionCatalogue, ProjectPropertyOnlyForToolsThatTakeAProject) {
    // Compared as a whole below, so a change to the wording of the description fails as much as a
    // change of type.
    const JSONValue project = JSONValue::object(
        {{"type", "string"}, {"description", "Project; default last opened."}});
    for (const auto& entry : kCatalogue) {
        const MCPToolName name = tool(entry.wire);
        const auto completed = MCPCatalog::definition(name);
        const JSONValue* listed = (*completed.inputSchema["properties"])["project"];
        // takesProject decides which side a tool falls on, and both are checked: the property must
        // be there for the tools that take a project and must not be there for the others.
        if (takesProject(name)) {
            ASSERT_NE(listed, nullptr) << entry.wire;
            EXPECT_EQ(*listed, project) << entry.wire;
        } else {
            EXPECT_EQ(listed, nullptr) << entry.wire;
        }
        const auto required = names(completed.inputSchema["required"]);
        const bool requiresProject = std::find(required.begin(), required.end(), "project") != required.end();
        // close_project alone must name its project; for the other tools that take one it stays
        // optional, in line with the description's default of the last opened project.
        EXPECT_EQ(requiresProject, name == MCPToolName::closeProject) << entry.wire;
    }
    // close_project names no property of its own: only the completion adds one.
    const auto bare = tools::definition(MCPToolName::closeProject);
    // Read from tools::definition, before completion. The properties object must exist but be
    // empty, which shows that the project seen above came from MCPCatalog.
    EXPECT_TRUE(bare->inputSchema["properties"]->objectValue()->empty());
}

// A tool that asks for the user's agreement takes the answer back: the token is one of its own
// parameters, else the argument check refuses the very call that was asked for.
TEST(ToolDefinitionCatalogue, ToolsThatAskTakeTheConfirmToken) {
    // The full list of asking tools. The loop compares in both directions, so a tool that gains or
    // loses confirm_token has to be added or removed here as well.
    const std::set<std::string> asking{"read_document", "manage_files",     "look",           "listen",
                                       "inspect_video", "transcribe",       "record_screen",  "generate_media",
                                       "upscale_clip",  "add_clips",        "compress_videos", "burn_subtitles",
                                       "convert_subtitles", "set_settings", "new_project",    "save_project",
                                       "open_project",  "export_video",     "export_subtitles", "add_voiceover"};
    for (const auto& entry : kCatalogue) {
        const auto definition = MCPCatalog::definition(tool(entry.wire));
        const JSONValue* token = (*definition.inputSchema["properties"])["confirm_token"];
        EXPECT_EQ(token != nullptr, asking.contains(entry.wire)) << entry.wire;
        if (token) {
            // Each tool must offer the shared token schema unchanged, not a variant of its own.
            EXPECT_EQ(*token, MCPSchema::confirmToken()) << entry.wire;
        }
    }
    const JSONValue answered = JSONValue::object({{"confirm_token", "abc234"}});
    // No result means that the arguments were accepted. The token is the only argument, so these
    // calls test that the name confirm_token is known to both export tools.
    EXPECT_FALSE(MCPArgumentCheck::problem(MCPToolName::exportVideo, answered));
    EXPECT_FALSE(MCPArgumentCheck::problem(MCPToolName::exportSubtitles, answered));
}

// Asks for every definition twice and compares the results, so a builder that altered kept state
// between calls would show up as a difference.
TEST(ToolDefinitionCatalogue, DefinitionsRebuiltOnRequestAreEqual) {
    for (const auto& entry : kCatalogue) {
        const MCPToolName name = tool(entry.wire);
        EXPECT_EQ(tools::definition(name), tools::definition(name)) << entry.wire;
    }
    // The kept inspect_video definition never gains the project property itself.
    (void)MCPCatalog::definition(MCPToolName::inspectVideo);
    // Has to come after the catalogue call above: had completion written into the kept definition
    // instead of a copy, the project property would now be visible here.
    EXPECT_EQ((*MCPInspectTools::inspectVideoDefinition().inputSchema["properties"])["project"], nullptr);
}

TEST(ToolDefinitionCatalogue, BuildersRefuseToolsOfOtherFamilies) {
    // Each call hands a builder a tool it does not cover. The expected exception keeps a wrong
    // dispatch from quietly yielding some other tool's definition. In the last case editClips is a
    // batch tool, which the timeline builder must not answer for.
    EXPECT_THROW(MCPProjectTools::definition(MCPToolName::look), std::invalid_argument);
    EXPECT_THROW(MCPFileTools::batchDefinition(MCPToolName::readDocument), std::invalid_argument);
    EXPECT_THROW(MCPTimelineTools::definition(MCPToolName::editClips), std::invalid_argument);
}

// Where a property offers a shared word list, it is that list in its order.
TEST(ToolDefinitionCatalogue, SharedWordListsAreOfferedAsIs) {
    struct Case {
        const char* wire;
        // Steps from the root schema: a name goes into properties, and "[]" goes into the items of
        // an array.
        std::vector<const char*> path;
        // Only points at the list, so the list must outlive the table.
        const MCPVocabulary::Words* words;
    };
    // Held in a local because the table below stores its address; it has to be declared before the
    // table and live as long as the loop runs.
    const auto filterIDs = MCPVocabulary::filterPresetIDs();
    const Case cases[] = {
        {"record_screen", {"action"}, &MCPVocabulary::recordingActions},
        {"record_screen", {"source"}, &MCPVocabulary::recordingSources},
        {"record_screen", {"ratio"}, &MCPVocabulary::recordingRatios},
        {"record_screen", {"pointer"}, &MCPVocabulary::recordingPointers},
        {"record_screen", {"decision"}, &MCPVocabulary::recordingDecisions},
        {"convert_subtitles", {"to"}, &MCPVocabulary::subtitleFormats},
        {"export_subtitles", {"format"}, &MCPVocabulary::subtitleFileFormats},
        {"compress_videos", {"quality"}, &MCPVocabulary::encodeQualities},
        {"burn_subtitles", {"frame_rate"}, &MCPVocabulary::frameRateLimits},
        {"export_video", {"resolution"}, &MCPVocabulary::resolutions},
        {"generate_media", {"kind"}, &MCPVocabulary::generationKinds},
        {"upscale_clip", {"tier"}, &MCPVocabulary::upscaleTiers},
        {"upscale_clip", {"target"}, &MCPVocabulary::upscaleTargets},
        {"upscale_clip", {"range"}, &MCPVocabulary::upscaleRanges},
        {"find_audio", {"kind"}, &MCPVocabulary::audioKinds},
        {"edit_subtitles", {"style", "position"}, &MCPVocabulary::subtitlePositions},
        {"burn_subtitles", {"style", "position"}, &MCPVocabulary::subtitlePositions},
        {"set_keyframes", {"easing"}, &MCPVocabulary::keyframeEasings},
        {"set_transition", {"type"}, &MCPVocabulary::transitions},
        {"set_shape", {"animation_out"}, &MCPVocabulary::shapeAnimations},
        {"set_canvas", {"ratio"}, &MCPVocabulary::canvasRatios},
        {"add_clips", {"clips", "[]", "sound_effect", "preset"}, &MCPVocabulary::soundEffectPresets},
        {"add_clips", {"clips", "[]", "sound"}, &MCPVocabulary::clipSounds},
        {"edit_clip", {"exit"}, &MCPVocabulary::clipAnimations},
        {"edit_clip", {"sound_scene", "kind"}, &MCPVocabulary::soundScenes},
        {"edit_clip", {"markers", "[]", "color"}, &MCPVocabulary::markerColors},
        {"edit_clip", {"keyframes"}, &MCPVocabulary::keyframePolicies},
        {"set_text", {"position"}, &MCPVocabulary::textPositions},
        {"set_text", {"alignment"}, &MCPVocabulary::textAlignments},
        {"set_text", {"animation_in"}, &MCPVocabulary::textAnimations},
        {"set_text", {"emphasis"}, &MCPVocabulary::textEmphasis},
        {"set_text", {"number", "style"}, &MCPVocabulary::numberStyles},
        {"set_filter", {"preset"}, &filterIDs},
    };
    for (const auto& c : cases) {
        const auto definition = tools::definition(tool(c.wire));
        // Points into the definition held by this iteration, so the node must not be kept beyond
        // it.
        const JSONValue* node = &definition->inputSchema;
        for (const char* step : c.path) {
            // For add_clips the path clips, [], sound_effect, preset reads properties.clips, then
            // its items, then properties.sound_effect, then properties.preset. The step is turned
            // into a std::string so that its text is compared and not its address.
            node = std::string(step) == "[]" ? (*node)["items"] : (*(*node)["properties"])[step];
            // Checked after each step, because the next one dereferences the node. The message
            // names the step that was not found.
            ASSERT_NE(node, nullptr) << c.wire << " " << step;
        }
        ASSERT_NE((*node)["enum"], nullptr) << c.wire;
        std::vector<std::string> expected(c.words->begin(), c.words->end());
        // Comparing vectors makes order and length count: the same words in another order fail, as
        // does one word more or less.
        EXPECT_EQ(names((*node)["enum"]), expected) << c.wire;
    }
}

}  // namespace
}  // namespace mcpkit
