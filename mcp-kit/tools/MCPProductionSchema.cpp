/*
 * Builds the JSON Schema of a film production plan from small shared pieces, plus the text that
 * tells a client how to work with it. plan() is the root: its shots combine schemas from
 * MCPFilmSchema with output observations and source-frame anchors, and sound cues sit beside the
 * shots. The tree checks shape, ranges and patterns, while rules that span fields or depend on the
 * real project stand in description strings. contract() publishes the same nullable plan() that
 * validation() puts into save_project, so what clients read and what their calls are checked
 * against change together.
 */
#include "mcp-kit/tools/MCPProductionSchema.h"

#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/MCPFilmSchema.h"

namespace mcpkit::MCPProductionSchema {

using namespace tools::kit;

// Callers that pass std::nullopt, or no list, also make each property they add later mandatory, so
// input without it stops validating. To add an optional property, give an explicit list and leave
// the name out, as shot() does with clip_id.
JSONValue strictObject(const JSONValue::Members& properties, const std::optional<std::vector<std::string>>& required,
                       std::optional<std::string_view> description) {
    return MCPFilmSchema::strictObject(properties, required, description);
}

// Being declared in this namespace, it hides any other words() that the using directive brings in,
// so unqualified calls here take one plain list and no description.
JSONValue words(const std::vector<std::string>& list) { return MCPFilmSchema::words(list); }

// Other keywords stay as they are: minLength or minimum do not apply to null, so bounds still hold
// for real values. An enum would still refuse null, so do not wrap a words() schema. Apply it once
// only, since a second pass would nest the type list inside another list.
JSONValue nullable(const JSONValue& schema) {
    const auto type = member(schema, "type");
    // With no "type" there is nothing to widen, so the schema comes back unchanged and gains no
    // null.
    if (!type) return schema;
    return withMember(schema, "type", list({*type, text("null")}));
}

// The minimum of 1 refuses an empty string, so "no value" has to be null or an omitted field where
// the caller allows it. JSON Schema counts characters here, not bytes.
JSONValue boundedText(std::int64_t maximumLength) {
    return obj({{"type", text("string")}, {"minLength", num(1)}, {"maxLength", num(static_cast<double>(maximumLength))}});
}

// The upper bound is one day, 24 * 3600 = 86400, and both ends are allowed. Cue start, cue
// recovery and sample times share this range, so changing it moves them all.
const JSONValue& seconds() {
    // Built once on first use and then shared by reference; C++ makes this initialisation
    // thread-safe. Schemas that embed it must treat it as constant.
    static const JSONValue value = obj({{"type", text("number")},
                                        {"description", text("Finite seconds.")},
                                        {"minimum", num(0)},
                                        {"maximum", num(86400)}});
    return value;
}

// Takes exactly 64 lowercase hex digits, so the same digits in uppercase fail. Output bindings and
// all the snapshots in the plan use this one format.
const JSONValue& fingerprint() {
    static const JSONValue value = obj({{"type", text("string")}, {"pattern", text("^[a-f0-9]{64}$")}});
    return value;
}

// Used for both the action a sound cue names and the action an output review samples, so an id
// valid in one place is valid in the other. "door-open_2" passes; "Door" and an empty id do not.
const JSONValue& actionID() {
    static const JSONValue value = obj({{"type", text("string")}, {"pattern", text("^[a-z0-9_-]{1,48}$")}});
    return value;
}

// The pattern checks just the leading slash. maxLength counts characters while the described limit
// counts UTF-8 bytes: 2000 characters of three bytes each pass the 4096 here but take 6000 bytes.
const JSONValue& absolutePath() {
    static const JSONValue value =
        obj({{"type", text("string")},
             {"pattern", text("^/")},
             {"maxLength", num(4096)},
             {"description", text("Exact standardized absolute local path, no controls, at most 4096 UTF-8 bytes.")}});
    return value;
}

// Travels as a string because a JSON number held as a double is exact only up to 2^53, and inode
// or device numbers can be larger. "0" and "42" match, "007" and "-1" do not. The pattern sets no
// upper limit on the digits.
const JSONValue& decimalUInt64() {
    static const JSONValue value = obj({{"type", text("string")},
                                        {"pattern", text("^(0|[1-9][0-9]*)$")},
                                        {"description", text("Exact UInt64 decimal.")}});
    return value;
}

// An enum with the single value true lets a record state that a check held, and leaves no way to
// submit one where it did not.
const JSONValue& alwaysTrue() {
    static const JSONValue value = obj({{"type", text("boolean")}, {"enum", list({flag(true)})}});
    return value;
}

// uniqueItems refuses [1, 1], but JSON Schema has no keyword for order, so ascending order is
// stated in the description alone. An empty list is valid.
JSONValue sampleTimes() {
    return obj({
        {"type", text("array")},
        {"items", seconds()},
        {"minItems", num(0)},
        {"maxItems", num(128)},
        {"description", text("Distinct finite sample requests in ascending order.")},
        {"uniqueItems", flag(true)},
    });
}

// All five fields are required, so a file replaced at the same path can be told apart by its stat
// values. The byte count has its own pattern, which refuses "0", because an empty file is no
// evidence.
JSONValue fileIdentity() {
    return strictObject(
        {
            {"path", absolutePath()},
            {"device", decimalUInt64()},
            {"inode", decimalUInt64()},
            {"bytes", obj({{"type", text("string")},
                           {"pattern", text("^[1-9][0-9]*$")},
                           {"description", text("Positive UInt64 decimal byte count.")}})},
            {"modified", obj({{"type", text("number")}, {"description", text("Native modification time; finite.")}})},
        },
        std::nullopt, "Captured nonempty regular-file stat. Exact path and current stat must still match.");
}

// One shape serves both sides of a frame request. A requested time is pinned to timescale 600, so
// 2.5 seconds is value "1500"; an actual time keeps the media's own timescale, up to the Int32
// maximum.
JSONValue nativeTime(bool requested) {
    // Reuses the decimal pattern so that ticks follow the same no-leading-zero form; the narrower
    // Int64 range is given in the description only.
    const auto* pattern = decimalUInt64()["pattern"];
    const JSONValue timescale =
        requested ? obj({{"type", text("integer")}, {"enum", list({num(600)})}})
                  : obj({{"type", text("integer")},
                         {"description", text("Native timescale.")},
                         {"minimum", num(1)},
                         {"maximum", num(2147483647)}});
    return strictObject(
        {
            {"value", obj({{"type", text("string")},
                           {"pattern", pattern != nullptr ? *pattern : text("")},
                           {"description", text("Exact nonnegative Int64 decimal ticks.")}})},
            {"timescale", timescale},
            {"epoch", words({"0"})},
            {"flags", obj({{"type", text("integer")}, {"enum", list({num(1), num(3)})}})},
            {"seconds", obj({{"type", text("number")},
                             {"description", text("Exact numeric rational seconds; null is not accepted for anchors.")},
                             {"minimum", num(0)}})},
        },
        std::nullopt, "Original CMTime fields; preserve native precision and flags.");
}

JSONValue sourceFrame() {
    // Half-open means that start 2 and duration 3 give end 5, and a frame at exactly 5 is outside.
    // exclusiveMinimum refuses an empty window.
    const JSONValue usedWindow = strictObject({
        {"start", obj({{"type", text("number")}, {"description", text("Used source start.")}, {"minimum", num(0)}})},
        {"duration", obj({{"type", text("number")}, {"exclusiveMinimum", num(0)}})},
        {"end", obj({{"type", text("number")}, {"description", text("Exactly start+duration; excluded.")}})},
        {"bounds", words({"half_open"})},
    });
    const JSONValue image = strictObject({{"file", absolutePath()}, {"file_identity", fileIdentity()}}, std::nullopt,
                                         "Extracted PNG with captured native file identity.");
    // Requested time, actual time and their drift are all kept, so the record shows how far the
    // decoder landed from the request. Drift has no minimum because the actual frame may come
    // before the requested one, which makes it negative.
    return strictObject(
        {
            {"version", obj({{"type", text("integer")}, {"enum", list({num(1)})}})},
            {"scope", words({"upright_source"})},
            {"source_clip_uuid", obj({{"type", text("string")}, {"format", text("uuid")}})},
            {"source_file", absolutePath()},
            {"source_file_identity", fileIdentity()},
            {"source_file_unchanged", alwaysTrue()},
            {"used_source_window", usedWindow},
            {"requested_source_time", nativeTime(true)},
            {"actual_source_time", nativeTime(false)},
            {"drift_source_seconds",
             obj({{"type", text("number")},
                  {"description", text("Exact native (actual-requested).seconds; within current source-space half frame.")}})},
            {"used_tolerance_fallback", obj({{"type", text("boolean")}})},
            {"used_tolerance", nativeTime(false)},
            {"requested_in_used_window", alwaysTrue()},
            {"actual_in_used_window", alwaysTrue()},
            {"image", image},
        },
        std::nullopt,
        "Complete original native metadata, unchanged. All fields required. No inferred timestamps; the half-open "
        "source end is never a used frame.");
}

// role says which end of the new shot the picture feeds, and source_edge which end of the source
// shot it came from. A "first" anchor with "last_used" comes from the previous shot, with
// "first_used" from the current one, so from_shot_id is needed to name the source.
JSONValue anchor() {
    return strictObject(
        {
            {"role", words({"first", "last"})},
            {"source_edge", words({"first_used", "last_used"})},
            {"from_shot_id", boundedText(80)},
            {"asset_url", obj({{"type", text("string")},
                               {"description", text("Exact corresponding first/last HTTPS originals URL returned by "
                                                    "preparation.")}})},
            {"source_frame", sourceFrame()},
        },
        std::nullopt,
        "Current accepted native source-frame evidence. The PNG must be authorized, unchanged, and exactly the "
        "prepared reference.");
}

// Already nullable, so callers must not wrap it again.
JSONValue seamObservation() {
    return nullable(strictObject(
        {
            {"timeline_times", sampleTimes()},
            {"notes", boundedText(1000)},
            {"snapshot", fingerprint()},
        },
        std::nullopt,
        "Actual adjacent composed clips, inspected on both sides; use expected snapshot and sample requests."));
}

// The explicit list leaves action_samples, previous and next optional. A shot at either end of the
// film has no neighbour there, so its seam may be omitted or null. Already nullable as a whole,
// like seamObservation().
JSONValue outputReview() {
    const JSONValue actionSample = strictObject({
        {"action_id", actionID()},
        {"source_times", sampleTimes()},
        {"notes", boundedText(400)},
    });
    return nullable(strictObject(
        {
            {"source_times", sampleTimes()},
            {"action_samples",
             obj({{"type", text("array")},
                  {"items", actionSample},
                  {"minItems", num(0)},
                  {"maxItems", num(24)},
                  {"description", text("One record per new visible action, with at least two usable project-frame "
                                       "positions around its turn, at least one project-frame apart in source "
                                       "time.")}})},
            {"notes", boundedText(1000)},
            {"source_snapshot", fingerprint()},
            {"previous", seamObservation()},
            {"next", seamObservation()},
        },
        std::vector<std::string>{"source_times", "notes", "source_snapshot"},
        "Caller-authored visual observations bound to the current authored render/output. Times are requests, not "
        "native decoder actualTime."));
}

// Only film and render are required, so a shot can be planned before any clip exists. clip_id,
// output_binding and output_review accept null as well as omission; anchors must be omitted or an
// array.
JSONValue shot() {
    return strictObject(
        {
            {"film", MCPFilmSchema::film()},
            {"render", MCPFilmSchema::render()},
            {"clip_id", nullable(boundedText(80))},
            {"output_binding", nullable(fingerprint())},
            {"output_review", outputReview()},
            {"anchors", obj({{"type", text("array")},
                             {"items", anchor()},
                             {"minItems", num(0)},
                             {"maxItems", num(2)},
                             {"description", text("At most one first and one last input anchor; omitted means none.")}})},
        },
        std::vector<std::string>{"film", "render"},
        "clip_id names an actual project output. Preserve old stale bindings/evidence or explicitly refresh them; "
        "authoring never silently renews them.");
}

// The bounds on at and duration are separate, so at 86000 with duration 1000 passes both although
// the sum breaks the described limit. For silence at 10 lasting 2, recovery_at is 12.
JSONValue soundCue() {
    const JSONValue alignment = nullable(strictObject(
        {
            {"snapshot", fingerprint()},
            {"measured_note", nullable(boundedText(400))},
            {"listened_note", nullable(boundedText(400))},
        },
        std::vector<std::string>{"snapshot"},
        "Current expected cue snapshot. Measured and actually auditioned evidence are distinct; old unchanged "
        "evidence stays stale after edits."));
    return strictObject(
        {
            {"id", boundedText(80)},
            {"shot_ids", obj({{"type", text("array")},
                              {"items", boundedText(80)},
                              {"minItems", num(1)},
                              {"maxItems", num(100)},
                              {"description", text("Existing shots; foley must name exactly one.")},
                              {"uniqueItems", flag(true)}})},
            {"layer", words({"music", "environment", "foley", "silence"})},
            {"purpose", boundedText(400)},
            {"at", seconds()},
            {"duration", obj({{"type", text("number")}, {"exclusiveMinimum", num(0)}, {"maximum", num(86400)}})},
            {"action_id", nullable(actionID())},
            {"audio_clip_id", nullable(boundedText(80))},
            {"silence_reason", nullable(boundedText(400))},
            {"recovery_at", nullable(seconds())},
            {"alignment", alignment},
        },
        std::vector<std::string>{"id", "shot_ids", "layer", "purpose", "at", "duration"},
        "at+duration<=86400. Foley names a new action; silence has no audio clip and requires a reason plus "
        "recovery_at equal to its end.");
}

// Not nullable itself: contract() and validation() add null, which stands for clearing the plan. A
// plan needs at least one shot, while sound_cues may be missing or empty.
JSONValue plan() {
    return strictObject(
        {
            {"story", boundedText(2000)},
            {"shots", obj({{"type", text("array")},
                           {"items", shot()},
                           {"minItems", num(1)},
                           {"maxItems", num(100)},
                           {"description", text("Ordered complete story; shot index/total, neighbors and revisions "
                                                "must agree.")}})},
            {"sound_cues", obj({{"type", text("array")},
                                {"items", soundCue()},
                                {"minItems", num(0)},
                                {"maxItems", num(400)},
                                {"description", text("Distinct cue ids; omitted means no cues.")}})},
        },
        std::vector<std::string>{"story", "shots"},
        "Public authored story only. Unknown fields are refused; no pins, credentials or private recipe "
        "information.");
}

// Returns a bare object of four top-level keys. The texts quote field names and limits from the
// schemas above, so a renamed field or changed rule must be updated here too.
JSONValue::Object contract() {
    return {
        {"production_schema", nullable(plan())},
        {"production_expected_revision_schema",
         obj({{"type", text("integer")},
              {"description", text("Compare-and-set revision from get_timeline.production; 0 when absent.")},
              {"minimum", num(0)}})},
        {"production_readback",
         obj({
             {"revision", text("Current authored revision. Identical saves do not change it; repeat reads do not "
                               "renew evidence.")},
             {"plan", text("Round-trippable author input. Pass only this object as save_project.production, plus "
                           "expected_revision; null explicitly clears the plan in one undo step when the current "
                           "revision is still valid for comparison.")},
             {"expected_snapshots",
              text("Current shots[].output_binding rebinds actual clip/file/use geometry; shots[].source_snapshot "
                   "binds authored film/render plus actual output review. previous_snapshot/next_snapshot and their "
                   "timeline_times cover each actual composed seam. sound_cues[].snapshot binds cue timing and "
                   "current mix.")},
             {"readiness", text("Derived pending/stale evidence. input_anchor_current and "
                                "needs_refresh_for_regeneration concern source references; output_observations_current "
                                "concerns inspected output. Saving a story does not generate or certify media.")},
         })},
        {"production_workflow",
         textList({
             "Preparation may precede a plan. Read public models or prepare_references, use prepared_render and add "
             "explicit context, then save the complete ordered story with expected_revision. New render "
             "specifications need a current locally cached public catalog; save never queries it silently. "
             "expected_revision without production is refused, including null; omit both for ordinary save.",
             "Quote and new submission require the exact saved current/adjacent film/render, revisions, current "
             "source identities and required current anchors. Any change invalidates the quote and spending "
             "approval. Recovery of an already submitted original operation remains GET-only and is not blocked by "
             "later story edits.",
             "Bind an output clip explicitly. Replacing/trimming the same clip UUID leaves its old output_binding "
             "stale. Echo the current expected_snapshots.shots[].output_binding to accept that output; "
             "output_review.source_snapshot is separate evidence, never an implicit rebind.",
             "Inspect required early samples (0, .25, .5, 1, 1.5, 2 seconds clipped to the used range), every action "
             "turning point, the final used 1-2 seconds and both actual composed seams. Record only observations "
             "actually made, with current source/seam snapshots. A quote's seam_review is preflight and cannot stand "
             "in for output_review.",
             "expected_snapshots.shots[].source_geometry exposes exact "
             "source_file/source_in/source_out/source_duration/speed/timeline_start/fps and "
             "first_project_time/last_project_time for reconstructing an owned scratch clip. It is null for stills; "
             "frame times are null when no usable project-grid point exists. These are raw Double metadata and "
             "requested project positions, not decoded actualTime or new file-identity evidence.",
             "For native anchors, use your own background scratch project with the authoritative source file, used "
             "window, speed, project frame rate and placement; freeze_frame mutates that scratch clip. Keep the "
             "authoritative output unchanged, or undo a freeze there before binding its original window. Only "
             "current matching source/PNG identities and in-window native requested/actual times are accepted. "
             "Metadata is upright_source, not final composition; incomplete ordinary freeze results are not valid "
             "anchors.",
             "Anchor roles: first=previous.last_used or current.first_used; last=current.last_used or "
             "next.first_used. Prepare that exact extracted PNG, then bind its returned originals URL and "
             "source_frame; native PNG identity must equal the actual first/last uploaded reference file. Unchanged "
             "stored anchors remain historical inputs after output replacement; obtain fresh current anchors before "
             "regeneration.",
             "Plan music, environment, action foley and intentional silence separately. Foley names one new visible "
             "action, never an already completed action. Realign cues after picture changes. Use listen for numeric "
             "measurements; set listened_note only after actually auditioning. Silence needs its purpose and "
             "recovery time.",
         })},
    };
}

// Starts from the catalogue's listed definition, so other save_project fields keep one source and
// need no second copy here.
std::optional<JSONValue> validation(MCPToolName tool) {
    if (tool != MCPToolName::saveProject) return std::nullopt;
    const JSONValue schema = MCPCatalog::definition(tool).inputSchema;
    const JSONValue properties = member(schema, "properties").value_or(obj({}));
    // The inner call swaps the loosely listed "production" property for the full plan, and the
    // outer call puts the property set back; the rest of the listed schema is kept. The key must
    // match the name used in saveProject(), or the listed property would stay loose beside a new
    // one.
    return withMember(schema, "properties", withMember(properties, "production", nullable(plan())));
}

}  // namespace mcpkit::MCPProductionSchema
