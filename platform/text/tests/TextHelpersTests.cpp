// The ICU-backed text helpers.
#include <gtest/gtest.h>

#include "platform/text/CaseMapping.h"
#include "platform/text/Encodings.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Regex.h"
#include "platform/text/Transliterate.h"
#include "platform/text/Utf16.h"

#include <thread>

using namespace platform::text;

TEST(TextUtf16, LengthsAndOffsets) {
    const std::string s = "a\xC3\xA9世😀b";  // a é 世 😀 b: 1+1+1+2+1 units
    EXPECT_EQ(utf16Length(s), 6);
    EXPECT_EQ(utf16Length(""), 0);
    EXPECT_EQ(utf16Length("\xFF" "a"), 2);  // a malformed byte counts as one unit
    struct Case { std::int64_t units; std::optional<std::size_t> byte; };
    for (auto [units, byte] : std::vector<Case>{{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, std::nullopt},
                                                {5, 10}, {6, 11}, {7, std::nullopt}, {-1, std::nullopt}})
        EXPECT_EQ(utf8Offset(s, units), byte) << units;
    EXPECT_EQ(utf16Offset(s, 3), 2);
    EXPECT_EQ(utf16Offset(s, 4), 2);  // inside é... of 世: its start
    EXPECT_EQ(utf16Offset(s, 11), 6);
    EXPECT_EQ(utf16Offset(s, 99), 6);
    EXPECT_EQ(utf16Substring(s, 2, 3), "世😀");
    EXPECT_EQ(utf16Substring(s, 4, 1), std::nullopt);
    EXPECT_EQ(utf16Substring(s, 5, 2), std::nullopt);
    EXPECT_EQ(toUtf8(toUtf16(s)), s);
    EXPECT_EQ(toUtf16(s).size(), 6u);
    EXPECT_EQ(toUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(TextGraphemes, Clusters) {
    const std::string family = "👨‍👩‍👧";
    const std::string accented = "e\xCC\x81";  // e + combining acute
    EXPECT_EQ(graphemeCount(family + accented + "x"), 3u);
    EXPECT_EQ(graphemeBoundaries(accented + "x"), (std::vector<std::size_t>{0, 3, 4}));
    EXPECT_EQ(graphemeBoundaries(""), (std::vector<std::size_t>{0}));
    EXPECT_EQ(graphemeCount("\r\n"), 1u);
}

// The iterator is kept per thread: one text after another, on several threads at once, each
// text gets its own clusters, and plain ASCII (segmented without ICU) agrees with the rules.
TEST(TextGraphemes, EachTextItsOwnClustersOnEveryThread) {
    struct Case { std::string text; std::vector<std::size_t> bounds; };
    const std::vector<Case> cases = {
        {"ab c", {0, 1, 2, 3, 4}},
        {"a\r\nb", {0, 1, 3, 4}},  // CR LF is one cluster
        {"a\nb\t", {0, 1, 2, 3, 4}},
        {"e\xCC\x81x", {0, 3, 4}},
        {"\xE4\xB8\x96\xE7\x95\x8C", {0, 3, 6}},  // two ideographs
        {"x", {0, 1}},
    };
    auto run = [&] {
        std::vector<std::string> wrong;
        for (int round = 0; round < 50; ++round)
            for (const Case& c : cases)
                if (graphemeBoundaries(c.text) != c.bounds) wrong.push_back(c.text);
        return wrong;
    };
    EXPECT_TRUE(run().empty());
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&r, &run] { r = run(); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_TRUE(r.empty()) << r.front();
}

TEST(TextEncodings, StrictDecoding) {
    using namespace std::string_literals;
    struct Case { std::string bytes; const char* encoding; std::optional<std::string> text; };
    const std::vector<Case> cases = {
        {"\x41\x00\xE9\x00"s, "UTF-16LE", "A\xC3\xA9"},
        {"\x00\x41\xD8\x3D\xDE\x00"s, "UTF-16BE", "A😀"},
        {"\x00\x41\x00"s, "UTF-16BE", std::nullopt},        // odd length
        {"\x3D\xD8\x41\x00"s, "UTF-16LE", std::nullopt},    // lone lead surrogate
        {"\xC4\xE3\xBA\xC3", "GBK", "你好"},
        {"\xC4\xE3\xBA\xC3", "windows-936", "你好"},
        {"\x81\x20", "GBK", std::nullopt},
        {"ok", "no-such-encoding", std::nullopt},
        {"\xC3\xA9", "UTF-8", "\xC3\xA9"},
        {"\xC3", "UTF-8", std::nullopt},
        {"", "UTF-16LE", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeStrict(c.bytes, c.encoding), c.text) << c.encoding;
    EXPECT_TRUE(isValidUtf8("a\0b"s));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // encoded surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(TextRegex, MatchAndReplace) {
    Regex blocks("\\{[^}]*\\}");
    auto m = blocks.firstMatch("é{x}y");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin, 2u);  // byte offsets
    EXPECT_EQ(m->end, 5u);
    EXPECT_EQ(blocks.replaceAll("{a}世{b\n}c{", ""), "世c{");
    EXPECT_FALSE(blocks.firstMatch("none"));
    EXPECT_EQ(Regex("x*").replaceAll("aé", "-"), "-a-é-");  // empty matches move on
    EXPECT_THROW(Regex("("), RegexError);
}

TEST(TextRegex, TemplateReplacementWithinLimits) {
    const RegexLimits limits{300, 1 << 20, std::nullopt};
    EXPECT_EQ(Regex("(\\w+), (\\w+)").replaceAllTemplate("Hola, mundo; sí, no", "$2 $1", limits), "mundo Hola; no sí");
    EXPECT_EQ(Regex("é").replaceAllTemplate("café é", "e", limits), "cafe e");
    EXPECT_THROW(Regex("a").replaceAllTemplate("a", "$3", limits), RegexError);
    // Nested repeats that fail at the end backtrack without end: the time limit stops them, and
    // the stop is reported, not taken as "no match".
    std::string text(40, 'a');
    text.push_back('!');
    EXPECT_THROW(Regex("(a+)+$").replaceAllTemplate(text, "x", limits), RegexLimitError);
    // Many quick matches stop at the deadline too.
    const RegexLimits late{300, 1 << 20, std::chrono::steady_clock::now() - std::chrono::seconds(1)};
    EXPECT_THROW(Regex("a").replaceAllTemplate("aaaa", "b", late), RegexLimitError);
    EXPECT_EQ(Regex("a").replaceAllTemplate("xyz", "b", late), "xyz");
}

TEST(TextTransforms, TraditionalToSimplifiedAndCase) {
    EXPECT_EQ(traditionalToSimplified("漢語 繁體 abc"), "汉语 繁体 abc");
    EXPECT_EQ(lowercased("ÀB Ç"), "àb ç");
    EXPECT_EQ(lowercased("[Script Info]"), "[script info]");
    EXPECT_EQ(uppercased("straße"), "STRASSE");
}

TEST(TextCaseMapping, FoldingComparesWithoutCase) {
    struct Case { const char* a; const char* b; bool same; };
    const std::vector<Case> cases = {
        {"MKV", "mkv", true},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},                            // ÉTÉ, été
        {"\xCE\xA7\xCE\x91\xCE\x9F\xCE\xA3", "\xCF\x87\xCE\xB1\xCE\xBF\xCF\x82", true},  // ΧΑΟΣ, χαος
        {"STRASSE", "stra\xC3\x9F" "e", true},                                        // ß folds to ss
        {"mp4", "mp3", false},
        {"\xC3\xA9", "e", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caseFolded(c.a) == caseFolded(c.b), c.same) << c.a << " / " << c.b;
}
