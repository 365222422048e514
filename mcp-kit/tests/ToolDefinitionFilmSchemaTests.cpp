// The strict film and production schemas: what they accept and refuse, their required
// lists, the checking schemas of generate_media and save_project, and the film contract.

#include "mcp-kit/tests/ToolDefinitionTestValidator.h"
#include "mcp-kit/tools/MCPFilmSchema.h"
#include "mcp-kit/tools/MCPProductionSchema.h"
#include "mcp-kit/MCPArgumentCheck.h"
#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/tools/ToolDefinitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mcpkit {
namespace {

using testing::schemaProblem;

// Tests the strict film and production schemas by feeding them example documents and by walking
// the schemas themselves. The examples are nested JSON text: this state goes into the film story,
// and the film story goes into the production plan. edited() makes a changed copy of an example,
// and checkEdits() compares the validator's verdict on it with the expected one. Later tests check
// which objects are closed, how the full schemas replace the listed placeholders, and that the
// argument check reads the full ones.
const char* const kState = R"({"actor_position":"left of door","grip":"none","prop_location":"table",
  "action_phase":"idle","spatial_relation":"facing door","gaze":"door","screen_direction":"left_to_right",
  "lighting":"dim practical","hand":"none","completed_actions":["enter_room"]})";

// Puts the same kState in as entry and exit, so a change to that text alters both ends of the
// shot. previous and next are left out, and since the example must pass, that also shows them to
// be optional.
std::string filmExample() {
    return std::string(R"({"intent":"original_film","category":"science_fiction","footage":"none",
      "context":{"environment":"interior","light_source":"practical","shot_task":"read_action"},
      "shot":{"id":"s1","index":0,"total":3,"revision":1,"entry":)") +
           kState + R"(,"exit":)" + kState + R"(,"actions":["open_door"]},
      "sound":{"bed_id":"b1","music":"none","environment":"hum","foley":"door"}})";
}

// Stands alone as a render example and is reused in the plan's shot and in the previous record.
// The made-up member in params is deliberate: params is the one open object in a render.
const char* const kRender = R"({"kind":"image_to_video","model":"minimax-h3","prompt":"A door opens.",
  "context":{"environment":"interior","light_source":"practical","shot_task":"read_action"},
  "params":{"anything":[1,2,3]},"inputs":{"references":[{"type":"image","url":"https://x.example/a.png"}]}})";

// Wraps the film and render examples in a single shot. The cue's shot_ids name "s1", the id given
// in filmExample, so keep the two in step when changing either. clip_id is null to show that a
// shot without a clip is accepted.
std::string planExample() {
    return R"({"story":"A courier finds the door.","shots":[{"film":)" + filmExample() + R"(,"render":)" + kRender +
           R"(,"clip_id":null}],"sound_cues":[{"id":"q1","shot_ids":["s1"],"layer":"music","purpose":"tension",
      "at":0,"duration":4}]})";
}

// A copy of the document with the member at the dotted path set (or removed when value is absent).
JSONValue edited(const JSONValue& doc, std::vector<std::string> path, std::optional<JSONValue> value) {
    // End of the path: the new value replaces whatever was here. With no value this gives null, so
    // "removing" an array element leaves null in its place; only object members are really taken
    // out.
    if (path.empty()) return value.value_or(JSONValue());
    if (const auto* items = doc.arrayValue()) {
        JSONValue::Array copy = *items;
        // Array steps are decimal text such as "0". The element must already exist, because arrays
        // are never extended here, and text that is not a number makes stoul throw.
        const auto i = static_cast<std::size_t>(std::stoul(path.front()));
        copy[i] = edited(copy[i], {path.begin() + 1, path.end()}, value);
        return JSONValue(std::move(copy));
    }
    // Anything that is neither array nor object is treated as an empty object, so a path can be
    // laid through a scalar, which is then replaced.
    JSONValue::Object copy = doc.objectValue() ? *doc.objectValue() : JSONValue::Object{};
    const std::string key = path.front();
    if (path.size() == 1 && !value) {
        // Erasing a key that is not there changes nothing.
        copy.erase(key);
    } else {
        // Missing parents are created empty. The film example has no previous, so setting
        // {"previous", "entry"} yields a previous that holds nothing but entry.
        const JSONValue inner = copy.count(key) ? copy.at(key) : JSONValue(JSONValue::Object{});
        copy.insert_or_assign(key, edited(inner, {path.begin() + 1, path.end()}, value));
    }
    return JSONValue(std::move(copy));
}

// One change to an example and the verdict expected for it.
struct Edit {
    const char* label;
    std::vector<std::string> path;
    // An absent value and a null one differ: std::nullopt removes the member, while JSONValue()
    // sets it to null.
    std::optional<JSONValue> value;  // absent: remove the member
    bool accepted;
};

// Each edit starts from the untouched example, so edits do not build on one another and their
// order does not matter.
void checkEdits(const JSONValue& schema, const JSONValue& example, const std::vector<Edit>& edits) {
    // The example itself must pass first; otherwise an edit could be refused for an unrelated
    // reason and still look right. The message is evaluated only on failure, so the dereference is
    // never reached with an empty result. A failure leaves this helper, but the calling test goes
    // on.
    ASSERT_EQ(schemaProblem(schema, example), std::nullopt) << *schemaProblem(schema, example);
    for (const auto& e : edits) {
        const auto problem = schemaProblem(schema, edited(example, e.path, e.value));
        // Fails both ways: when a good document is refused and when a broken one is accepted. The
        // validator's reason is added when there is one.
        EXPECT_EQ(!problem.has_value(), e.accepted) << e.label << (problem ? ": " + *problem : "");
    }
}

// Covers optional neighbours, closed objects, fixed words and limits. The index may be 99 but not
// 100, and 1.5 is refused although it lies inside that range, so it must be whole.
TEST(ToolDefinitionFilmSchema, FilmStoryAcceptsItsExampleAndRefusesBrokenOnes) {
    const JSONValue film = MCPFilmSchema::film();
    const JSONValue example = JSONValue::decode(filmExample());
    // A complete record of the preceding shot. It carries an exit state and no entry, which the
    // edits below rely on: removing cut must break it, and entry must not be accepted.
    JSONValue previous = JSONValue::object({
        {"shot_id", "s0"},
        {"sound_bed_id", "b1"},
        {"exit", JSONValue::decode(kState)},
        {"render", JSONValue::decode(kRender)},
        {"cut", JSONValue::object({{"type", "continuous"}})},
    });
    checkEdits(film, example,
               {
                   {"previous null", {"previous"}, JSONValue(), true},
                   {"next null", {"next"}, JSONValue(), true},
                   {"previous record", {"previous"}, previous, true},
                   {"previous without cut", {"previous"}, edited(previous, {"cut"}, std::nullopt), false},
                   {"previous with entry instead of exit", {"previous", "entry"}, JSONValue::decode(kState), false},
                   {"missing sound", {"sound"}, std::nullopt, false},
                   {"missing intent", {"intent"}, std::nullopt, false},
                   {"extra top-level key", {"notes"}, JSONValue("x"), false},
                   {"extra key in continuity state", {"shot", "entry", "mood"}, JSONValue("calm"), false},
                   {"extra key in context", {"context", "weather"}, JSONValue("rain"), false},
                   {"unknown intent", {"intent"}, JSONValue("remake"), false},
                   {"index 99", {"shot", "index"}, JSONValue(99), true},
                   {"index 100", {"shot", "index"}, JSONValue(100), false},
                   {"fractional index", {"shot", "index"}, JSONValue(1.5), false},
                   {"revision 0", {"shot", "revision"}, JSONValue(0), false},
                   {"empty short text", {"shot", "id"}, JSONValue(""), false},
                   {"81-character short text", {"shot", "id"}, JSONValue(std::string(81, 'a')), false},
                   {"action id with capitals", {"shot", "actions"}, JSONValue::decode(R"(["Open"])"), false},
                   {"repeated action id", {"shot", "actions"}, JSONValue::decode(R"(["a","a"])"), false},
               });
}

TEST(ToolDefinitionFilmSchema, RenderAndReviewSchemas) {
    // Shows the one open place: params takes an unlisted seed, while inputs refuses an unlisted
    // mask_url. inputs may be empty, yet a reference inside it still needs its url.
    checkEdits(MCPFilmSchema::render(), JSONValue::decode(kRender),
               {
                   {"params may hold anything", {"params", "seed"}, JSONValue(7), true},
                   {"missing prompt", {"prompt"}, std::nullopt, false},
                   {"prompt of 4001 characters", {"prompt"}, JSONValue(std::string(4001, 'p')), false},
                   {"inputs may be empty", {"inputs"}, JSONValue(JSONValue::Object{}), true},
                   {"unknown input", {"inputs", "mask_url"}, JSONValue("https://x"), false},
                   {"reference without url", {"inputs", "references", "0", "url"}, std::nullopt, false},
               });
    // Both edges must be present even when there is nothing to say: null is a valid value, a
    // missing key is not.
    checkEdits(MCPFilmSchema::review(), JSONValue::decode(R"({"previous":"ab","next":null})"),
               {
                   {"missing next", {"next"}, std::nullopt, false},
                   {"number edge", {"previous"}, JSONValue(3), false},
                   {"extra key", {"both"}, JSONValue("x"), false},
               });
    const JSONValue review = MCPFilmSchema::review();
    // Arrays compare in order, so this also fixes the sorted order, with next before previous.
    EXPECT_EQ(*review["required"], JSONValue::decode(R"(["next","previous"])"));
}

TEST(ToolDefinitionFilmSchema, ProductionPlanAcceptsItsExampleAndRefusesBrokenOnes) {
    const JSONValue plan = MCPProductionSchema::plan();
    const JSONValue example = JSONValue::decode(planExample());
    // Sixty-four characters, the length accepted as an output binding below; "abc" is refused.
    const std::string hash(64, 'a');
    // Cues may be left out, but the list of shots may not be missing or empty. A cue's duration
    // must be above 0 and at most 86400 seconds, which is 24 * 60 * 60, so 86401 is refused. Null
    // is accepted for output_review and alignment, whereas an alignment given as an empty object
    // is refused.
    checkEdits(plan, example,
               {
                   {"no sound cues", {"sound_cues"}, std::nullopt, true},
                   {"missing shots", {"shots"}, std::nullopt, false},
                   {"missing story", {"story"}, std::nullopt, false},
                   {"no shots at all", {"shots"}, JSONValue(JSONValue::Array{}), false},
                   {"extra top-level key", {"pins"}, JSONValue("1234"), false},
                   {"extra key in a shot", {"shots", "0", "credentials"}, JSONValue("x"), false},
                   {"shot without render", {"shots", "0", "render"}, std::nullopt, false},
                   {"output binding", {"shots", "0", "output_binding"}, JSONValue(hash), true},
                   {"short output binding", {"shots", "0", "output_binding"}, JSONValue("abc"), false},
                   {"null output review", {"shots", "0", "output_review"}, JSONValue(), true},
                   {"three anchors", {"shots", "0", "anchors"}, JSONValue::decode("[{},{},{}]"), false},
                   {"cue duration 0", {"sound_cues", "0", "duration"}, JSONValue(0), false},
                   {"cue duration 86400", {"sound_cues", "0", "duration"}, JSONValue(86400), true},
                   {"cue duration above a day", {"sound_cues", "0", "duration"}, JSONValue(86401), false},
                   {"cue at a negative time", {"sound_cues", "0", "at"}, JSONValue(-1), false},
                   {"cue without purpose", {"sound_cues", "0", "purpose"}, std::nullopt, false},
                   {"null alignment", {"sound_cues", "0", "alignment"}, JSONValue(), true},
                   {"alignment without snapshot", {"sound_cues", "0", "alignment"}, JSONValue::decode("{}"), false},
                   {"repeated shot ids", {"sound_cues", "0", "shot_ids"}, JSONValue::decode(R"(["s1","s1"])"), false},
               });
}

// One complete source frame, to show the fields that accept a single value.
JSONValue sourceFrameExample() {
    // Used for both the source file and the image. device, inode and bytes are digits in strings,
    // and the edits below show that a sign or a zero byte count is refused.
    const char* identity = R"({"path":"/m/a.mov","device":"2049","inode":"77","bytes":"1024","modified":1.5})";
    // Used for the requested time, the actual time and the tolerance. 600 units at a timescale of
    // 600 are 1 second, which agrees with seconds and lies inside the used window from 0 to 2.
    const std::string time = R"({"value":"600","timescale":600,"epoch":"0","flags":1,"seconds":1})";
    return JSONValue::decode(std::string(R"({"version":1,"scope":"upright_source",
      "source_clip_uuid":"6F9619FF-8B86-D011-B42D-00C04FC964FF","source_file":"/m/a.mov","source_file_identity":)") +
                             identity + R"(,"source_file_unchanged":true,
      "used_source_window":{"start":0,"duration":2,"end":2,"bounds":"half_open"},
      "requested_source_time":)" + time + R"(,"actual_source_time":)" + time +
                             R"(,"drift_source_seconds":0,"used_tolerance_fallback":false,"used_tolerance":)" + time +
                             R"(,"requested_in_used_window":true,"actual_in_used_window":true,
      "image":{"file":"/m/a.png","file_identity":)" + identity + "}}");
}

TEST(ToolDefinitionFilmSchema, SourceFramesAcceptOnlyTheirFixedValues) {
    // The requested timescale is fixed at 600, while the actual one may be 1000 but not 0. That
    // edit leaves value and seconds as they were and still passes, so the schema judges each field
    // by itself and does not check that they agree. For flags, 1 and 3 are accepted and 2 is not.
    checkEdits(MCPProductionSchema::sourceFrame(), sourceFrameExample(),
               {
                   {"version 2", {"version"}, JSONValue(2), false},
                   {"source changed", {"source_file_unchanged"}, JSONValue(false), false},
                   {"outside the used window", {"actual_in_used_window"}, JSONValue(false), false},
                   {"requested timescale 1000", {"requested_source_time", "timescale"}, JSONValue(1000), false},
                   {"actual timescale 1000", {"actual_source_time", "timescale"}, JSONValue(1000), true},
                   {"actual timescale 0", {"actual_source_time", "timescale"}, JSONValue(0), false},
                   {"flags 3", {"used_tolerance", "flags"}, JSONValue(3), true},
                   {"flags 2", {"used_tolerance", "flags"}, JSONValue(2), false},
                   {"epoch 1", {"actual_source_time", "epoch"}, JSONValue("1"), false},
                   {"relative path", {"source_file"}, JSONValue("m/a.mov"), false},
                   {"zero bytes", {"source_file_identity", "bytes"}, JSONValue("0"), false},
                   {"device with a sign", {"source_file_identity", "device"}, JSONValue("-1"), false},
                   {"empty used window", {"used_source_window", "duration"}, JSONValue(0), false},
                   {"missing drift", {"drift_source_seconds"}, std::nullopt, false},
               });
}

// Every object node of a strict schema, with its path.
void eachObjectNode(const JSONValue& schema, const std::string& path,
                    const std::function<void(const std::string&, const JSONValue&)>& visit) {
    // Ends the walk at a value that is not a schema object.
    if (!schema.isObject()) return;
    // An empty properties object still counts, so open objects such as params are visited too.
    if (schema["properties"]) {
        visit(path, schema);
        // Parents are visited before their children, and paths grow as in plan.shots[].film. These
        // strings are the keys of the sets in the test below. Only properties and items are
        // followed.
        for (const auto& [name, sub] : *schema["properties"]->objectValue()) eachObjectNode(sub, path + "." + name, visit);
    }
    if (const auto* items = schema["items"]) eachObjectNode(*items, path + "[]", visit);
}

TEST(ToolDefinitionFilmSchema, StrictObjectsAreClosedAndRequireAsDescribed) {
    // Required lists written out in a given order; every other strict object requires all
    // of its properties, sorted.
    const std::set<std::string> given = {
        "film", "film.previous.cut", "film.next.cut", "film.previous.render", "film.next.render",
        "film.previous.render.inputs", "film.next.render.inputs", "render", "render.inputs",
        "plan", "plan.shots[]", "plan.shots[].film", "plan.shots[].film.previous.cut", "plan.shots[].film.next.cut",
        "plan.shots[].film.previous.render", "plan.shots[].film.next.render",
        "plan.shots[].film.previous.render.inputs", "plan.shots[].film.next.render.inputs", "plan.shots[].render",
        "plan.shots[].render.inputs", "plan.shots[].output_review", "plan.sound_cues[]",
        "plan.sound_cues[].alignment",
    };
    // Objects that take any member. Their schemas must leave additionalProperties out altogether,
    // which in JSON Schema means that extra members are allowed.
    const std::set<std::string> open = {"film.previous.render.params", "film.next.render.params", "render.params",
                                        "plan.shots[].film.previous.render.params",
                                        "plan.shots[].film.next.render.params", "plan.shots[].render.params"};
    // Counts the visits, so that a walk which finds nothing cannot pass unnoticed.
    std::size_t nodes = 0;
    auto check = [&](const std::string& path, const JSONValue& node) {
        ++nodes;
        if (open.count(path)) {
            EXPECT_EQ(node["additionalProperties"], nullptr) << path;
            return;
        }
        // Fatal only for this node: it returns from the lambda, and the walk goes on with the next
        // one.
        ASSERT_NE(node["additionalProperties"], nullptr) << path;
        EXPECT_EQ(*node["additionalProperties"], JSONValue(false)) << path;
        // These lists keep a chosen order or leave optional members out, so the rule of all
        // properties, sorted, does not apply. They must still be closed, which was checked just
        // above.
        if (given.count(path)) return;
        std::vector<std::string> names;
        for (const auto& [name, unused] : *node["properties"]->objectValue()) names.push_back(name);
        // Only the property names are sorted. The required list is taken as it stands, so it must
        // already be in sorted order to match.
        std::sort(names.begin(), names.end());
        std::vector<std::string> required;
        // A missing list counts as empty and so matches only an object without properties.
        if (const auto* list = node["required"])
            for (const auto& n : *list->arrayValue()) required.push_back(*n.stringValue());
        EXPECT_EQ(required, names) << path;
    };
    // The second argument is the root of every path and must agree with the prefixes used in given
    // and open.
    eachObjectNode(MCPFilmSchema::film(), "film", check);
    eachObjectNode(MCPFilmSchema::render(), "render", check);
    eachObjectNode(MCPProductionSchema::plan(), "plan", check);
    EXPECT_GT(nodes, 40U);

    struct Given {
        JSONValue schema;
        const char* required;
    };
    // Exact lists for six of the schemas exempted or built apart, compared in order. What a list
    // omits is optional: the film leaves out previous and next, the plan leaves out sound_cues.
    const Given lists[] = {
        {MCPFilmSchema::film(), R"(["intent","category","footage","context","shot","sound"])"},
        {MCPFilmSchema::render(), R"(["kind","model","prompt","context"])"},
        {MCPProductionSchema::plan(), R"(["story","shots"])"},
        {MCPProductionSchema::outputReview(), R"(["source_times","notes","source_snapshot"])"},
        {MCPProductionSchema::soundCue(), R"(["id","shot_ids","layer","purpose","at","duration"])"},
        {MCPProductionSchema::shot(), R"(["film","render"])"},
    };
    for (const auto& g : lists) EXPECT_EQ(*g.schema["required"], JSONValue::decode(g.required)) << g.required;
    // inputs has no required list at all, which is why an empty inputs object is accepted.
    EXPECT_EQ((*MCPFilmSchema::render()["properties"])["inputs"]->operator[]("required"), nullptr);
}

TEST(ToolDefinitionFilmSchema, CheckingSchemasReplaceOnlyThePlaceholders) {
    // Each family may supply a checking schema for its own tool only. The two tools skipped here
    // are dereferenced further down, so both must return one.
    for (auto name : kAllToolNames) {
        if (name != MCPToolName::generateMedia) {
            EXPECT_FALSE(MCPFilmSchema::validation(name)) << rawValue(name);
        }
        if (name != MCPToolName::saveProject) {
            EXPECT_FALSE(MCPProductionSchema::validation(name)) << rawValue(name);
        }
    }
    const JSONValue listedMedia = MCPCatalog::definition(MCPToolName::generateMedia).inputSchema;
    const JSONValue media = *MCPFilmSchema::validation(MCPToolName::generateMedia);
    // Counts every top-level property of generate_media; adding or removing one means changing
    // this number.
    EXPECT_EQ(media["properties"]->objectValue()->size(), 48U);
    EXPECT_EQ(*media["required"], JSONValue::decode(R"(["kind"])"));
    EXPECT_EQ(*(*media["properties"])["film"], MCPFilmSchema::film());
    // The listed schema carries only a stub with no properties, whose description says where the
    // full schema can be read.
    EXPECT_EQ(*(*listedMedia["properties"])["film"],
              JSONValue::decode(R"({"type":"object","properties":{},"description":"Strict public original-film story; full schema: get_status film_contract=true."})"));
    // With film taken out of both, the rest must be equal. The schema is itself a JSON document,
    // so edited() can cut a member from it like from any other.
    EXPECT_EQ(edited(media, {"properties", "film"}, std::nullopt), edited(listedMedia, {"properties", "film"}, std::nullopt));

    const JSONValue save = *MCPProductionSchema::validation(MCPToolName::saveProject);
    const JSONValue production = *(*save["properties"])["production"];
    // The type is a list, so production may be null as well as a plan.
    EXPECT_EQ(*production["type"], JSONValue::decode(R"(["object","null"])"));
    EXPECT_EQ(schemaProblem(save, JSONValue::decode(R"({"production":null,"expected_revision":0})")), std::nullopt);
    const JSONValue withPlan = JSONValue::object({{"production", JSONValue::decode(planExample())}, {"project", "p1"}});
    EXPECT_EQ(schemaProblem(save, withPlan), std::nullopt);
    // Dropping story from the plan must be refused, which shows that the full plan schema is in
    // force inside the arguments and not just a check for an object.
    EXPECT_TRUE(schemaProblem(save, edited(withPlan, {"production", "story"}, std::nullopt)));
    // The same comparison as for film: apart from production, the checking schema and the listed
    // one must not drift apart.
    EXPECT_EQ(edited(save, {"properties", "production"}, std::nullopt),
              edited(MCPCatalog::definition(MCPToolName::saveProject).inputSchema, {"properties", "production"},
                     std::nullopt));
}

TEST(ToolDefinitionFilmSchema, ContractHoldsTheWorkflowAndEverySchema) {
    const JSONValue contract = MCPFilmSchema::contract();
    std::vector<std::string> keys;
    // Collected in the object's own order and compared with an alphabetical list, so a new,
    // missing or renamed key fails.
    for (const auto& [key, unused] : *contract.objectValue()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"film_schema", "production_enabled", "production_expected_revision_schema",
                                              "production_readback", "production_schema", "production_workflow",
                                              "seam_review_schema", "workflow"}));
    // The key must be present with a null value, which is not the same as being left out.
    EXPECT_TRUE(contract["production_enabled"]->isNull());
    EXPECT_EQ(*contract["film_schema"], MCPFilmSchema::film());
    EXPECT_EQ(*contract["seam_review_schema"], MCPFilmSchema::review());
    // Fixes the number of steps, not their wording: six for the film and eight for the production.
    EXPECT_EQ(contract["workflow"]->arrayValue()->size(), 6U);
    EXPECT_EQ(contract["production_workflow"]->arrayValue()->size(), 8U);
    EXPECT_EQ(*(*contract["production_schema"])["type"], JSONValue::decode(R"(["object","null"])"));
    // A second build must equal the first, so the contract may not depend on earlier calls.
    EXPECT_EQ(contract, MCPFilmSchema::contract());
    EXPECT_NO_THROW((void)contract.encodedData());
}

// The argument check finds unknown names inside the full schemas, not just the placeholders.
TEST(ToolDefinitionFilmSchema, ArgumentCheckLooksInsideTheFullSchemas) {
    const JSONValue film = JSONValue::decode(filmExample());
    const JSONValue media = JSONValue::object({{"kind", "image_to_video"}, {"film", film}});
    EXPECT_EQ(MCPArgumentCheck::problem(MCPToolName::generateMedia, media), std::nullopt);
    // Places an unlisted name three levels inside film. The listed stub declares no properties, so
    // only the full schema can tell that mood does not belong in entry.
    const auto nested = MCPArgumentCheck::problem(MCPToolName::generateMedia,
                                                  edited(media, {"film", "shot", "entry", "mood"}, JSONValue("calm")));
    ASSERT_TRUE(nested.has_value());
    // The message must quote the offending name, so that the caller learns which argument to drop.
    EXPECT_NE(nested->find("\"mood\""), std::string::npos) << *nested;

    const JSONValue save = JSONValue::object({{"production", JSONValue::decode(planExample())}});
    EXPECT_EQ(MCPArgumentCheck::problem(MCPToolName::saveProject, save), std::nullopt);
    // The same check for save_project, with the unlisted name directly on the plan.
    const auto extra = MCPArgumentCheck::problem(MCPToolName::saveProject,
                                                 edited(save, {"production", "pins"}, JSONValue("1234")));
    ASSERT_TRUE(extra.has_value());
    EXPECT_NE(extra->find("\"pins\""), std::string::npos) << *extra;
}

}  // namespace
}  // namespace mcpkit
