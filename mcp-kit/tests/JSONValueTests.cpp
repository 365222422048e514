/*
 * Drives JSONValue from outside, mostly with tables of cases: text goes through the strict reader
 * and comes out as typed values, and built values go through the writer and are compared byte for
 * byte or read again. Further tests cover the readers that tolerate lone surrogates or huge
 * numbers, and the reading and writing that reuse a known value's text. Equality and hashing are
 * checked together, since a hash set needs both to agree. Tests build their own values and can run
 * in any order; the locale test changes state of the whole process and puts it back at its end.
 */
#include "mcp-kit/JSONValue.h"

#include "mcp-kit/tests/JSONPrinting.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

using mcpkit::JSONError;
using mcpkit::JSONValue;

namespace {

// The strict reader, which throws JSONError for anything it refuses. The more lenient readers are
// called by their full names below, so a test can set the two against each other on the same text.
JSONValue parse(std::string_view text) { return JSONValue::decode(text); }

}  // namespace

TEST(JSONValueReading, LiteralsNumbersAndStringsKeepTheirKinds) {
    EXPECT_EQ(parse("true").boolValue(), true);
    // Kinds do not convert into one another: true is not 1, and 1 is not true. A reader of the
    // wrong kind gives nullopt, or a null pointer for strings, arrays and objects, instead of
    // throwing.
    EXPECT_EQ(parse("true").doubleValue(), std::nullopt);
    EXPECT_EQ(parse("1").doubleValue(), 1.0);
    EXPECT_EQ(parse("1").boolValue(), std::nullopt);
    ASSERT_NE(parse("\"true\"").stringValue(), nullptr);
    // The parsed value is a temporary that dies at the end of the statement, so the pointer is
    // used at once and the text is parsed again instead of keeping the pointer from the line
    // above.
    EXPECT_EQ(*parse("\"true\"").stringValue(), "true");
    EXPECT_TRUE(parse("null").isNull());
    EXPECT_EQ(parse("1"), parse("1.0"));
    EXPECT_EQ(parse("1"), parse("1e0"));
    EXPECT_EQ(parse(" \t\r\n[ 1 , {\"a\" : null} ]\n"),
              JSONValue::array({1, JSONValue::object({{"a", nullptr}})}));
    EXPECT_EQ(parse("-0").doubleValue(), 0.0);
    // -0.0 == 0.0 holds for doubles, so the comparison above cannot see the sign; signbit is what
    // proves that reading kept it.
    EXPECT_TRUE(std::signbit(*parse("-0").doubleValue()));
}

TEST(JSONValueReading, StringEscapesAndUnicode) {
    struct Case {
        std::string_view json;
        // An owning string with a length, because the last case expects a single NUL byte, which a
        // plain C string would take as its end.
        std::string text;
    };
    // The surrogate pair is joined by arithmetic: 0x10000 + (0xD83D - 0xD800) * 0x400 + (0xDE00 -
    // 0xDC00) = 0x1F600, which is F0 9F 98 80 in UTF-8. The row after it has the same character as
    // raw bytes, which must pass through unchanged.
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // surrogate pair
        {"\"\xF0\x9F\x98\x80 \xE4\xB8\xAD\"", "\xF0\x9F\x98\x80 \xE4\xB8\xAD"},
        {R"("\u0000")", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        const JSONValue v = parse(c.json);
        ASSERT_NE(v.stringValue(), nullptr);
        EXPECT_EQ(*v.stringValue(), c.text);
    }
}

TEST(JSONValueReading, MalformedInputFailsWithAClearError) {
    // Nearly all rows break the grammar or the encoding. 1e400 and -1e400 are well-formed numbers,
    // refused because no finite double can hold them.
    const std::string_view bad[] = {
        "",
        "   ",
        "tru",
        "nul",
        "[1,]",
        "[1 2]",
        "{\"a\":1,}",
        "{a:1}",
        "{\"a\" 1}",
        "[",
        "{\"a\":",
        "\"unterminated",
        "01",
        "1.",
        ".5",
        "+1",
        "1e",
        "-",
        "NaN",
        "Infinity",
        "1 2",
        "\"tab\there\"",
        R"("\x")",
        R"("\u12")",
        R"("\ud83d")",          // lone high surrogate
        R"("\ud83dx")",
        R"("\ude00")",          // lone low surrogate
        R"("\ud83d\u0041")",    // high surrogate followed by a non-surrogate
        "\"\xC3\"",             // cut-short sequence
        "\"\xC0\xAF\"",         // overlong solidus
        "\"\xE0\x80\xAF\"",     // overlong
        "\"\xED\xA0\x80\"",     // encoded surrogate
        "\"\xF4\x90\x80\x80\"", // beyond U+10FFFF
        "\"\xFF\"",
        "\xEF\xBB\xBF{}",       // byte order mark
        "1e400",
        "-1e400",
        "[1]x",
    };
    for (std::string_view text : bad) {
        SCOPED_TRACE(std::string(text));
        EXPECT_THROW(parse(text), JSONError);
    }
    try {
        parse("[1,]");
        FAIL();
    } catch (const JSONError& e) {
        // Offsets count from zero: in "[1,]" the bracket is byte 0, the digit 1, the comma 2, and
        // the closing bracket, found where a value must start, is byte 3.
        EXPECT_NE(std::string(e.what()).find("byte 3"), std::string::npos) << e.what();
    }
}

// A request reader that must answer every call reads a lone surrogate as U+FFFD and counts it;
// a pair stays one character, and what follows a lone high surrogate is read on its own.
TEST(JSONValueReading, LoneSurrogatesCountedReadAsReplacementCharacter) {
    const struct {
        std::string_view text;
        std::string_view expected;
        std::size_t lone;
    } cases[] = {
        {R"("\ud800")", "\xEF\xBF\xBD", 1},
        {R"("a\udc00b")", "a\xEF\xBF\xBD" "b", 1},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A", 1},
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80", 1},
        {R"("\udc00\ud800x\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD", 3},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", 0},
        {R"("plain")", "plain", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Starts at a number no row expects, so the rows with 0 prove that the call sets the count
        // itself and does not leave or add to what was there.
        std::size_t lone = 99;
        const JSONValue value = JSONValue::decodeCountingLoneSurrogates(c.text, lone);
        ASSERT_NE(value.stringValue(), nullptr);
        EXPECT_EQ(*value.stringValue(), c.expected);
        EXPECT_EQ(lone, c.lone);
        if (c.lone > 0) {
            EXPECT_THROW(parse(c.text), JSONError);
        }
    }
    // Everything else stays refused.
    std::size_t lone = 0;
    for (std::string_view text : {R"("\ud83d\u12G4")", "\"\xED\xA0\x80\"", R"({"id":1,"x":"\ud800")"}) {
        EXPECT_THROW(JSONValue::decodeCountingLoneSurrogates(text, lone), JSONError) << text;
    }
}

TEST(JSONValueReading, HostileInputIsRefusedWithoutBlowingTheStack) {
    const std::size_t limit = JSONValue::maximumDepth;
    // The limit is inclusive: exactly maximumDepth open arrays are read, and one more is refused
    // even though its brackets balance.
    EXPECT_NO_THROW(parse(std::string(limit, '[') + std::string(limit, ']')));
    EXPECT_THROW(parse(std::string(limit + 1, '[') + std::string(limit + 1, ']')), JSONError);
    EXPECT_THROW(parse(std::string(1000000, '[')), JSONError);
    EXPECT_THROW(parse(std::string(1000000, '{')), JSONError);
    // A row of bare braces already fails at the second one, where a key must stand, so it never
    // gets deep. Giving each object a key makes the nesting real, 100000 levels of it.
    std::string objects;
    for (std::size_t i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_THROW(parse(objects), JSONError);
}

TEST(JSONValueReading, NumbersAtTheEdgesOfTheDoubleRange) {
    // Too small is not an error as too large is: the value becomes zero and keeps its sign. The
    // last line writes 1e-401 without an exponent, far below the smallest subnormal of about
    // 4.9e-324.
    EXPECT_EQ(parse("1e-400").doubleValue(), 0.0);
    EXPECT_TRUE(std::signbit(*parse("-1e-400").doubleValue()));
    EXPECT_EQ(parse("0." + std::string(400, '0') + "1").doubleValue(), 0.0);
}

// Another program's answer read so that each number is judged in its reader's own words: a
// number past the range of a double is an infinity of its sign there, a tiny one still zero,
// and everything else reads as the strict reader reads it.
TEST(JSONValueReading, HugeNumbersCanReadAsInfinity) {
    // Overflow must be noticed without an exponent too: 400 nines are about 1e400, past the
    // largest double of about 1.8e308. The "1e999" in quotes is a string and must stay one.
    const std::string text = R"({"credits":1e999,"refund":-1e400,"digits":)" + std::string(400, '9') +
                             R"(,"tiny":1e-400,"plain":[5,"1e999"]})";
    EXPECT_THROW(parse(text), JSONError);
    const JSONValue read = JSONValue::decodeReadingHugeNumbersAsInfinity(text);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(read["credits"]->doubleValue(), inf);
    EXPECT_EQ(read["refund"]->doubleValue(), -inf);
    EXPECT_EQ(read["digits"]->doubleValue(), inf);
    EXPECT_EQ(read["tiny"]->doubleValue(), 0.0);
    EXPECT_EQ(*read["plain"], parse(R"([5,"1e999"])"));
    // What it read cannot be written back as JSON.
    EXPECT_THROW(read.encodedData(), JSONError);
    // Only the range is relaxed, not the grammar: a missing exponent, an unclosed array, a doubled
    // sign and trailing text are refused as in strict reading.
    for (std::string_view bad : {"1e", "[1e999", "--1e999", "1e999x"}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_THROW(JSONValue::decodeReadingHugeNumbersAsInfinity(bad), JSONError);
    }
}

TEST(JSONValueReading, HugeExponentsAndLongDigitRuns) {
    // This exponent, about 1e24, does not fit in 64 bits, so a reader that let it wrap could end
    // up with a small exponent and accept the number. The same digits with a minus sign must give
    // zero.
    EXPECT_THROW(parse("1e999999999999999999999999"), JSONError);
    EXPECT_EQ(parse("1e-999999999999999999999999").doubleValue(), 0.0);
    // 5000 nines times 10^-5000 is 1 - 10^-5000, whose nearest double is 1.0. The digits and the
    // exponent have to be weighed together, as either alone is out of range.
    EXPECT_EQ(parse(std::string(5000, '9') + "e-5000").doubleValue(), 1.0);
    EXPECT_THROW(parse(std::string(400, '9')), JSONError);
    // 2^53 + 1 lies exactly between two doubles, 2^53 and 2^53 + 2, and the tie goes to the even
    // one, 2^53.
    EXPECT_EQ(parse("9007199254740993").doubleValue(), 9007199254740992.0);  // beyond 2^53 loses precision
    EXPECT_EQ(parse("5e-324").doubleValue(), 5e-324);
    EXPECT_EQ(parse("1.7976931348623157e308").doubleValue(), std::numeric_limits<double>::max());
}

TEST(JSONValueReading, LongSpellingsReadExactlyOrAreRefusedLikeTheirShortForms) {
    // Digit runs of a million zeros: the value is the one the short form gives (a double,
    // the nearest subnormal, or zero of the sign), or the same refusal beyond the double range.
    const std::string million(1000000, '0');
    // The exponents cancel the zeros. "1" with a million zeros and e-999601 is 10^(1000000 -
    // 999601) = 1e399, too large; in "0." with a million zeros and a 1, that 1 stands at place
    // 1000001, so e999602 gives 1e-399, which is zero. Zeros that lead an exponent count for
    // nothing: 1e000...5 is 1e5.
    const struct {
        std::string name;
        std::string text;
        std::optional<double> expected;  // absent: refused
    } cases[] = {
        {"1 as a long integer part", "1" + million + "e-1000000", 1.0},
        {"1 as a long fraction", "0." + million + "1e1000001", 1.0},
        {"1e399 as a long fraction", "0." + million + "1e1000400", std::nullopt},
        {"1e399 as a long integer part", "1" + million + "e-999601", std::nullopt},
        {"-1e399 as a long fraction", "-0." + million + "1e1000400", std::nullopt},
        {"1e-399 as a long integer part", "1" + million + "e-1000399", 0.0},
        {"1e-399 as a long fraction", "0." + million + "1e999602", 0.0},
        {"-1e-399 as a long integer part", "-1" + million + "e-1000399", -0.0},
        {"a subnormal as a long integer part", "5" + million + "e-1000324", 5e-324},
        {"a subnormal with a long tail", "1e-320" + std::string(), 1e-320},
        {"1e-320 as a long fraction", "0." + million + "1e999681", 1e-320},
        {"the largest double with a long tail", "1.7976931348623157" + million + "e308",
         std::numeric_limits<double>::max()},
        {"an exponent of a million digits", "1e" + million + "5", 1e5},
        {"a negative exponent of a million digits", "1e-" + million + "5", 1e-5},
        {"a long run of nines rounds up", "0." + std::string(1000000, '9'), 1.0},
    };
    for (const auto& c : cases) {
        if (!c.expected) {
            EXPECT_THROW(parse(c.text), JSONError) << c.name;
            continue;
        }
        // An unexpected refusal is recorded under the row's name and the loop goes on, so one bad
        // spelling does not hide the results of the rest.
        std::optional<double> read;
        try {
            read = parse(c.text).doubleValue();
        } catch (const JSONError& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
            continue;
        }
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(*read, *c.expected) << c.name;
        // Needed for the row that expects -0.0, which compares equal to 0.0 on the line above.
        EXPECT_EQ(std::signbit(*read), std::signbit(*c.expected)) << c.name;
    }
}

TEST(JSONValueReading, RepeatedKeyKeepsTheLaterValueAndScalarsAreDocuments) {
    EXPECT_EQ(parse(R"({"a":1,"a":2})"), JSONValue::object({{"a", 2}}));
    EXPECT_EQ(parse("42").intValue(), 42);
    EXPECT_EQ(*parse("\"x\"").stringValue(), "x");
}

TEST(JSONValueReaders, IntValueOnlyForIntegralNumbersBelowTwoTo53) {
    struct Case {
        double value;
        std::optional<std::int64_t> expected;
    };
    // The bounds are open at 2^53 because from there on a double no longer identifies one integer:
    // 9007199254740993 also reads as 9007199254740992. NaN and the infinities must give nullopt as
    // well, since converting them to an integer is undefined in C++.
    const Case cases[] = {
        {3.0, 3},
        {-0.0, 0},
        {2.5, std::nullopt},
        {9007199254740991.0, 9007199254740991},
        {-9007199254740991.0, -9007199254740991},
        {9007199254740992.0, std::nullopt},
        {-9007199254740992.0, std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(JSONValue(c.value).intValue(), c.expected);
    }
    EXPECT_EQ(JSONValue("3").intValue(), std::nullopt);
    EXPECT_EQ(JSONValue(true).intValue(), std::nullopt);
}

TEST(JSONValueReaders, SubscriptOnAnythingButAnObjectIsAbsent) {
    const JSONValue object = JSONValue::object({{"k", "v"}});
    // The subscript gives a pointer to the member, and null both for a missing key and for a value
    // that is no object, so callers must check it before use and cannot tell the two apart by it.
    ASSERT_NE(object["k"], nullptr);
    EXPECT_EQ(*object["k"]->stringValue(), "v");
    EXPECT_EQ(object["missing"], nullptr);
    EXPECT_EQ(JSONValue::array({"k"})["k"], nullptr);
    EXPECT_EQ(JSONValue("k")["k"], nullptr);
    EXPECT_EQ(JSONValue()["k"], nullptr);
    EXPECT_EQ(JSONValue(1).arrayValue(), nullptr);
    EXPECT_EQ(JSONValue(1).objectValue(), nullptr);
    EXPECT_EQ(JSONValue(1).stringValue(), nullptr);
}

TEST(JSONValueWriting, CompactSortedAndSolidusUnescaped) {
    // The members are listed as b, a, c and come out as a, b, c: output order follows the keys,
    // not the order of insertion, so equal objects with the same spellings give the same bytes.
    const JSONValue v = JSONValue::object({{"b", 1}, {"a", "x/y"}, {"c", JSONValue::array({true, false, nullptr})}});
    EXPECT_EQ(v.encodedData(), R"({"a":"x/y","b":1,"c":[true,false,null]})");
    // A repeated key leaves one member with the later value, the same rule the reader follows for
    // repeated keys in a text.
    EXPECT_EQ(JSONValue::object({{"k", 1}, {"k", 2}}).encodedData(), R"({"k":2})");
    EXPECT_EQ(JSONValue("caf\xC3\xA9 \xF0\x9F\x98\x80").encodedData(), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
    EXPECT_EQ(JSONValue(std::string("q\"b\\n\n\t\x01\x1f\x7f", 10)).encodedData(),
              "\"q\\\"b\\\\n\\n\\t\\u0001\\u001f\x7f\"");
}

TEST(JSONValueWriting, NumbersAreIntegersWhenIntegralAndRoundTripOtherwise) {
    struct Case {
        double value;
        std::string_view text;
    };
    // Integral values are written without a fraction or exponent, and -0.0 becomes "0", so its
    // sign is lost on writing although reading "-0" keeps it. The value still compares equal
    // afterwards.
    const Case cases[] = {
        {55.0, "55"},      {3.0, "3"},    {-0.0, "0"},   {0.5, "0.5"},   {1.25, "1.25"}, {-7.0, "-7"},
        {9007199254740991.0, "9007199254740991"},        {0.1, "0.1"},   {1e-7, "1e-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JSONValue(c.value).encodedData(), c.text);
    }
    // These are judged by reading them back to the identical double, whatever the spelling.
    // 0.30000000000000004 would come back as a different double if its digits were cut to 0.3.
    for (double v : {9007199254740992.0, 1e300, -2.5e-300, 0.30000000000000004, 123456.789}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(parse(JSONValue(v).encodedData()).doubleValue(), v);
    }
}

TEST(JSONValueWriting, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied into a string of its own, because a later setlocale call may overwrite the text the
    // earlier one returned.
    const std::string saved = previous ? previous : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    // German writes the decimal mark as a comma, so number code that follows the process locale
    // would write 0,5 here, which is not JSON, and would stop reading 2.25 at the point.
    EXPECT_EQ(JSONValue(0.5).encodedData(), "0.5");
    EXPECT_EQ(parse("2.25").doubleValue(), 2.25);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(JSONValueWriting, NonFiniteNumbersFailAndEncodedStringFallsBackToNull) {
    const JSONValue withNaN = JSONValue::array({1, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_THROW(withNaN.encodedData(), JSONError);
    // One NaN turns the whole array into "null", not just its element. PrintTo uses encodedString,
    // so such a value shows up as null in a failure message instead of throwing there.
    EXPECT_EQ(withNaN.encodedString(), "null");
    EXPECT_THROW(JSONValue::object({{"x", std::numeric_limits<double>::infinity()}}).encodedData(), JSONError);
}

TEST(JSONValueWriting, InvalidUtf8InBuiltStringsIsReplacedSoTheOutputStaysJson) {
    // Two kinds of fault: FF can never occur in UTF-8, and C3 starts a sequence that the string's
    // end cuts short. Each becomes one U+FFFD. Written raw, they would make text that this kit's
    // own reader refuses.
    const JSONValue v(std::string("a\xFF" "b\xC3"));
    const std::string text = v.encodedData();
    EXPECT_EQ(text, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
    EXPECT_NO_THROW(parse(text));
}

// Plain text is written in runs; every kind of byte that ends a run is tried at the start, in
// the middle and at the end of a string, and jq reads each written string back.
TEST(JSONValueWriting, EscapesAndUtf8AreWrittenWhereverTheyFallInPlainText) {
    struct Case {
        std::string text;
        std::string written;
        // Differs from text just in the rows with ill-formed bytes, where jq reads the replacement
        // character that was written.
        std::string readBack;
    };
    const std::vector<Case> cases{
        {"", "\"\"", ""},
        {"plain text", "\"plain text\"", "plain text"},
        {"\"starts", "\"\\\"starts\"", "\"starts"},
        {"ends\\", "\"ends\\\\\"", "ends\\"},
        {"mid\ndle", "\"mid\\ndle\"", "mid\ndle"},
        {std::string("nul\0x", 5), "\"nul\\u0000x\"", std::string("nul\0x", 5)},
        {"\x1f", "\"\\u001f\"", "\x1f"},
        {"a\"\"b\\\\c", "\"a\\\"\\\"b\\\\\\\\c\"", "a\"\"b\\\\c"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        {"\xE2\x82\xAC" "100", "\"\xE2\x82\xAC" "100\"", "\xE2\x82\xAC" "100"},
        {"x\xFFy", "\"x\xEF\xBF\xBDy\"", "x\xEF\xBF\xBDy"},
        {"tail\xC3", "\"tail\xEF\xBF\xBD\"", "tail\xEF\xBF\xBD"},
        {"~\x7f~", "\"~\x7f~\"", "~\x7f~"},
    };
    JSONValue::Array all;
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(JSONValue(c.text).encodedData(), c.written);
        all.emplace_back(c.text);
        // Grows in the same order as the array, with a NUL after each string as the jq filter
        // prints it. One case contains a NUL itself, which does no harm because the whole stream
        // is compared and never split.
        expected += c.readBack;
        expected.push_back('\0');
    }

    ORVIK_REQUIRE_TOOL("jq");
    // A writable array, since mkstemp puts the real name over the X's; the command and the unlink
    // below use the changed name.
    char name[] = "/tmp/orvik-json-writing-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = JSONValue(std::move(all)).encodedData();
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    // Each string as jq decodes it, raw, ended by a NUL byte.
    const std::string command = std::string("jq -j '.[] | ., \"\\u0000\"' ") + name;
    std::string decoded;
    // If the pipe cannot be opened, decoded stays empty and the last comparison fails, so a jq
    // that did not run cannot pass for agreement.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) decoded.append(chunk, n);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    ::unlink(name);
    EXPECT_EQ(decoded, expected);
}

TEST(JSONValueWriting, ReadingBackGivesTheSameValue) {
    const std::string text =
        R"({"a":[1,2.5,"x",{"b":null,"c":[true,false]}],"d":"\u00e9\"\\","e":{},"f":[],"g":-3})";
    const JSONValue v = parse(text);
    EXPECT_EQ(parse(v.encodedData()), v);
    EXPECT_EQ(v.encodedData(), R"({"a":[1,2.5,"x",{"b":null,"c":[true,false]}],"d":"é\"\\","e":{},"f":[],"g":-3})");
}

// A known value's text is copied in wherever the written value holds that very array or object,
// at any depth; an equal copy, a scalar or a value not held is written as usual.
TEST(JSONValueWriting, AKnownValuesTextStandsWhereThatVeryValueIs) {
    // Sameness here means the array or object held, not the JSONValue around it. Copying a
    // JSONValue keeps it, so shots is still found inside plan and plan inside the values built
    // from it. The one called copy is decoded afresh: equal, but another object, so it is written
    // out in full.
    const JSONValue plan = JSONValue::object({{"shots", JSONValue::array({1, "two"})}});
    const JSONValue shots = *plan["shots"];
    const JSONValue copy = JSONValue::decode(plan.encodedData());
    struct Case {
        std::string name;
        JSONValue written;
        JSONValue known;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the value itself", plan, plan, "KNOWN"},
        {"a member", JSONValue::object({{"a", 1}, {"plan", plan}}), plan, R"({"a":1,"plan":KNOWN})"},
        {"in a list, twice", JSONValue::array({plan, copy, plan}), plan, R"([KNOWN,{"shots":[1,"two"]},KNOWN])"},
        {"a list deep inside", JSONValue::object({{"p", plan}}), shots, R"({"p":{"shots":KNOWN}})"},
        {"an equal copy", JSONValue::object({{"plan", copy}}), plan, R"({"plan":{"shots":[1,"two"]}})"},
        {"a text is never found", JSONValue::array({"two"}), JSONValue("two"), R"(["two"])"},
        {"not held", JSONValue::object({{"b", true}}), plan, R"({"b":true})"},
    };
    // Not valid JSON, so it can come from nowhere but the copying, and the writer must pass it on
    // without looking into it.
    const std::string_view knownText = "KNOWN";
    for (const Case& c : cases) {
        EXPECT_EQ(c.written.encodedData(c.known, knownText), c.expected) << c.name;
        // Handed over in pieces: the same text, the known text itself where it stands.
        std::string joined;
        std::size_t knownPieces = 0, calls = 0;
        c.written.writeEncoded(c.known, knownText, [&](std::span<const std::string_view> pieces) {
            ++calls;
            for (const std::string_view piece : pieces) {
                joined += piece;
                // Compares addresses, not characters: the piece has to be the caller's own bytes,
                // which shows that a long known text is handed over without being copied.
                if (piece.data() == knownText.data()) ++knownPieces;
            }
        });
        EXPECT_EQ(calls, 1u) << c.name;
        EXPECT_EQ(joined, c.expected) << c.name;
        std::size_t stands = 0;
        for (auto at = c.expected.find(knownText); at != std::string::npos; at = c.expected.find(knownText, at + 1))
            ++stands;
        EXPECT_EQ(knownPieces, stands) << c.name;
    }
    // A value that cannot be written hands nothing over.
    bool called = false;
    // The plan comes before the NaN, so a writer that handed pieces over as it went would have
    // called back before meeting the fault. All the text must be ready before the single call.
    const JSONValue withNaN = JSONValue::array({plan, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_THROW(withNaN.writeEncoded(plan, knownText, [&](std::span<const std::string_view>) { called = true; }),
                 JSONError);
    EXPECT_FALSE(called);
}

// Reading with a known value gives what plain reading gives, byte for byte when written again,
// the same errors at the same bytes, and takes the very known value wherever its exact text stands.
TEST(JSONValueReading, AKnownValuesTextIsTakenAsThatVeryValue) {
    // The string ends in an escaped quote and an escaped backslash, so a search for its end that
    // looks at quotes alone would stop in the wrong place.
    const std::string plan = R"({"a":[1,"x"],"t":"q\"\\"})";
    const std::size_t limit = JSONValue::maximumDepth;
    // Wraps a text in so many arrays. "[[0]]" has two levels of its own, so limit - 2 around it
    // reaches the limit exactly and limit - 1 passes it: the levels of a known value count even
    // when its text is taken whole.
    const auto nested = [](std::size_t levels, const std::string& inside) {
        return std::string(levels, '[') + inside + std::string(levels, ']');
    };
    struct Case {
        std::string name;
        std::string knownText;  // read plainly into the known value
        std::string text;
        bool taken;
    };
    // Taking the known value needs its exact bytes: one extra space gives an equal value, but one
    // that is read afresh. Rows whose text is refused have taken as false, though that is never
    // checked for them.
    const std::vector<Case> cases = {
        {"at the top", plan, plan, true},
        {"nested", plan, R"({"b":{"c":)" + plan + "}}", true},
        {"an array element", plan, "[0," + plan + ",2]", true},
        {"the last member", plan, R"({"z":1,"zz":)" + plan + "}", true},
        {"among white space", plan, " [ " + plan + " ] ", true},
        {"an array known", "[1]", "[[1],[1,2]]", true},
        {"a prefix of a longer value", "[1]", "[1,2]", false},
        {"a prefix of a longer object", R"({"a":1})", R"({"a":1,"b":2})", false},
        {"spelled apart", plan, R"({"a":[1, "x"],"t":"q\"\\"})", false},
        {"escaped inside a text", "[1]", R"(["[1]"])", false},
        {"cut short", plan, plan.substr(0, plan.size() - 1), false},
        {"cut short after it", plan, "[" + plan, false},
        {"a fault after it", plan, "[" + plan + ",]", false},
        {"a fault inside it", plan, "[" + plan.substr(0, 6) + "}", false},
        {"a text is never taken", R"("x")", R"(["x","x"])", false},
        {"a number is never taken", "1", "[1,1]", false},
        {"as deep as allowed", "[[0]]", nested(limit - 2, "[[0]]"), true},
        {"too deep with it", "[[0]]", nested(limit - 1, "[[0]]"), false},
        {"an empty text", "{}", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue known = parse(c.knownText);
        // Empty when plain reading failed. The two readings must then agree in outcome: both
        // succeed with equal values and equal bytes, or both throw the same message, byte offset
        // included.
        std::optional<JSONValue> plain;
        std::string plainError;
        try {
            plain = parse(c.text);
        } catch (const JSONError& e) {
            plainError = e.what();
        }
        try {
            const JSONValue read = JSONValue::decode(c.text, known, c.knownText);
            ASSERT_TRUE(plain) << "plain reading failed: " << plainError;
            EXPECT_EQ(read, *plain);
            EXPECT_EQ(read.encodedData(), plain->encodedData());
            // Shows whether the very value was taken, which equality cannot: the writer puts KNOWN
            // just where that same array or object is held, and the word occurs in none of the
            // texts.
            EXPECT_EQ(read.encodedData(known, "KNOWN").find("KNOWN") != std::string::npos, c.taken);
        } catch (const JSONError& e) {
            EXPECT_FALSE(plain) << "failed with the known value: " << e.what();
            EXPECT_EQ(std::string(e.what()), plainError);
        }
    }
    // A text that is not the known value's own kind never stands for it.
    const JSONValue list = parse("[1]");
    // The known text spells an object but the known value is an array. Had the text been matched
    // without regard to kind, the result would be the list and be written as KNOWN.
    EXPECT_EQ(JSONValue::decode("{}", list, "{}").encodedData(list, "KNOWN"), "{}");
}

TEST(JSONValueEquality, OrderFreeObjectsIeeeNumbersAndMatchingHashes) {
    const JSONValue a = JSONValue::object({{"x", 1}, {"y", JSONValue::array({"p", "q"})}});
    const JSONValue b = JSONValue::object({{"y", JSONValue::array({"p", "q"})}, {"x", 1.0}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.encodedData(), b.encodedData());

    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    // Values that compare equal must hash alike, or a hash set would keep both; the two zeros have
    // different bits, so hashing the raw bits would break this.
    EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());
    const JSONValue nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);

    EXPECT_NE(JSONValue(1), JSONValue(true));
    EXPECT_NE(JSONValue("1"), JSONValue(1));
    EXPECT_NE(JSONValue(), JSONValue(false));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
    EXPECT_NE(JSONValue::array({1}), JSONValue::array({1, 1}));
    EXPECT_NE(JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", 2}}));

    // Five values go in and four stay: a and b are equal, while 1, true and "1" differ by kind.
    std::unordered_set<JSONValue> set{a, b, JSONValue(1), JSONValue(true), JSONValue("1")};
    EXPECT_EQ(set.size(), 4U);
}

TEST(JSONValueEquality, TextsCompareByCanonicalEquivalenceHashingIncluded) {
    // The same word in two spellings: é as the single code point U+00E9, and as a plain e followed
    // by the combining accent U+0301. Their bytes and lengths differ, so equality and hash cannot
    // work on raw bytes.
    const std::string precomposed = "caf\u00E9", decomposed = "cafe\u0301";
    const struct {
        std::string name;
        JSONValue a, b;
    } equal[] = {
        {"strings", JSONValue(precomposed), JSONValue(decomposed)},
        {"array elements", JSONValue::array({precomposed, 1}), JSONValue::array({decomposed, 1})},
        {"member values", JSONValue::object({{"name", precomposed}}), JSONValue::object({{"name", decomposed}})},
        {"member names", JSONValue::object({{precomposed, 1}, {"x", 2}}), JSONValue::object({{"x", 2}, {decomposed, 1}})},
        {"Kelvin sign and K", JSONValue::object({{"\u212A", true}}), JSONValue::object({{"K", true}})},
        {"read from escapes", parse(R"(["caf\u00e9"])"), parse(R"(["cafe\u0301"])")},
    };
    for (const auto& c : equal) {
        EXPECT_EQ(c.a, c.b) << c.name;
        EXPECT_EQ(c.b, c.a) << c.name;
        EXPECT_EQ(c.a.hash(), c.b.hash()) << c.name;
    }
    // Equivalence goes no further than spelling: a dropped accent, another member value or an
    // extra member still makes the values differ.
    EXPECT_NE(JSONValue(precomposed), JSONValue("cafe"));
    EXPECT_NE(JSONValue::object({{precomposed, 1}}), JSONValue::object({{decomposed, 2}}));
    EXPECT_NE(JSONValue::object({{precomposed, 1}}), JSONValue::object({{decomposed, 1}, {"x", 1}}));
    // Two pairs of equivalent texts: the two spellings of café, and Å as U+00C5 with the Angstrom
    // sign U+212B. Each pair takes up one place in the set.
    std::unordered_set<JSONValue> set{JSONValue(precomposed), JSONValue(decomposed), JSONValue("\u00C5"),
                                      JSONValue("\u212B")};
    EXPECT_EQ(set.size(), 2U);
    // Writing keeps each spelling as it is: equal values, different bytes.
    EXPECT_NE(JSONValue(precomposed).encodedData(), JSONValue(decomposed).encodedData());
}

TEST(JSONValueConstruction, PlainValuesBecomeTheirVariants) {
    // A string literal turns into a pointer, and C++ prefers the built-in conversion from pointer
    // to bool over building a std::string, so without a constructor of its own a text would become
    // true.
    EXPECT_EQ(JSONValue("text").kind(), JSONValue::Kind::string);  // never a bool
    EXPECT_EQ(JSONValue(std::string("t")).kind(), JSONValue::Kind::string);
    EXPECT_EQ(JSONValue(7).kind(), JSONValue::Kind::number);
    EXPECT_EQ(JSONValue(7), JSONValue(7.0));
    EXPECT_EQ(JSONValue(false).kind(), JSONValue::Kind::boolean);
    EXPECT_EQ(JSONValue(nullptr).kind(), JSONValue::Kind::null);
    EXPECT_EQ(JSONValue(JSONValue::Array{}).kind(), JSONValue::Kind::array);
    EXPECT_EQ(JSONValue(JSONValue::Object{}).kind(), JSONValue::Kind::object);
}

TEST(JSONValueReading, MutatedDocumentsEitherFailCleanlyOrWriteStably) {
    const std::string seed =
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"edit_clip","arguments":)"
        R"({"clip_id":"c1","x":-0.5e1,"crop":{"left":0.1},"text":"caf\u00e9 \ud83d\ude00 \"q\"","list":[true,null,[]]}}})";
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps at 2^32 by definition, which keeps the sequence the same
    // everywhere. The low eight bits are dropped because in a generator of this form they repeat
    // after short periods, and the callers take small remainders.
    const auto next = [&] {
        state = state * 1664525U + 1013904223U;  // fixed sequence: the same cases on every run
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        for (int edits = 1 + next() % 4; edits > 0; --edits) {
            const std::size_t at = next() % text.size();
            switch (next() % 3) {
                case 0: text[at] = static_cast<char>(next() & 0xFF); break;
                case 1: text.erase(at, 1 + next() % 3); break;
                // The literal has 13 characters and its closing NUL makes 14, so index 13 inserts
                // a NUL byte. The others are JSON's own marks, likelier than random bytes to give
                // a text that is nearly valid.
                default: text.insert(at, 1, "{}[]\",:\\u0e-1"[next() % 14]); break;
            }
            // The next edit takes a remainder by text.size(), which must not be zero.
            if (text.empty()) text = "x";
        }
        // A JSONError is an accepted outcome; an exception of another type fails the test. An
        // accepted text is compared from its first writing on, not with the input, whose white
        // space, key order and escapes need not survive.
        try {
            const JSONValue value = JSONValue::decode(text);
            const std::string written = value.encodedData();
            EXPECT_EQ(JSONValue::decode(written).encodedData(), written) << text;
        } catch (const JSONError&) {
        }
    }
}
