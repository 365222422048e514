/*
 * Checks the messages that refuse tool arguments whose names a schema doesn't list. Most tests
 * pass JSON text through the local problem() helper, which decodes it and returns either nothing,
 * for accepted arguments, or one sentence naming the tool, the stray name and the names it could
 * have used. Expected name lists are written out or rebuilt from the catalog's own schemas, so the
 * latter follow the catalog when a parameter is added. The last tests look at repeated and
 * concurrent checks, where one tool's answer must not be affected by another call.
 */
#include "mcp-kit/MCPArgumentCheck.h"

#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
namespace check = mcpkit::MCPArgumentCheck;

namespace {

// An empty optional means the arguments are accepted; otherwise the string is the whole message.
// The text is decoded first, so the checker sees a JSONValue and never the raw text.
std::optional<std::string> problem(MCPToolName tool, std::string_view arguments) {
    return check::problem(tool, JSONValue::decode(arguments));
}

// The sorted property names of a tool's listed schema, without "project" when asked.
std::string listedNames(MCPToolName tool, bool withProject) {
    // The schema is held in a local because the loop walks a pointer into it, which has to stay
    // valid until the last name is read.
    const JSONValue schema = mcpkit::MCPCatalog::definition(tool).inputSchema;
    std::string names;
    for (const auto& [name, value] : *schema["properties"]->objectValue()) {
        // Batch entries take the single tool's fields but not its project, so callers pass false
        // when they expect the list for an entry.
        if (!withProject && name == "project") continue;
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

}  // namespace

TEST(ArgumentCheck, AcceptableArguments) {
    struct Case {
        MCPToolName tool;
        std::string_view arguments;
    };
    // An unknown name is harmless when its value is null, both at the top level ("foo") and inside
    // an object ("Top" in crop). Values that aren't objects, such as the array and the plain
    // string, carry no names and so raise no problem here.
    const Case cases[] = {
        {MCPToolName::getStatus, R"({"screen":true})"},
        {MCPToolName::getStatus, R"({"foo":null})"},
        {MCPToolName::getStatus, R"({})"},
        {MCPToolName::seek, R"({"time":3,"project":"p1"})"},
        {MCPToolName::openFolder, R"({"project":"p1"})"},  // accepted everywhere though not listed
        {MCPToolName::setShape, R"({"length":0.5})"},
        {MCPToolName::editClip, R"({"clip_id":"c1","crop":"not an object"})"},  // kinds are not checked here
        {MCPToolName::editClip, R"({"clip_id":"c1","crop":{"left":0.1,"Top":null}})"},
        {MCPToolName::getStatus, R"([1,2])"},
        {MCPToolName::getStatus, R"("text")"},
    };
    for (const Case& c : cases) {
        // Several cases share a tool or an argument text, so a failure needs both to be
        // identified.
        SCOPED_TRACE(std::string(mcpkit::rawValue(c.tool)) + " " + std::string(c.arguments));
        EXPECT_EQ(problem(c.tool, c.arguments), std::nullopt);
    }
}

TEST(ArgumentCheck, UnknownTopLevelNames) {
    struct Case {
        MCPToolName tool;
        std::string_view arguments;
        std::string message;
    };
    // A suggestion appears when the name matches a listed one apart from capitals or a hyphen for
    // an underscore: "film-Contract" leads to "film_contract". The end time hint is given for
    // "end" and "END_TIME", but "endtime" gets the plain message. Whole strings are compared, so a
    // hint that turns up where none is expected also fails.
    const Case cases[] = {
        {MCPToolName::getStatus, R"({"foo":1})",
         R"(get_status has no parameter "foo", so nothing was done. Its parameters: film_contract, model, models, screen.)"},
        {MCPToolName::getStatus, R"({"Screen":true})",
         R"(get_status has no parameter "Screen", so nothing was done. Its parameters: film_contract, model, models, screen. Did you mean "screen"?)"},
        {MCPToolName::getStatus, R"({"film-Contract":true})",
         R"(get_status has no parameter "film-Contract", so nothing was done. Its parameters: film_contract, model, models, screen. Did you mean "film_contract"?)"},
        {MCPToolName::setTexts, R"({"length":2,"texts":[]})",
         R"(set_texts has no parameter "length", so nothing was done. Its parameters: project, texts.)"},
        {MCPToolName::setText, R"({"end":4})",
         "set_text has no parameter \"end\", so nothing was done. Its parameters: " +
             listedNames(MCPToolName::setText, true) + ". For an end time, give duration in seconds (end minus start)."},
        {MCPToolName::setText, R"({"END_TIME":4})",
         "set_text has no parameter \"END_TIME\", so nothing was done. Its parameters: " +
             listedNames(MCPToolName::setText, true) + ". For an end time, give duration in seconds (end minus start)."},
        {MCPToolName::setText, R"({"endtime":4})",
         "set_text has no parameter \"endtime\", so nothing was done. Its parameters: " +
             listedNames(MCPToolName::setText, true) + "."},
        // Names are sorted by character code, capitals first: "B" is reported before "a".
        {MCPToolName::getStatus, R"({"a":1,"B":1})",
         R"(get_status has no parameter "B", so nothing was done. Its parameters: film_contract, model, models, screen.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments));
        EXPECT_EQ(problem(c.tool, c.arguments), c.message);
    }
}

TEST(ArgumentCheck, UnknownNestedFieldsNameTheirPath) {
    const auto crop = problem(MCPToolName::editClip, R"({"clip_id":"c1","crop":{"Left":0.1}})");
    EXPECT_EQ(crop, R"(edit_clip has no field "Left" in crop, so nothing was done. The fields there: bottom, left, right, top. Did you mean "left"?)");

    // Entries are counted from zero, so the second clip is clips[1]. The expected text stops after
    // the field list: the end time hint that set_text gives at the top level is not added for a
    // nested "end".
    const auto batch = problem(MCPToolName::editClips, R"({"clips":[{"clip_id":"c1"},{"clip_id":"c2","end":3}]})");
    EXPECT_EQ(batch, "edit_clips has no field \"end\" in clips[1], so nothing was done. The fields there: " +
                         listedNames(MCPToolName::editClip, false) + ".");

    const auto deeper = problem(MCPToolName::editClips, R"({"clips":[{"clip_id":"c1","crop":{"middle":1}}]})");
    ASSERT_TRUE(deeper);
    // rfind with position 0 can match only at the start, so this compares a prefix and leaves the
    // field list after it open.
    EXPECT_EQ(deeper->rfind(R"(edit_clips has no field "middle" in clips[0].crop, so nothing was done.)", 0), 0U);

    // A project is accepted beside the list, but not inside an entry, since the whole batch works
    // on one project.
    const auto projectInEntry = problem(MCPToolName::setShapes, R"({"shapes":[{"project":"p1"}]})");
    ASSERT_TRUE(projectInEntry);
    EXPECT_NE(projectInEntry->find(R"(no field "project" in shapes[0])"), std::string::npos);
    // An entry accepts "length" just as set_shape does at its top level.
    EXPECT_EQ(problem(MCPToolName::setShapes, R"({"shapes":[{"length":3}]})"), std::nullopt);
}

TEST(ArgumentCheck, TopLevelProblemsComeBeforeNestedOnes) {
    // Both "crop" and "aaa" sort before "zzz", so a walk that went into crop as soon as it met it
    // would report "aaa". Getting "zzz" shows that the top level is finished first.
    const auto found = problem(MCPToolName::editClip, R"({"crop":{"aaa":1},"zzz":1})");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rfind(R"(edit_clip has no parameter "zzz")", 0), 0U);
}

TEST(ArgumentCheck, LargeArgumentsAreCheckedAgainstTheirFullSchemas) {
    EXPECT_EQ(problem(MCPToolName::generateMedia, R"({"kind":"image","film":{"bogus":1}})"),
              R"(generate_media has no field "bogus" in film, so nothing was done. The fields there: category, context, footage, intent, next, previous, shot, sound.)");
    // Only the start is compared, up to where the field names begin, so fields can be added to
    // production without changing this test.
    const auto production = problem(MCPToolName::saveProject, R"({"production":{"bogus":1}})");
    ASSERT_TRUE(production);
    EXPECT_EQ(production->rfind(R"(save_project has no field "bogus" in production, so nothing was done. The fields there: )", 0), 0U);
}

TEST(ArgumentCheck, EveryToolRefusesAnInventedName) {
    // Looping over kAllToolNames brings a newly added tool under this rule without an edit here.
    // The ASSERT matters because found is dereferenced on the next line.
    for (MCPToolName tool : mcpkit::kAllToolNames) {
        const auto found = problem(tool, R"({"zz_invented":1})");
        ASSERT_TRUE(found) << mcpkit::rawValue(tool);
        EXPECT_EQ(found->rfind(std::string(mcpkit::rawValue(tool)) + " has no parameter \"zz_invented\", so nothing was done.", 0), 0U);
    }
}

// Each tool's schema is built once and kept: calls to the tools in turn, again and again, are each
// checked against their own tool's parameters.
TEST(ArgumentCheck, ToolsCheckedInTurnKeepTheirOwnParameters) {
    // The second pass asks for each tool again after the others have been used, which would expose
    // a kept schema that was overwritten or filed under the wrong tool.
    for (int pass = 0; pass < 2; ++pass)
        for (MCPToolName tool : mcpkit::kAllToolNames) {
            SCOPED_TRACE(std::string(mcpkit::rawValue(tool)) + " pass " + std::to_string(pass));
            const JSONValue schema = check::checkingSchema(tool);
            const JSONValue* properties = schema["properties"];
            // A tool without properties has no names to compare, so it is skipped here; the
            // refusal itself is covered by the test above.
            if (!properties || !properties->objectValue() || properties->objectValue()->empty()) continue;
            std::string names;
            for (const auto& [name, value] : *properties->objectValue()) names += (names.empty() ? "" : ", ") + name;
            const auto found = problem(tool, R"({"zz_invented":1})");
            ASSERT_TRUE(found);
            // The label before the names and the period after them pin both ends of the list, so a
            // missing, extra or reordered parameter fails.
            EXPECT_NE(found->find("Its parameters: " + names + "."), std::string::npos) << *found;
        }
}

TEST(ArgumentCheck, FirstChecksOnManyThreadsAgree) {
    std::vector<std::thread> threads;
    // The vector has its final size before any thread starts, so each thread writes to its own
    // element and nothing is reallocated under it.
    std::vector<std::optional<std::string>> results(4);
    // The index is captured by value because the loop goes on changing i while the threads run;
    // results is shared by reference.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[i] = problem(MCPToolName::seek, R"({"tyme":1})"); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, results[0]);
    // Four empty results would also agree with each other, so one of them must hold a message.
    EXPECT_TRUE(results[0]);
}
