/*
 * Pins down how the arguments of a tool call are read and how answers and errors become tool
 * result JSON. The argument tests decode short JSON texts and check either the value a typed
 * reader gives or the exact words of the AIToolError it throws. The result tests build errors and
 * results by hand, turn them into JSON with resultJSON and compare members or encoded bytes. The
 * tests share no state, so each one can be changed or run alone.
 */
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

AIToolArguments args(std::string_view json) { return {JSONValue::decode(json)}; }

// Only AIToolError is caught, so an exception of another type leaves this helper and fails the
// test by itself. A reader that refuses nothing gives "(accepted)", which matches no expected
// message and shows in the failure what went wrong.
std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "(accepted)";
}

TEST(AIToolArguments, ReadersAcceptTheirForms) {
    EXPECT_EQ(args(R"({"k": 7})").string("k"), "7");
    EXPECT_EQ(args(R"({"k": 7.25})").string("k"), "7.25");
    // The sign of a negative zero is lost in the text form.
    EXPECT_EQ(args(R"({"k": -0.0})").string("k"), "0");
    EXPECT_EQ(args(R"({"k": 1e300})").string("k"), "1e+300");
    // A null is read as an absent key, with an empty optional and no error.
    EXPECT_EQ(args(R"({"k": null})").string("k"), std::nullopt);
    // The text comes back with its spaces; a required string is refused only when nothing but
    // blanks is in it, as the next test shows.
    EXPECT_EQ(args(R"({"k": " a "})").requiredString("k"), " a ");
    EXPECT_EQ(args(R"({"k": "42"})").integer("k"), 42);
    // Nine nines is the largest whole number accepted; 1000000000 and -1000000000 are refused in
    // the next test.
    EXPECT_EQ(args(R"({"k": 999999999})").integer("k"), 999999999);
    // An ordinary literal, so that JSON receives the escape \t and decodes it to a tab. Spaces and
    // tabs around a number are skipped, but a newline is not: "\n1" is refused below.
    EXPECT_EQ(args("{\"k\": \" \\t3.5\\t \"}").number("k"), 3.5);
    EXPECT_EQ(args(R"({"k": "1e3"})").number("k"), 1000);
    // The C-locale syntax: a leading plus sign and hexadecimal digits read too.
    EXPECT_EQ(args(R"({"k": "+12"})").number("k"), 12);
    // A hexadecimal float: 0x1p3 is 1 times 2 to the power 3, so 8, and the sign makes it -8.
    EXPECT_EQ(args(R"({"k": "-0x1p3"})").number("k"), -8);
    EXPECT_EQ(args(R"({"k": ".5"})").number("k"), 0.5);
    EXPECT_EQ(args(R"({"k": "TRUE"})").boolean("k"), true);
    // Of the numbers, 0 reads as false while 2 is refused below.
    EXPECT_EQ(args(R"({"k": 0})").boolean("k"), false);
    // Letter case is ignored in the match, and the result is the spelling in the list of choices,
    // not the caller's.
    EXPECT_EQ(args(R"({"k": "MOV"})").choice("k", {"mp4", "mov"}), "mov");
    // An empty list is a value of its own, different from an absent key.
    EXPECT_EQ(args(R"({"k": []})").strings("k"), std::vector<std::string>{});
    // Arguments that are not an object: every key is absent.
    EXPECT_EQ(args("[1]").string("k"), std::nullopt);
}

TEST(AIToolArguments, RefusalsNameTheKey) {
    struct Case {
        const char* json;
        std::function<void(const AIToolArguments&)> read;
        const char* message;
    };
    // The integer reader has two refusals: a value of the wrong kind, such as true, "must be a
    // number", while 2.5 or a number out of range "must be a whole number". The number reader
    // refuses nan and inf, and a second sign as in "+-1" or "0x-1".
    const std::vector<Case> cases{
        {R"({"k": false})", [](auto& a) { a.string("k"); }, "k must be a string."},
        {R"({"k": "  \t"})", [](auto& a) { a.requiredString("k"); }, "k is required."},
        {"null", [](auto& a) { a.requiredString("k"); }, "k is required."},
        {R"({"k": true})", [](auto& a) { a.requiredString("k"); }, "k must be a string."},
        {R"({"k": 1000000000})", [](auto& a) { a.integer("k"); }, "k must be a whole number."},
        {R"({"k": -1000000000})", [](auto& a) { a.integer("k"); }, "k must be a whole number."},
        {R"({"k": 2.5})", [](auto& a) { a.integer("k"); }, "k must be a whole number."},
        {R"({"k": true})", [](auto& a) { a.integer("k"); }, "k must be a number."},
        {R"({"k": ""})", [](auto& a) { a.number("k"); }, "k must be a number."},
        {R"({"k": "abc"})", [](auto& a) { a.number("k"); }, "k must be a number."},
        {R"({"k": "nan"})", [](auto& a) { a.number("k"); }, "k must be a number."},
        {R"({"k": "+-1"})", [](auto& a) { a.number("k"); }, "k must be a number."},
        {R"({"k": "0x-1"})", [](auto& a) { a.number("k"); }, "k must be a number."},
        {R"({"k": "-inf"})", [](auto& a) { a.number("k"); }, "k must be a number."},
        {"{\"k\": \"\\n1\"}", [](auto& a) { a.number("k"); }, "k must be a number."},
        {R"({"k": 2})", [](auto& a) { a.boolean("k"); }, "k must be true or false."},
        {R"({"k": "yes"})", [](auto& a) { a.boolean("k"); }, "k must be true or false."},
        {R"({"k": "avi"})", [](auto& a) { a.choice("k", {"mp4", "mov"}); }, "k must be one of: mp4, mov."},
        {R"({"k": ["a", 1]})", [](auto& a) { a.strings("k"); }, "Every entry of k must be a string."},
        {R"({"k": "a"})", [](auto& a) { a.strings("k"); }, "k must be a list."},
    };
    for (const Case& c : cases) {
        const AIToolArguments a = args(c.json);
        // Both sides are compared as whole text, not by a part of it; the row's JSON is printed so
        // that a failure tells which row it was.
        EXPECT_EQ(refusal([&] { c.read(a); }), c.message) << c.json;
    }
}

TEST(AIToolResult, ErrorsAndImagesBecomeToolResults) {
    const JSONValue plain = AIToolError("Nope.").resultJSON();
    EXPECT_EQ(plain, mcpkit::MCPBridge::textResult("Nope.", true));

    const JSONValue detailed = AIToolError("Bad entry.", JSONValue::object({{"index", 3}})).resultJSON();
    // With details, the text of the result is itself encoded JSON and has to be decoded once more.
    // The message joins the details as "error", next to "changed".
    const JSONValue inner = JSONValue::decode(*(*detailed["content"]->arrayValue())[0].stringMember("text"));
    EXPECT_EQ(inner, JSONValue::object({{"index", 3}, {"error", "Bad entry."}, {"changed", false}}));

    AIToolResult pictures = AIToolResult::ok(JSONValue::object({{"ok", true}}));
    pictures.images = {"ab", "cd"};
    const JSONValue json = pictures.resultJSON();
    // One text entry comes first, then one entry for each of the two pictures.
    ASSERT_EQ(json["content"]->arrayValue()->size(), 3u);
    EXPECT_EQ(*(*json["content"]->arrayValue())[0].stringMember("type"), "text");
    // Picture bytes are sent as base64: the two bytes of "ab" give three characters and one
    // padding sign.
    EXPECT_EQ(*(*json["content"]->arrayValue())[1].stringMember("data"), "YWI=");

    const AIToolResult ask = AIToolResult::needsConfirmation("Delete?", "abc234", 30, "used");
    EXPECT_EQ(*ask.payload.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(*ask.payload.stringMember("confirm_token_refused"), "used");
    EXPECT_EQ(ask.payload["valid_for_minutes"]->intValue(), 30);
}

// JSON has no spelling for NaN or an infinity: such an answer is an error in words (never the
// text "null"), saying whether the call changed the project.
TEST(AIToolResult, ANumberWithoutAJsonSpellingIsAnsweredInWords) {
    for (const bool changed : {false, true}) {
        AIToolResult result = AIToolResult::ok(
            JSONValue::object({{"duration", std::numeric_limits<double>::infinity()}, {"start", std::nan("")}}), changed);
        const JSONValue json = result.resultJSON();
        EXPECT_EQ(json["isError"]->boolValue(), std::optional<bool>(true));
        const std::string text = *(*json["content"]->arrayValue())[0].stringMember("text");
        EXPECT_EQ(text, std::string("Orvik could not put this answer into words: it held a number that is not finite. ") +
                            (changed ? "The call itself was done; call get_timeline to see the project as it is now."
                                     : "Nothing was changed."));
    }
}

// A value whose text is known is copied in only where the payload holds that very value; the
// answer is byte for byte what the encoder writes, wherever the member sorts and whatever else
// the payload holds. A text that is not the value's own shows where it was used.
TEST(AIToolResult, AKnownValuesTextIsUsedOnlyForThatVeryValue) {
    const JSONValue report = JSONValue::object({{"plan", JSONValue::array({1, "two", JSONValue::object({{"k", "v"}})})},
                                                {"quote", "say \"hi\"\n"}});
    const auto ownText = std::make_shared<const std::string>(report.encodedData());
    // The quotes belong to the text, since known text is inserted as finished JSON. It differs
    // from the report's own encoding on purpose, so its use can be seen in the output.
    const auto markedText = std::make_shared<const std::string>("\"marked\"");
    // Equal in content but decoded separately, so a comparison by content alone would wrongly take
    // it for the report.
    const JSONValue equalCopy = JSONValue::decode(report.encodedData());
    struct Case {
        std::string name;
        std::string key;
        JSONValue::Object others;
        JSONValue member;
        bool images;
        bool marked;  // the marked text is expected in place of the member
    };
    // The other members place the key first, in the middle or last in the sorted output. For
    // example, "clips" sorts before "production", and the accented key after it, because its first
    // byte is above the ASCII range.
    const std::vector<Case> cases = {
        {"the only member", "production", {}, report, false, true},
        {"sorting first", "a", {{"b", 1}, {"c", JSONValue::array({})}}, report, false, true},
        {"sorting in the middle", "production", {{"clips", 3}, {"\u00e9t\u00e9", "summer"}}, report, false, true},
        {"sorting last", "zz", {{"a", nullptr}, {"m", true}}, report, false, true},
        {"a key that needs escaping", "pro\"duction", {{"p", 1}}, report, false, true},
        {"with pictures", "production", {{"clips", 3}}, report, true, true},
        {"an equal value that is another one", "production", {{"clips", 3}}, equalCopy, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JSONValue::Object members = c.others;
        members[c.key] = c.member;
        AIToolResult plain = AIToolResult::ok(JSONValue(members));
        if (c.images) plain.images = {"ab"};
        AIToolResult own = plain, marked = plain;
        own.knownText = AIToolResult::KnownText{report, ownText};
        marked.knownText = AIToolResult::KnownText{report, markedText};
        // Giving the value's true text must not change a single byte, whether or not the text was
        // used.
        EXPECT_EQ(own.resultJSON().encodedData(), plain.resultJSON().encodedData());
        // The marked text stands where the member's own text stands.
        members[c.key] = "marked";
        // Copied from plain so that the pictures stay the same and only the payload differs.
        AIToolResult markedPlain = plain;
        markedPlain.payload = JSONValue(members);
        EXPECT_EQ(marked.resultJSON().encodedData(), (c.marked ? markedPlain : plain).resultJSON().encodedData());
    }
    // A payload without the value is written as it is; one that holds it in a list has it there.
    AIToolResult none = AIToolResult::ok(JSONValue::object({{"clips", 3}}));
    none.knownText = AIToolResult::KnownText{report, markedText};
    EXPECT_EQ(none.resultJSON(), AIToolResult::ok(JSONValue::object({{"clips", 3}})).resultJSON());
    // Both entries are equal, yet only the first is the report itself, so only the first is
    // replaced by the marked text.
    AIToolResult list = AIToolResult::ok(JSONValue::array({report, equalCopy}));
    list.knownText = AIToolResult::KnownText{report, markedText};
    EXPECT_EQ(list.resultJSON(), AIToolResult::ok(JSONValue::array({"marked", equalCopy})).resultJSON());
}

}  // namespace
}  // namespace tavlen
