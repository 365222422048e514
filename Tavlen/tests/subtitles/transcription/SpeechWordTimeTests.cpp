/*
 * Checks how word timings are read from JSON of several shapes and then fitted to a reference
 * text. fromCharacterAlignment yields words with times, or an empty list when the shape or the
 * times cannot be used, so a refusal shows as no words. align takes such words with a text and a
 * duration, and also returns nothing when they do not fit. The helpers build character alignments
 * as JSON and reduce results to their texts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Tavlen/subtitles/transcription/SpeechWordTime.h"
#include "mcp-kit/JSONValue.h"

using namespace tavlen;
using mcpkit::JSONValue;

namespace {

std::vector<SpeechWordTime> read(std::string_view json) {
    return SpeechWordTime::fromCharacterAlignment(JSONValue::decode(json));
}

// Character i runs from i * step to (i + 1) * step, so {"a","b"} gives starts 0 and 0.1 and ends
// 0.1 and 0.2. The characters are not escaped, so a quote or backslash would break the JSON.
std::string alignmentJson(const std::vector<std::string>& chars, double step = 0.1) {
    std::string c = "[", s = "[", e = "[";
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char* sep = i ? "," : "";
        // The parentheses make a std::string first; without them two character pointers would be
        // added, which does not compile.
        c += sep + ("\"" + chars[i] + "\"");
        s += sep + std::to_string(i * step);
        e += sep + std::to_string((i + 1) * step);
    }
    return R"({"characters":)" + c + R"(],"character_start_times_seconds":)" + s +
           R"(],"character_end_times_seconds":)" + e + "]}";
}

std::vector<std::string> texts(const std::vector<SpeechWordTime>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.text);
    return out;
}

}  // namespace

TEST(SpeechWordTime, CharacterAlignmentsGroupIntoWords) {
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> words;
    };
    // One case below cuts off the last character, the closing brace, to add another key to the
    // same object.
    const std::string hello = alignmentJson({"H", "e", "l", "l", "o", ",", " ", "w", "o", "r", "l", "d"});
    const std::string other = alignmentJson({"x"});
    // An empty word list means the whole input is refused, not just its bad part. In the joined
    // array the characters start at 0, 0 and 0.1 and never go back; in the restarting case c
    // starts at 0 after b started at 0.1.
    const Case cases[] = {
        {"comma stays with its word", hello, {"Hello,", "world"}},
        {"alignment wins over normalized_alignment",
         R"({"alignment":)" + hello + R"(,"normalized_alignment":)" + other + "}", {"Hello,", "world"}},
        {"normalized_alignment alone", R"({"normalized_alignment":)" + other + "}", {"x"}},
        {"characters at the top level win",
         hello.substr(0, hello.size() - 1) + R"(,"alignment":)" + other + "}", {"Hello,", "world"}},
        {"leading punctuation opens a word", alignmentJson({"\u00bf", "Q", "u", "\u00e9", " "}), {"\u00bfQu\u00e9"}},
        {"ideographs one by one, a full stop joins", alignmentJson({"\u4f60", "\u597d", "\u3002"}), {"\u4f60", "\u597d\u3002"}},
        {"array of alignments joined", "[" + other + "," + R"({"alignment":)" + alignmentJson({" ", "y"}) + "}]", {"x", "y"}},
        {"only some elements aligned", "[" + other + R"(,{"text":"a"},)" + other + "]", {}},
        {"lengths differ",
         R"({"characters":["a","b"],"character_start_times_seconds":[0],"character_end_times_seconds":[1,2]})", {}},
        {"a number among the characters",
         R"({"characters":[1],"character_start_times_seconds":[0],"character_end_times_seconds":[1]})", {}},
        {"a string among the times",
         R"({"characters":["a"],"character_start_times_seconds":["0"],"character_end_times_seconds":[1]})", {}},
        {"per-line times restarting at 0", "[" + alignmentJson({"a", "b"}) + "," + alignmentJson({"c"}) + "]", {}},
        {"null timing", "null", {}},
        {"a number", "3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts(read(c.json)), c.words);
    }
    // The full stop is the third character, 0.2 to 0.3, so the word it joins ends at 0.3 and not
    // at the ideograph's own 0.2.
    const auto cjk = read(alignmentJson({"\u4f60", "\u597d", "\u3002"}));
    ASSERT_EQ(cjk.size(), 2u);
    EXPECT_DOUBLE_EQ(cjk[1].end, 0.3);  // the full stop's end
}

TEST(SpeechWordTime, TimedWordListsUnderCommonKeys) {
    struct Case {
        const char* what;
        const char* json;
        std::vector<SpeechWordTime> words;
    };
    // Grouping of single characters is decided over the whole list: with a blank entry among them,
    // a (0 to 1) and b (1 to 2) become ab, 0 to 2. An entry may end where it starts, but one bad
    // entry empties the result.
    const Case cases[] = {
        {"text, start_time and end_time", R"([{"text":"Hi","start_time":0,"end_time":0.5},{"text":"there","start_time":0.5,"end_time":1}])",
         {{"Hi", 0, 0.5}, {"there", 0.5, 1}}},
        {"a numeric word passes to text", R"([{"word":3,"text":"three","begin":1,"stop":2}])", {{"three", 1, 2}}},
        {"arrays of text, start, end and more", R"([["a",0,1,"x"],["b",1,2]])", {{"a", 0, 1}, {"b", 1, 2}}},
        {"single characters without spaces are kept one by one", R"([{"char":"a","start":0,"end":1},{"char":"b","start":1,"end":2}])",
         {{"a", 0, 1}, {"b", 1, 2}}},
        {"single characters with a space are grouped",
         R"([{"char":"a","start":0,"end":1},{"char":"b","start":1,"end":2},{"char":" ","start":2,"end":2},{"char":"c","start":2,"end":3}])",
         {{"ab", 0, 2}, {"c", 2, 3}}},
        {"white-space entries dropped, texts untrimmed", R"([{"word":" a","start":0,"end":1},{"word":" ","start":1,"end":1}])",
         {{" a", 0, 1}}},
        {"an entry without an end", R"([{"word":"a","start":0}])", {}},
        {"a start before 0", R"([{"word":"a","start":-1,"end":1}])", {}},
        {"starts out of order", R"([{"word":"a","start":2,"end":3},{"word":"b","start":1,"end":3}])", {}},
        {"an end before its start", R"([{"word":"a","start":2,"end":1}])", {}},
        {"empty list", "[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Times are compared exactly, which works because whole and half seconds have exact double
        // values.
        EXPECT_EQ(read(c.json), c.words);
    }
}

TEST(SpeechWordTime, AlignChecksLettersAndShapesTimes) {
    const std::vector<SpeechWordTime> hello{{"Hello", 0, 0.5}};
    EXPECT_TRUE(SpeechWordTime::align(hello, "Hello world", 5).empty());  // 5 letters of 10: below 7
    // Together the two words reach the letter count that Hello alone misses. The heard spelling is
    // kept, exclamation mark included, and the second word gets a space in front.
    const auto both = SpeechWordTime::align({{"Hello", 0, 0.5}, {"world!", 0.6, 1}}, "Hello world", 5);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].text, "Hello");
    EXPECT_EQ(both[1].text, " world!");
    EXPECT_FALSE(both[1].confidence);

    struct Bound {
        std::string heard;
        bool kept;
    };
    // Against ten letters: 7 and 13 pass, 6 and 14 do not.
    const Bound bounds[] = {{"abcdefg", true}, {"abcdef", false}, {"abcdefghijklm", true}, {"abcdefghijklmn", false}};
    // The heard letters spell nothing like the text, so only their number decides here.
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.heard);
        EXPECT_EQ(SpeechWordTime::align({{b.heard, 0, 1}}, "Hello world", 5).empty(), !b.kept);
    }

    // The blank entry is dropped. The end at the duration wins over the minimum length: ef keeps
    // only 1.99 to 2, which is 0.01 s.
    const auto shaped = SpeechWordTime::align(
        {{"ab", -0.3, 0.2}, {"cd", 1, 1.001}, {" ", 1.2, 1.3}, {"ef", 1.99, 2.5}, {"gh", 2, 3}}, "ab cd ef gh", 2);
    ASSERT_EQ(shaped.size(), 3u);
    EXPECT_EQ(shaped[0].start, 0);  // starts at 0
    EXPECT_DOUBLE_EQ(shaped[1].end, 1.02);  // at least 0.02 s long
    EXPECT_EQ(shaped[2].text, " ef");
    EXPECT_EQ(shaped[2].end, 2);  // clipped to the duration; "gh" starts at it and is dropped

    // A word of ideographs gets no space in front, but the Latin word after it does, even though
    // the text has none there.
    const auto mixed = SpeechWordTime::align({{"Hello", 0, 1}, {"\u4f60\u597d", 1, 2}, {"Hello", 2, 3}},
                                             "Hello\u4f60\u597dHello", 3);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[1].text, "\u4f60\u597d");
    EXPECT_EQ(mixed[2].text, " Hello");

    EXPECT_TRUE(SpeechWordTime::align(hello, "Hello", 0).empty());
    EXPECT_TRUE(SpeechWordTime::align({}, "Hello", 1).empty());
    EXPECT_TRUE(SpeechWordTime::align(hello, "...", 1).empty());
    // NaN compares false with every number, so a plain check for a duration of 0 or less would let
    // it through.
    EXPECT_TRUE(SpeechWordTime::align(hello, "Hello", std::nan("")).empty());
}
