#include "model/project/OrderedJsonParse.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace tavlen;

namespace {

// The project reader's parser gives the tree the library's own ordered parser gives: the
// same values, the keys in the text's order, a repeated key's last value at its first place,
// and nothing for text that is not one JSON value.
TEST(OrderedJsonParse, GivesTheLibraryParsersTree) {
    // An object of many members (as a companion's records by cue id), some given again, short
    // keys among them.
    std::string many = "{";
    for (int i = 0; i < 40; ++i) many += "\"" + std::string(i % 3 ? "key" : "") + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    many += "\"3\": [\"again\"], \"key20\": {\"x\": 1}, \"0\": null, \"3\": \"last\"}";
    const char* texts[] = {
        "{}",
        "[]",
        "0",
        "\"text\"",
        "{\"zeta\": 1, \"alpha\": [1, -2, 3.5e3, true, false, null], \"mid\": {\"b\": {}, \"a\": []}}",
        "{\"b\": 1, \"a\": 2, \"b\": {\"c\": 3}}",
        "[[[{\"deep\": [\"\\u00e9\", \"\\n\"]}]], 18446744073709551615, -9223372036854775808]",
        "{\"clips\": [{\"id\": 1, \"x\": 2}, {\"id\": 2, \"x\": 3}], \"after\": 1, \"more\": 2, \"still\": 3}",
        many.c_str(),
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto ours = parseOrderedJson(text);
        ASSERT_TRUE(ours);
        const auto library = nlohmann::ordered_json::parse(text);
        EXPECT_EQ(*ours, library);
        EXPECT_EQ(ours->dump(), library.dump());  // the same key order too
    }
}

TEST(OrderedJsonParse, RefusesTextThatIsNotOneValue) {
    for (const char* text : {"", "{", "[1, 2", "{\"a\" 1}", "{\"a\": 1} trailing", "[1,]", "nul", "{\"a\": 1,}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseOrderedJson(text));
    }
}

}  // namespace
