/*
 * Builds the JSON Schemas for an original film shot, the review of its seams and the workflow text
 * that goes with them. Small pieces such as shortText and continuityState are combined by
 * strictObject into render and film, which reject unknown keys wherever strictObject made the
 * object. contract bundles film and review for a caller who wants to read the rules, while
 * validation puts the full film schema into the listed generateMedia input. The listing itself
 * thus stays short, and calls can still be checked against the complete shape.
 */
#include "mcp-kit/tools/MCPFilmSchema.h"

#include "mcp-kit/MCPSchema.h"
#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/MCPProductionSchema.h"

#include <algorithm>

namespace mcpkit::MCPFilmSchema {

using namespace tools::kit;

// Three cases for required: absent makes every property mandatory, an empty list makes none
// mandatory, and a filled list is passed on as it is.
JSONValue strictObject(const JSONValue::Members& properties, const std::optional<std::vector<std::string>>& required,
                       std::optional<std::string_view> description) {
    std::vector<std::string> names;
    if (required) {
        names = *required;
    } else {
        for (const auto& property : properties) names.push_back(property.first);
        // Sorting has to come first because unique only drops neighbours that are equal: b, a, b
        // becomes a, b, b and then a, b. JSON Schema wants the names in required to be distinct.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    // Closes this level only; a nested object is strict only if it was built the same way.
    return withMember(MCPSchema::object(properties, names, description), "additionalProperties", flag(false));
}

// Hides the two-argument words of the shared helpers, so inside this namespace a plain call gives
// an enum without a description.
JSONValue words(const std::vector<std::string>& list) {
    return obj({{"type", text("string")}, {"enum", textList(list)}});
}

// An empty string fails, so a required field with nothing to report still needs a word such as
// "none".
const JSONValue& shortText() {
    static const JSONValue value = obj({{"type", text("string")}, {"minLength", num(1)}, {"maxLength", num(80)}});
    return value;
}

// An empty list is valid. The anchored pattern takes "lift_cup" but not "Lift cup", because of the
// capital and the space.
const JSONValue& actionList() {
    static const JSONValue value = obj({
        {"type", text("array")},
        {"maxItems", num(24)},
        {"uniqueItems", flag(true)},
        {"items", obj({{"type", text("string")}, {"pattern", text("^[a-z0-9_-]{1,48}$")}})},
    });
    return value;
}

const JSONValue& assetURL() {
    static const JSONValue value =
        obj({{"type", text("string")},
             {"description", text("Exact HTTPS originals file_url returned by this account's preparation; no "
                                  "guessed or generated URL.")}});
    return value;
}

namespace {

enum class Edge { previous, next };

JSONValue context() {
    return strictObject({
        {"environment", words({"interior", "exterior", "space"})},
        {"light_source", words({"practical", "daylight", "mixed", "none"})},
        {"shot_task", words({"establish_space", "read_action", "read_object", "read_reaction", "show_consequence"})},
    });
}

// Entry and exit share this shape, so two shots can be compared field by field across a seam.
JSONValue continuityState() {
    return strictObject({
        {"actor_position", shortText()},
        {"grip", shortText()},
        {"prop_location", shortText()},
        {"action_phase", shortText()},
        {"spatial_relation", shortText()},
        {"gaze", shortText()},
        {"screen_direction", shortText()},
        {"lighting", shortText()},
        {"hand", words({"left", "right", "both", "none"})},
        {"completed_actions", actionList()},
    });
}

// reset_fields can name every continuity field except completed_actions, plus sound_bed. That is
// how the rule against erasing action history shows up in the schema. A cut of just
// {"type":"continuous"} is complete.
JSONValue cut() {
    return strictObject(
        {
            {"type", words({"continuous", "time_jump", "location_change", "time_location_jump", "montage"})},
            {"reason", obj({{"type", text("string")}, {"minLength", num(8)}, {"maxLength", num(160)}})},
            {"reset_fields", obj({
                                 {"type", text("array")},
                                 {"description", text("Intentional cut: exactly changed fields permitted for its type.")},
                                 {"items", words({"actor_position", "hand", "grip", "prop_location", "action_phase",
                                                  "spatial_relation", "gaze", "screen_direction", "lighting",
                                                  "sound_bed"})},
                             })},
            {"offscreen_actions", actionList()},
        },
        std::vector<std::string>{"type"},
        "continuous takes only type; other cuts require reason and reset_fields. Never erase action history.");
}

// Keeps only the state that touches the seam: the exit of the previous shot or the entry of the
// next.
JSONValue neighbour(Edge edge) {
    const JSONValue record = strictObject({
        {"shot_id", shortText()},
        {"sound_bed_id", shortText()},
        {edge == Edge::previous ? "exit" : "entry", continuityState()},
        {"render", render()},
        {"cut", cut()},
    });
    // Widening the type lets null stand for a missing neighbour. The property rules apply to
    // objects only, so null passes them.
    return withMember(record, "type", textList({"object", "null"}));
}

// The index counts from zero, so the last of 100 shots is 99. That index stays below total is not
// expressed here.
JSONValue shot() {
    return strictObject({
        {"id", shortText()},
        {"index", integer("Zero-based index.", 0, 99)},
        {"total", integer("Shot count.", 1, 100)},
        {"revision", integer("Increment after changes.", 1, 10000)},
        {"entry", continuityState()},
        {"exit", continuityState()},
        {"actions", actionList()},
    });
}

JSONValue sound() {
    return strictObject({
        {"bed_id", shortText()},
        {"music", shortText()},
        {"environment", shortText()},
        {"foley", shortText()},
    });
}

}  // namespace

JSONValue render() {
    const JSONValue reference = strictObject({{"type", words({"image"})}, {"url", assetURL()}},
                                             std::vector<std::string>{"type", "url"});
    // The explicit empty list matters: leaving it out would make all three inputs mandatory, which
    // text_to_video has no use for.
    const JSONValue inputs = strictObject(
        {
            {"image_url", assetURL()},
            {"last_frame_url", assetURL()},
            {"references", obj({{"type", text("array")},
                                {"description", text("Ordered real image assets.")},
                                {"items", reference}})},
        },
        std::vector<std::string>{});
    return strictObject(
        {
            {"kind", words({"image", "text_to_video", "image_to_video"})},
            {"model", obj({{"type", text("string")}, {"minLength", num(1)}, {"maxLength", num(160)}})},
            {"prompt", obj({{"type", text("string")}, {"minLength", num(1)}, {"maxLength", num(4000)}})},
            {"context", context()},
            // Deliberately open: the cloud's public model parameters change with its catalogue.
            {"params", obj({{"type", text("object")},
                            {"properties", obj({})},
                            {"description", text("Exact effective public model parameters; current public catalog "
                                                 "names are checked before saving or generating.")}})},
            {"inputs", inputs},
        },
        std::vector<std::string>{"kind", "model", "prompt", "context"});
}

// previous and next are not required, since an edge shot lacks one: in a film of three, index 0
// has only a next, index 1 has both. One-word enums act as fixed values.
JSONValue film() {
    return strictObject(
        {
            {"intent", words({"original_film"})},
            {"category", words({"science_fiction"})},
            {"footage", words({"none"})},
            {"context", context()},
            {"shot", shot()},
            {"previous", neighbour(Edge::previous)},
            {"next", neighbour(Edge::next)},
            {"sound", sound()},
        },
        std::vector<std::string>{"intent", "category", "footage", "context", "shot", "sound"},
        "Original public story. Every non-edge shot needs both neighbors, including revision 1. Continuous cuts "
        "preserve all state and sound bed. Completed actions persist; shot actions must be new. No research, "
        "recipes or private styles.");
}

// Both keys must be present even when a side has no neighbour: {"previous":null,"next":"abc"}
// fits, {"next":"abc"} does not.
JSONValue review() {
    const JSONValue edge = obj({{"type", textList({"string", "null"})}});
    return strictObject({{"previous", edge}, {"next", edge}}, std::nullopt,
                        "Exact quote fingerprints; absent edge=null. Explicit preflight review, not output acceptance.");
}

JSONValue contract() {
    JSONValue::Object members{
        {"film_schema", film()},
        {"seam_review_schema", review()},
        {"production_enabled", null()},
        {"workflow",
         textList({
             "Use your own saved background project. Read current public models; no private recipe or research "
             "source belongs in a tool argument.",
             "prepare_references=true prepares effective render and uploads any local original images; omit "
             "film/quote_only/tokens. get_job returns prepared_render and optional prepared_references. Text-only "
             "preparation uploads nothing. Add explicit context to the render for neighbor declarations.",
             "Save the exact public story/render plan with save_project production and expected_revision before "
             "quoting. Repeat its local paths, specification and film with quote_only=true and prepared_references "
             "when present. The official quote resolves supported context; quoting never uploads or reserves "
             "credits.",
             "Read both declared seam fingerprints from the quote. Submit the unchanged args with quote_only=false, "
             "quote_token, explicit seam_review and a stable idempotency_key. Expired or changed requests require a "
             "new quote and a fresh review before spending.",
             "Preflight acknowledgements prove only declared contracts. Inspect the actual generated start, action "
             "turns, final used range and both output seams. Measure audio with listen; record subjective listening "
             "only when actually auditioned.",
             "Preserve idempotency_key after failure. Reopening the same saved project and repeating submitted args "
             "recovers only the known original job/output; unknown no-ID receipts never POST again. Restart "
             "recovery leaves local_budget_reconciliation=pending without a second local reserve/refund.",
         })},
    };
    // Entries from the production contract win over those above when a key occurs in both; a plain
    // insert would keep the ones above.
    for (const auto& [key, value] : MCPProductionSchema::contract()) members.insert_or_assign(key, value);
    return JSONValue(std::move(members));
}

// Returns nothing for other tools, which have no fuller schema here. withMember returns a new
// value, so the changed properties have to be put back into the schema, and the catalog's own
// definition keeps its placeholder.
std::optional<JSONValue> validation(MCPToolName tool) {
    if (tool != MCPToolName::generateMedia) return std::nullopt;
    const JSONValue schema = MCPCatalog::definition(tool).inputSchema;
    const JSONValue properties = member(schema, "properties").value_or(obj({}));
    return withMember(schema, "properties", withMember(properties, "film", film()));
}

}  // namespace mcpkit::MCPFilmSchema
