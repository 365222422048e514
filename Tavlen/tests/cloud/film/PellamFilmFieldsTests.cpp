// The strict member readers: each row one value, the path it is read at and the refusal, if any.
#include "Tavlen/cloud/film/PellamFilmFields.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using filmtest::json;
using mcpkit::JSONValue;
using tavlen::PellamFilmError;

// One row for a single member reader. An absent member and a JSON null are separate inputs, though
// the readers tested with both refuse them alike.
struct FieldCase {
    const char* name;
    std::optional<std::string> value;  // JSON text; none: the member is absent
    std::optional<std::string> message;  // none: accepted
};

// Runs `read` over every row; a refusal must name the path "m" and carry the row's message.
void runCases(const std::vector<FieldCase>& cases, const std::function<void(const JSONValue*)>& read) {
    for (const auto& c : cases) {
        // Keeps the parsed value alive for the call, because the reader takes a pointer. An absent
        // member is passed as nullptr.
        const auto value = c.value ? std::optional<JSONValue>(json(*c.value)) : std::nullopt;
        try {
            read(value ? &*value : nullptr);
            EXPECT_FALSE(c.message) << c.name << " was accepted";
        } catch (const PellamFilmError& error) {
            // Checked before the message is dereferenced; a failure here leaves the function and
            // skips the remaining rows.
            ASSERT_TRUE(c.message) << c.name << " refused: " << error.description();
            // The rows all read at path "m", so this shows that a reader reports the path it was
            // given unchanged.
            EXPECT_EQ(error.field, "m") << c.name;
            EXPECT_EQ(error.message(), *c.message) << c.name;
        }
    }
}

// The allowed names are a and b. {"a":1} passes without b, so callers must check required members
// themselves. Of z, a and y the two unknown ones are reported together, sorted as "y, z".
TEST(PellamFilmFields, ObjectsAreCompleteAndHoldOnlyAllowedMembers) {
    const std::string complete = "A complete object is required.";
    runCases({{"absent", std::nullopt, complete},
              {"null", "null", complete},
              {"an array", "[]", complete},
              {"a string", R"("a")", complete},
              {"missing members are not checked here", R"({"a":1})", std::nullopt},
              {"two unknown members, sorted", R"({"z":1,"a":2,"y":3})", "Unknown fields: y, z."}},
             [](const JSONValue* v) { tavlen::requireObject(v, {"a", "b"}, "m"); });
}

// The limit applies to the raw text: a space, 79 letters and a space are 81 units and refused,
// although 79 would remain after trimming. A character beyond U+FFFF takes two units, so 40
// rockets make exactly 80 and 41 make 82.
TEST(PellamFilmFields, BoundedStringsCountUtf16UnitsBeforeTrimming) {
    const std::string at80 = "A nonempty string of at most 80 UTF-16 characters is required.";
    // Adds the JSON quotes without escaping, so it suits only text free of quotes, backslashes and
    // control characters.
    const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    runCases({{"absent", std::nullopt, at80},
              {"a number", "3", at80},
              {"spaces only", R"("  \t\n ")", at80},
              {"no-break and ideographic spaces only", quoted("\u00a0\u3000\u2028"), at80},
              {"80 units", quoted(std::string(80, 'a')), std::nullopt},
              {"81 units that trim to 79", quoted(" " + std::string(79, 'a') + " "), at80},
              {"40 astral characters are 80 units", quoted([] {
                   std::string s;
                   for (int i = 0; i < 40; ++i) s += "\U0001F680";
                   return s;
               }()),
               std::nullopt},
              {"41 astral characters are 82 units", quoted([] {
                   std::string s;
                   for (int i = 0; i < 41; ++i) s += "\U0001F680";
                   return s;
               }()),
               at80}},
             [](const JSONValue* v) { tavlen::requireBoundedString(v, "m", 80); });

    // The raw string leaves the escapes to the JSON decoder. U+0085 is trimmed like the ordinary
    // spaces and line breaks around it, while the space inside the text stays.
    const JSONValue padded = json(R"(" \u0085 the hatch\r\n")");
    EXPECT_EQ(tavlen::requireBoundedString(&padded, "m", 160), "the hatch");
    try {
        // The number in the message follows the limit passed in, here 160 instead of 80.
        tavlen::requireBoundedString(nullptr, "m", 160);
        ADD_FAILURE() << "absent text accepted";
    } catch (const PellamFilmError& error) {
        EXPECT_EQ(error.message(), "A nonempty string of at most 160 UTF-16 characters is required.");
    }
}

// The value decides, not its spelling, so 2.0 counts as 2. Strings and bools are not converted.
// 1e300 is whole but fits no integer type, and converting such a double is undefined in C++, so
// the range has to be settled before any conversion.
TEST(PellamFilmFields, IntegersAreWholeAndInRange) {
    const std::string range = "An integer in 0...2 is required.";
    runCases({{"absent", std::nullopt, range},
              {"lowest", "0", std::nullopt},
              {"highest", "2", std::nullopt},
              {"a whole number written with a fraction", "2.0", std::nullopt},
              {"a fraction", "1.5", range},
              {"below", "-1", range},
              {"above", "3", range},
              {"a numeric string", R"("1")", range},
              {"a huge number", "1e300", range},
              {"a bool", "true", range}},
             [](const JSONValue* v) { tavlen::requireInteger(v, 0, 2, "m"); });
    const JSONValue three = json("3.0");
    EXPECT_EQ(tavlen::requireInteger(&three, 1, 100, "m"), 3);
}

// A value that is no array, or has more than 24 elements, gets the count text; a bad element gets
// the pattern text. The pattern must cover the whole id, so a line break at the end is refused
// too.
TEST(PellamFilmFields, ActionIdsAreUniqueAndOfTheirAlphabet) {
    const std::string count = "Expected up to 24 unique action ids.";
    const std::string pattern = "Action ids must be unique and match [a-z0-9_-]{1,48}.";
    // ids(3) gives ["a0","a1","a2"]. The ids are distinct and within the alphabet, so 25 of them
    // break the count alone.
    const auto ids = [](int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += (i ? ",\"a" : "\"a") + std::to_string(i) + "\"";
        return s + "]";
    };
    runCases({{"absent", std::nullopt, count},
              {"null", "null", count},
              {"an object", "{}", count},
              {"empty", "[]", std::nullopt},
              {"24 ids", ids(24), std::nullopt},
              {"25 ids", ids(25), count},
              {"the whole alphabet", R"(["az09_-"])", std::nullopt},
              {"48 characters", "[\"" + std::string(48, 'x') + "\"]", std::nullopt},
              {"49 characters", "[\"" + std::string(49, 'x') + "\"]", pattern},
              {"an uppercase letter", R"(["Open"])", pattern},
              {"a space", R"(["open hatch"])", pattern},
              {"empty id", R"([""])", pattern},
              {"repeated", R"(["a","b","a"])", pattern},
              {"a number", R"([1])", pattern},
              {"a line break after the id", R"(["open\n"])", pattern}},
             [](const JSONValue* v) { tavlen::requireActionIDs(v, "m"); });
    // The reader keeps the given order; sorting, as seen in the completed actions of a decoded
    // film, happens after it.
    const JSONValue ordered = json(R"(["b","a"])");
    EXPECT_EQ(tavlen::requireActionIDs(&ordered, "m"), (std::vector<std::string>{"b", "a"}));
}

// Equality needs both parts to match: the same message at another field is a different error, and
// so is another message at the same field.
TEST(PellamFilmFields, AnErrorReadsAsItsFieldAndMessage) {
    const PellamFilmError error("film", "Neighbor shot ids must be distinct.");
    EXPECT_EQ(error.description(), "film: Neighbor shot ids must be distinct.");
    EXPECT_EQ(error, PellamFilmError("film", "Neighbor shot ids must be distinct."));
    EXPECT_FALSE(error == PellamFilmError("film.next", "Neighbor shot ids must be distinct."));
    EXPECT_FALSE(error == PellamFilmError("film", "Other."));
}

}  // namespace
