// Cutting script lines into pieces that fit a cloud voice's limit and grouping them into jobs:
// the rule's own examples, and Unicode's data files (GraphemeBreakTest.txt, PropList.txt,
// UnicodeData.txt, with Python's unicodedata beside them) as judges of where a cut may fall.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/voice/PellamVoiceBatch.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/Utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamStoredFormError;
using tavlen::PellamVoiceBatch;
using Pieces = std::vector<std::string>;
namespace utf8 = platform::text::utf8;

// Both messages are matched in full against what the code under test throws. The helpers hand back
// std::string, so EXPECT_EQ compares the text and not the pointers.
const char* const kTooLarge = "A character in the voiceover exceeds Pellam's character limit.";
const char* const kNoLimit = "Pellam did not give a character limit for this voice's language.";
const std::filesystem::path kUnicode = "/usr/share/unicode";

// Turns a refusal into text that can be compared. Only PellamVoiceBatch::Problem is caught;
// another exception type escapes to gtest and fails the test, and a body that throws nothing gives
// "(no problem)", which matches neither message.
std::string problemOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const PellamVoiceBatch::Problem& e) {
        return e.what();
    }
    return "(no problem)";
}

std::size_t scalars(const std::string& text) {
    std::size_t n = 0;
    utf8::forEach(text, [&](char32_t, std::size_t, std::size_t, bool) { ++n; });
    return n;
}

std::string fromScalars(const std::vector<char32_t>& scalars) {
    std::string text;
    for (char32_t c : scalars) utf8::append(text, c);
    return text;
}

// The rule as the table shows it: a line is trimmed, then cut after the latest white space or
// punctuation within the limit, unless that lies below half of it; failing that, it is cut at the
// last whole character that fits. White space at a cut is dropped.
TEST(PellamVoiceBatch, CutsOneLineAsTheRuleSays) {
    const std::string eAcute = "e\u0301";  // two scalars, one character
    struct Case {
        const char* name;
        std::string line;
        std::int64_t limit;
        Pieces pieces;
    };
    // "Hello, world, again" at 10: the first ten scalars are "Hello, wor", the latest soft cut is
    // after the space at 7, and trimming leaves "Hello,". In "ab cdefghijklmn" the space ends at
    // 3, below 5, so the cut falls at 10. In the last row the accented space ends at 2 under a
    // limit of 5 and is still taken as a soft cut, so half of an odd limit rounds down.
    const std::vector<Case> cases = {
        {"soft cuts after the spaces", "Hello, world, again", 10, {"Hello,", "world,", "again"}},
        {"a soft cut below half is passed over", "ab cdefghijklmn", 10, {"ab cdefghi", "jklmn"}},
        {"no soft cut at all", "abcdefgh", 5, {"abcde", "fgh"}},
        {"exactly the limit is one piece", "abcdefghij", 10, {"abcdefghij"}},
        {"one more makes two", "abcdefghijk", 10, {"abcdefghij", "k"}},
        {"trimmed first", " \n abcdefghij\t\r\n", 10, {"abcdefghij"}},
        {"only white space", " \n\t\u3000 ", 10, {}},
        {"empty", "", 10, {}},
        {"limit 1", "a b", 1, {"a", "b"}},
        {"a precomposed letter counts one", "\u00e9\u00e9\u00e9", 3, {"\u00e9\u00e9\u00e9"}},
        {"a combining accent counts two and stays with its letter", "a" + eAcute + "b", 2, {"a", eAcute, "b"}},
        {"CJK counts one each, ideographic comma is punctuation", "\u4f60\u597d\u3001\u4e16\u754c\u4f60\u597d", 4,
         {"\u4f60\u597d\u3001", "\u4e16\u754c\u4f60\u597d"}},
        {"a skin-toned thumbs-up counts two", "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD", 3,
         {"\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"}},
        {"the latest soft cut wins", "a,b,c,d,efgh", 8, {"a,b,c,d,", "efgh"}},
        {"dollar, plus and tilde are not punctuation", "abc$+~defgh", 8, {"abc$+~de", "fgh"}},
        {"percent, hyphen and apostrophe are", "ab%cd-ef'ghij", 8, {"ab%cd-", "ef'ghij"}},
        {"a space carrying an accent is kept whole", "abcd \u0301efgh", 5, {"abcd", " \u0301", "efgh"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PellamVoiceBatch::pieces(c.line, c.limit), c.pieces) << c.name;
        // The length is measured apart from the expected pieces, so a mistaken row that agrees
        // with the code still fails if one of its pieces is over the limit.
        for (const std::string& piece : PellamVoiceBatch::pieces(c.line, c.limit))
            EXPECT_LE(scalars(piece), static_cast<std::size_t>(c.limit)) << c.name;
    }
}

TEST(PellamVoiceBatch, RefusesACharacterLargerThanTheLimitAndALimitBelowOne) {
    // The letter and its accent are two scalars of one character. With a limit of 1 they can
    // neither fit nor be split, so the call must throw rather than break the character.
    EXPECT_EQ(problemOf([] { PellamVoiceBatch::pieces("e\u0301", 1); }), kTooLarge);
    EXPECT_EQ(problemOf([] { PellamVoiceBatch::pieces("\U0001F44D\U0001F3FD", 1); }), kTooLarge);
    // One character that cannot fit refuses the whole script: the first line could be cut into
    // single letters, but no batches come back for it.
    EXPECT_EQ(problemOf([] { PellamVoiceBatch::make({"fine", "ok e\u0301"}, 1, false); }), kTooLarge);
    // The smallest 64-bit value stands beside 0 and -1 because negating it or subtracting from it
    // would overflow, so the limit has to be checked before any such arithmetic.
    for (std::int64_t limit : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(problemOf([&] { PellamVoiceBatch::make({"Hello"}, limit, true); }), kNoLimit) << limit;
}

TEST(PellamVoiceBatch, GroupsPiecesIntoBatches) {
    using Part = PellamVoiceBatch::Part;
    auto batch = [](std::vector<Part> parts) { return PellamVoiceBatch{std::move(parts)}; };
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::int64_t limit;
        bool packed;
        std::vector<PellamVoiceBatch> batches;
    };
    // Packed pieces share a batch while their text, with one newline between parts, stays within
    // the limit. "Hi.\nYes." is 3 + 1 + 4 = 8 of 10; adding "\nNo." would make 12, so "No." opens
    // a new batch. In the row with limit 8, "abcdef\na" would be exactly 8, but "a" comes after
    // "abcd" and may not overtake it.
    const std::vector<Case> cases = {
        {"packed", {"Hi.", "Yes.", "No."}, 10, true, {batch({{0, "Hi."}, {1, "Yes."}}), batch({{2, "No."}})}},
        {"unpacked", {"Hi.", "Yes.", "No."}, 10, false,
         {batch({{0, "Hi."}}), batch({{1, "Yes."}}), batch({{2, "No."}})}},
        {"a blank line keeps the indices", {"One", " \n ", "Two"}, 10, true, {batch({{0, "One"}, {2, "Two"}})}},
        {"a piece that does not fit starts a batch, never reordered", {"abcdef", "abcd", "a"}, 8, true,
         {batch({{0, "abcdef"}}), batch({{1, "abcd"}, {2, "a"}})}},
        {"a long line spreads over batches and shares the last", {"Hello, world, again", "Hi"}, 10, true,
         {batch({{0, "Hello,"}}), batch({{0, "world,"}}), batch({{0, "again"}, {1, "Hi"}})}},
        {"unpacked, one batch per piece", {"Hello, world, again", "Hi"}, 10, false,
         {batch({{0, "Hello,"}}), batch({{0, "world,"}}), batch({{0, "again"}}), batch({{1, "Hi"}})}},
        {"nothing to say", {" ", ""}, 10, true, {}},
    };
    for (const Case& c : cases) {
        const std::vector<PellamVoiceBatch> made = PellamVoiceBatch::make(c.lines, c.limit, c.packed);
        EXPECT_EQ(made, c.batches) << c.name;
        for (const PellamVoiceBatch& b : made) {
            EXPECT_FALSE(b.parts.empty()) << c.name;
            if (c.packed) {
                // The joined text is measured, newlines included, since a sum of the parts alone
                // would miss one scalar for each join.
                EXPECT_LE(scalars(b.spokenText()), static_cast<std::size_t>(c.limit)) << c.name;
            }
        }
    }
    // The newline stands only between parts: none follows the last one, and a single part is
    // spoken unchanged.
    EXPECT_EQ(batch({{0, "Hi."}, {1, "Yes."}}).spokenText(), "Hi.\nYes.");
    EXPECT_EQ(batch({{0, "Hi."}}).spokenText(), "Hi.");
}

TEST(PellamVoiceBatch, StoredFormReadsBackAndNamesTheBrokenKey) {
    // The line numbers skip from 0 to 3, as they do when blank lines lie between, and the texts
    // hold quotes, a slash, CJK and a combining accent to try the escaping.
    const PellamVoiceBatch batch{{{0, "Hello, \"world\""}, {3, "\u4f60\u597d / e\u0301"}}};
    const JSONValue stored = batch.storedValue();
    // Pins the exact bytes: "line" before "text", quotes escaped, the slash and the non-ASCII
    // characters written as they are.
    EXPECT_EQ(stored.encodedData(),
              "{\"parts\":[{\"line\":0,\"text\":\"Hello, \\\"world\\\"\"},"
              "{\"line\":3,\"text\":\"\u4f60\u597d / e\u0301\"}]}");
    EXPECT_EQ(PellamVoiceBatch::fromStored(JSONValue::decode(stored.encodedData())), batch);
    // Unknown keys, here "x" inside a part and "y" beside the list, are ignored when reading and
    // do not survive into the batch.
    EXPECT_EQ(PellamVoiceBatch::fromStored(JSONValue::decode(R"({"parts":[{"line":1,"text":"a","x":2}],"y":0})")),
              (PellamVoiceBatch{{{1, "a"}}}));

    // Each message gives the path to the broken value, with parts counted from 0, so a fault in
    // the second part reads speech.parts[1]. A fraction and a number written as a string are
    // refused with the same words.
    const std::vector<std::pair<const char*, const char*>> broken = {
        {R"([])", "speech: not an object"},
        {R"({})", "speech.parts: missing"},
        {R"({"parts":{}})", "speech.parts: not an array"},
        {R"({"parts":[3]})", "speech.parts[0]: not an object"},
        {R"({"parts":[{"text":"a"}]})", "speech.parts[0].line: missing"},
        {R"({"parts":[{"line":1.5,"text":"a"}]})", "speech.parts[0].line: not a whole number"},
        {R"({"parts":[{"line":"1","text":"a"}]})", "speech.parts[0].line: not a whole number"},
        {R"({"parts":[{"line":0,"text":"a"},{"line":1}]})", "speech.parts[1].text: missing"},
        {R"({"parts":[{"line":0,"text":null}]})", "speech.parts[0].text: not a string"},
    };
    for (const auto& [text, message] : broken) {
        try {
            PellamVoiceBatch::fromStored(JSONValue::decode(text));
            // Reached only when nothing was thrown, so a broken form that reads without complaint
            // is reported instead of passing silently.
            ADD_FAILURE() << text << " was read";
        } catch (const PellamStoredFormError& e) {
            EXPECT_EQ(std::string(e.what()), message) << text;
        }
    }
}

// --- Unicode's files as judges -------------------------------------------------------------

// The scalars of one GraphemeBreakTest.txt line and the scalar offsets where it allows a break.
struct BreakCase {
    std::vector<char32_t> scalars;
    std::set<std::size_t> breaks;  // in scalars, 0 and the end included
    std::string source;
};

// A row such as "÷ 0020 × 0308 ÷ 0020 ÷" becomes the scalars {0x20, 0x308, 0x20} and the breaks
// {0, 2, 3}. A file that cannot be opened gives an empty list, not an error, so callers check the
// count.
std::vector<BreakCase> graphemeBreakCases() {
    std::vector<BreakCase> cases;
    std::ifstream in(kUnicode / "auxiliary/GraphemeBreakTest.txt");
    for (std::string line; std::getline(in, line);) {
        const std::string body = line.substr(0, line.find('#'));
        std::istringstream words(body);
        BreakCase c;
        c.source = body;
        for (std::string word; words >> word;) {
            // The number of scalars read so far is the offset of the break. The "×" sign needs no
            // entry, as an offset missing from the set means no break is allowed there.
            if (word == "\u00f7") c.breaks.insert(c.scalars.size());
            else if (word != "\u00d7") c.scalars.push_back(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
        }
        // Rows that are blank or hold only a comment have no scalars left and are dropped here.
        if (!c.scalars.empty()) cases.push_back(std::move(c));
    }
    return cases;
}

// Code points listed in a UCD file with a property (first field a code point or a range).
std::set<char32_t> codePointsWith(const std::filesystem::path& file, const std::string& property) {
    std::set<char32_t> result;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::string body = line.substr(0, line.find('#'));
        const std::size_t semi = body.find(';');
        if (semi == std::string::npos) continue;
        std::string value = body.substr(semi + 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        if (value != property) continue;
        const std::string range = body.substr(0, semi);
        const std::size_t dots = range.find("..");
        // stoul stops at the first character that is not a hex digit, so the padding before the
        // semicolon needs no trimming.
        const char32_t first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
        const char32_t last = dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        for (char32_t c = first; c <= last; ++c) result.insert(c);
    }
    return result;
}

// UnicodeData.txt's code points of a general category starting with `prefix`.
std::set<char32_t> categoryFromUnicodeData(char prefix) {
    std::set<char32_t> result;
    std::ifstream in(kUnicode / "UnicodeData.txt");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ';');) fields.push_back(field);
        if (fields.size() > 2 && !fields[2].empty() && fields[2][0] == prefix)
            result.insert(static_cast<char32_t>(std::stoul(fields[0], nullptr, 16)));
    }
    return result;
}

// The readers treat an absent file as an empty one, so all four are checked before a test relies
// on them.
bool unicodeDataInstalled() {
    return std::filesystem::is_regular_file(kUnicode / "auxiliary/GraphemeBreakTest.txt") &&
           std::filesystem::is_regular_file(kUnicode / "PropList.txt") &&
           std::filesystem::is_regular_file(kUnicode / "UnicodeData.txt") &&
           std::filesystem::is_regular_file(kUnicode / "auxiliary/GraphemeBreakProperty.txt");
}

// Each row of the file is cut at every limit from 1 to one more than its length. Every piece is
// then located in the line again, and both its ends must be breaks the file allows.
TEST(PellamVoiceBatchUnicode, NeverCutsInsideACharacterOfGraphemeBreakTest) {
    ORVIK_REQUIRE_JUDGE(unicodeDataInstalled(), "Unicode's data files (package unicode-data)");
    const std::set<char32_t> white = codePointsWith(kUnicode / "PropList.txt", "White_Space");
    const std::vector<BreakCase> cases = graphemeBreakCases();
    ASSERT_GT(cases.size(), 500u);
    std::size_t cutsChecked = 0, refusalsChecked = 0;
    for (const BreakCase& c : cases) {
        // Scalar offset of every byte offset where a scalar starts.
        std::string line;
        std::vector<std::size_t> scalarAt;  // byte offset -> scalar index (filled at starts)
        std::vector<std::size_t> byteOf;
        for (char32_t s : c.scalars) {
            byteOf.push_back(line.size());
            utf8::append(line, s);
        }
        byteOf.push_back(line.size());
        // Gives -1 for a byte offset inside a scalar, which shows that a piece was cut in the
        // middle of a UTF-8 sequence.
        auto scalarIndexOf = [&](std::size_t byte) -> std::ptrdiff_t {
            for (std::size_t k = 0; k < byteOf.size(); ++k)
                if (byteOf[k] == byte) return static_cast<std::ptrdiff_t>(k);
            return -1;
        };
        // The largest character, by the file's breaks.
        std::size_t largest = 0;
        for (auto it = c.breaks.begin(); std::next(it) != c.breaks.end(); ++it)
            largest = std::max(largest, *std::next(it) - *it);
        for (std::int64_t limit = 1; limit <= static_cast<std::int64_t>(c.scalars.size()) + 1; ++limit) {
            Pieces pieces;
            try {
                pieces = PellamVoiceBatch::pieces(line, limit);
            } catch (const PellamVoiceBatch::Problem& e) {
                // Checked in one direction only. A refusal needs a character over the limit, but
                // such a character need not cause one: a CR LF pair counts two and can simply be
                // trimmed away.
                EXPECT_EQ(std::string(e.what()), kTooLarge);
                // Only a character of the file larger than the limit may be refused.
                EXPECT_GT(largest, static_cast<std::size_t>(limit)) << c.source << " limit " << limit;
                ++refusalsChecked;
                continue;
            }
            std::size_t at = 0;
            for (const std::string& piece : pieces) {
                EXPECT_LE(scalars(piece), static_cast<std::size_t>(limit)) << c.source;
                // The search starts where the previous piece ended, so pieces must appear in the
                // line's order without overlapping.
                const std::size_t found = line.find(piece, at);
                ASSERT_NE(found, std::string::npos) << c.source;
                const std::ptrdiff_t from = scalarIndexOf(found), to = scalarIndexOf(found + piece.size());
                // Both indices are checked before they are cast to an unsigned type, where -1
                // would turn into a huge offset.
                ASSERT_GE(from, 0) << c.source;
                ASSERT_GE(to, 0) << c.source;
                EXPECT_TRUE(c.breaks.count(static_cast<std::size_t>(from))) << c.source << " limit " << limit;
                EXPECT_TRUE(c.breaks.count(static_cast<std::size_t>(to))) << c.source << " limit " << limit;
                // What lies between pieces is white space only, as PropList.txt says.
                for (std::size_t k = scalarIndexOf(at); k < static_cast<std::size_t>(from); ++k)
                    EXPECT_TRUE(white.count(c.scalars[k])) << c.source << " dropped U+" << std::hex << static_cast<std::uint32_t>(c.scalars[k]);
                at = found + piece.size();
                ++cutsChecked;
            }
            // Covers what follows the last piece. With no pieces at all, the offset is still 0 and
            // the whole line has to be white space.
            for (std::size_t k = scalarIndexOf(at); k < c.scalars.size(); ++k)
                EXPECT_TRUE(white.count(c.scalars[k])) << c.source << " dropped the end";
        }
    }
    EXPECT_GT(cutsChecked, 0u);
    EXPECT_GT(refusalsChecked, 0u);
}

// Python's own unicodedata: the code points of general category P* as it knows them, and the
// ones it knows at all (its Unicode may be older than the files').
struct PythonCategories {
    std::set<char32_t> punctuation, assigned;
    bool ran = false;
};

// The script prints one row per assigned code point, a letter and then hex: "P21" for the
// exclamation mark, "A41" for the letter A. Category Cn is left out, while surrogates and
// private-use points count as assigned.
PythonCategories pythonCategories() {
    PythonCategories result;
    const char* script =
        "import unicodedata,sys\n"
        "for c in range(0x110000):\n"
        "    k=unicodedata.category(chr(c))\n"
        "    if k!='Cn': sys.stdout.write(('P' if k[0]=='P' else 'A')+'%x\\n'%c)\n";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orvik-categories-" + std::to_string(::getpid()) + ".py");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 opens it.
    std::ofstream(file) << script;
    if (FILE* pipe = ::popen(("python3 '" + file.string() + "'").c_str(), "r")) {
        char row[32];
        while (std::fgets(row, sizeof row, pipe)) {
            const char32_t c = static_cast<char32_t>(std::strtoul(row + 1, nullptr, 16));
            result.assigned.insert(c);
            if (row[0] == 'P') result.punctuation.insert(c);
        }
        // Only an exit status of 0 counts as a run, so a missing python3 or a script that stops
        // halfway is not mistaken for a full list.
        result.ran = ::pclose(pipe) == 0;
    }
    std::filesystem::remove(file);
    return result;
}

// Every code point that is a character of its own between letters: a soft cut falls after it
// exactly when PropList.txt gives it White_Space or UnicodeData.txt a P* category.
TEST(PellamVoiceBatchUnicode, SoftCutsFollowWhiteSpaceAndPunctuationOfTheDataFiles) {
    ORVIK_REQUIRE_JUDGE(unicodeDataInstalled(), "Unicode's data files (package unicode-data)");
    ORVIK_REQUIRE_TOOL("python3");
    const std::set<char32_t> white = codePointsWith(kUnicode / "PropList.txt", "White_Space");
    const std::set<char32_t> punctuation = categoryFromUnicodeData('P');
    // The exact count shows that the file was found and parsed; an empty set would turn every
    // white-space expectation below into the wrong one.
    ASSERT_EQ(white.size(), 25u);
    ASSERT_GT(punctuation.size(), 700u);
    // Characters that join the one before or after them are not cut behind on their own.
    const std::filesystem::path gcb = kUnicode / "auxiliary/GraphemeBreakProperty.txt";
    std::set<char32_t> joining;
    for (const char* property : {"Extend", "ZWJ", "SpacingMark", "Prepend", "L", "V", "T", "LV", "LVT"})
        joining.merge(codePointsWith(gcb, property));

    const PythonCategories python = pythonCategories();
    ASSERT_TRUE(python.ran) << "python3 could not list its categories";

    std::size_t softChecked = 0, hardChecked = 0, pythonChecked = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalars and have no UTF-8 form, so no line can be built from them.
        if ((c >= 0xD800 && c <= 0xDFFF) || joining.count(c)) continue;
        const bool byFiles = white.count(c) || punctuation.count(c);
        const bool listed = byFiles || python.assigned.count(c);
        // Unassigned and private code points are checked only where a judge names them.
        if (!listed && !(c < 0x80)) continue;
        const std::string mark = fromScalars({c});
        // The line is 4 + 1 + 8 = 13 scalars against a limit of 8. A soft mark allows a cut at 5,
        // which is past half, and leaves exactly eight letters; any other mark forces the cut at
        // 8, giving 4 + 1 + 3 and then five letters. White space is also trimmed from the first
        // piece.
        const std::string line = "aaaa" + mark + "bbbbbbbb";
        const Pieces expected = byFiles ? Pieces{white.count(c) ? "aaaa" : "aaaa" + mark, "bbbbbbbb"}
                                        : Pieces{"aaaa" + mark + "bbb", "bbbbb"};
        const Pieces got = PellamVoiceBatch::pieces(line, 8);
        EXPECT_EQ(got, expected) << "U+" << std::hex << static_cast<std::uint32_t>(c);
        (byFiles ? softChecked : hardChecked) += 1;
        // Python's categories agree wherever its Unicode knows the code point.
        if (python.assigned.count(c) && !white.count(c)) {
            // White space is left out because it is a soft cut without being punctuation. A code
            // point whose category differs between Python's Unicode and the installed files is
            // reported here.
            EXPECT_EQ(python.punctuation.count(c) != 0, punctuation.count(c) != 0)
                << "U+" << std::hex << static_cast<std::uint32_t>(c);
            const bool softByPython = python.punctuation.count(c) != 0;
            // Sizes here are bytes, hence mark.size(): for U+3001 a soft cut gives a front of 4 +
            // 3 = 7 bytes, a hard one 10.
            EXPECT_EQ(got.front().size() == 4 + mark.size() && got.back() == "bbbbbbbb", softByPython)
                << "U+" << std::hex << static_cast<std::uint32_t>(c);
            ++pythonChecked;
        }
        if (HasFailure() && softChecked + hardChecked > 50) break;  // one broken rule, not a million lines
    }
    // The lower bounds keep the test from passing when the filters above skip nearly everything.
    EXPECT_GT(softChecked, 700u);
    EXPECT_GT(hardChecked, 100000u);
    EXPECT_GT(pythonChecked, 100000u);
}

}  // namespace
