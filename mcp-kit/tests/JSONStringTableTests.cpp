// Strings written and read in whole runs (words of eight bytes, pieces of a few kilobytes)
// against a writer that goes byte by byte, on a table of awkward bytes placed at every offset
// around the word and piece boundaries; jq reads the written text back.
#include "mcp-kit/JSONValue.h"

#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

using mcpkit::JSONError;
using mcpkit::JSONValue;

namespace {

// The writer one byte at a time, as this kit first wrote JSON: the reference for the output.
void referenceString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const auto decoded = platform::text::utf8::decode(s, i);
            if (decoded.valid) out.append(s.substr(i, decoded.length));
            else out += "\xEF\xBF\xBD";
            i += decoded.length;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

void referenceValue(std::string& out, const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null: out += "null"; break;
        case JSONValue::Kind::boolean: out += *value.boolValue() ? "true" : "false"; break;
        case JSONValue::Kind::number: {
            const double v = *value.doubleValue();
            char buffer[64];
            const auto result = std::trunc(v) == v && std::fabs(v) < 9007199254740992.0
                                    ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v))
                                    : std::to_chars(buffer, buffer + sizeof buffer, v);
            out.append(buffer, result.ptr);
            break;
        }
        case JSONValue::Kind::string: referenceString(out, *value.stringValue()); break;
        case JSONValue::Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const JSONValue& element : *value.arrayValue()) {
                if (!first) out.push_back(',');
                first = false;
                referenceValue(out, element);
            }
            out.push_back(']');
            break;
        }
        case JSONValue::Kind::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : *value.objectValue()) {
                if (!first) out.push_back(',');
                first = false;
                referenceString(out, key);
                out.push_back(':');
                referenceValue(out, member);
            }
            out.push_back('}');
            break;
        }
    }
}

std::string referenceEncoded(const JSONValue& value) {
    std::string out;
    referenceValue(out, value);
    return out;
}

// Bytes that end a plain run, one entry each: every control byte, the quote, the backslash,
// the solidus and DEL (which are plain), valid sequences of each length at the edges of their
// ranges, and the ill-formed ones: overlong, cut short, surrogates, beyond U+10FFFF, stray.
std::vector<std::string> awkwardPieces() {
    std::vector<std::string> pieces;
    for (int c = 0; c < 0x20; ++c) pieces.emplace_back(1, static_cast<char>(c));
    for (const char* piece : {
             "\"", "\\", "/", "\x7F", "\\\"", "\"\"", "\\\\",
             "\xC2\x80", "\xC3\xA9", "\xDF\xBF",                                  // 2 bytes
             "\xE0\xA0\x80", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",  // 3
             "\xF0\x90\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",          // 4
             "\xE4\xB8\xAD\xE6\x96\x87\xC3\xA9\xF0\x9F\x98\x80",                  // a run of them
             "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80",
             "\xF0\x8F\xBF\xBF",                                                  // overlong
             "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3\xC3\xA9", "\xE2\x82" "a",  // cut short
             "\xED\xA0\x80", "\xED\xBF\xBF",                                      // surrogates
             "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFE", "\xFF",              // beyond
             "\x80", "\xBF", "\x80\x80\x80\x80\x80",                              // stray
             "\xC3\xA9\xFF\xC3\xA9", "\n\xC3\xA9\"",                              // mixed
         })
        pieces.emplace_back(piece);
    return pieces;
}

// Each piece at each offset of plain text whose lengths straddle the eight- and sixteen-byte
// words, and around the 4096-byte pieces the writer and the reader check room between.
std::vector<std::string> awkwardStrings() {
    std::vector<std::string> strings;
    const std::string filler = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (const std::string& piece : awkwardPieces()) {
        strings.push_back(piece);
        for (std::size_t before = 0; before <= 17; ++before)
            for (const std::size_t after : {0, 1, 7, 8, 9}) {
                std::string s;
                for (std::size_t i = 0; i < before; ++i) s.push_back(filler[i % filler.size()]);
                s += piece;
                for (std::size_t i = 0; i < after; ++i) s.push_back(filler[(i + 5) % filler.size()]);
                strings.push_back(std::move(s));
            }
        for (std::size_t before = 4090; before <= 4098; ++before)
            strings.push_back(std::string(before, 'p') + piece + std::string(before % 3 * 4, 'q'));
    }
    // Runs of nothing but awkward bytes across the pieces: the greatest growth (six bytes for
    // one), multi-byte characters and ill-formed ones across the edges.
    strings.push_back(std::string(9000, '\x01'));
    strings.push_back(std::string(9000, '"'));
    std::string characters, broken;
    while (characters.size() < 9000) characters += "\xE2\x82\xAC\xC3\xA9\xF0\x9F\x98\x80";
    while (broken.size() < 9000) broken += "\xE2\x82\xFF";
    strings.push_back(characters);
    strings.push_back("x" + characters);
    strings.push_back(broken);
    strings.push_back("xy" + broken);
    return strings;
}

// Where two long texts part, with a little of each, for a failure message of sensible size.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const auto around = [&](const std::string& s) {
        return ::testing::PrintToString(s.substr(at < 20 ? 0 : at - 20, 60));
    };
    return "they part at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + ": " + around(a) + " vs " + around(b);
}

JSONError decodeError(std::string_view text) {
    try {
        JSONValue::decode(text);
    } catch (const JSONError& error) {
        return error;
    }
    return JSONError("no error");
}

}  // namespace

TEST(JSONStringTable, WrittenAsTheByteWiseWriterWritesAndReadBackAsValidUtf8) {
    const std::vector<std::string> strings = awkwardStrings();
    for (const std::string& s : strings) {
        SCOPED_TRACE(::testing::PrintToString(s.substr(0, 40)) + " of " + std::to_string(s.size()) + " bytes");
        const std::string written = JSONValue(s).encodedData();
        ASSERT_EQ(written, referenceEncoded(JSONValue(s)));
        const JSONValue read = JSONValue::decode(written);
        ASSERT_NE(read.stringValue(), nullptr);
        EXPECT_EQ(*read.stringValue(), platform::text::utf8::toValid(s));  // byte for byte
    }
}

TEST(JSONStringTable, DocumentsOfAwkwardKeysStringsAndNumbersAsTheReferenceWritesThem) {
    const std::vector<std::string> strings = awkwardStrings();
    const double numbers[] = {0.0, -0.0, 1, -1, 0.1, -2.5e-7, 1e21, 1e22, 123456789012345678.0,
                              9007199254740991.0, 9007199254740992.0, -9007199254740993.0,
                              std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                              6.020599913279624, 0.4583333333333333};
    JSONValue::Object members;
    JSONValue::Array all;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // Keys as they read back, so that two keys never become one on the way.
        members.insert_or_assign(platform::text::utf8::toValid(strings[i]),
                                 JSONValue::array({strings[i], numbers[i % std::size(numbers)]}));
        all.emplace_back(numbers[i % std::size(numbers)]);
    }
    const JSONValue document = JSONValue::array({JSONValue(std::move(members)), JSONValue(std::move(all)), true,
                                                 false, nullptr, JSONValue::Object{}, JSONValue::Array{}});
    const std::string written = document.encodedData();
    const std::string reference = referenceEncoded(document);
    EXPECT_TRUE(written == reference) << firstDifference(written, reference);
    const std::string again = JSONValue::decode(written).encodedData();
    EXPECT_TRUE(again == written) << firstDifference(again, written);

    // jq reads what was written as the same strings, ended by a NUL byte each.
    ORVIK_REQUIRE_TOOL("jq");
    std::string expected;
    JSONValue::Array texts;
    for (const std::string& s : strings) {
        texts.emplace_back(s);
        expected += platform::text::utf8::toValid(s);
        expected.push_back('\0');
    }
    char name[] = "/tmp/orvik-json-strings-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = JSONValue(std::move(texts)).encodedData();
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const std::string command = std::string("jq -j '.[] | ., \"\\u0000\"' ") + name;
    std::string decoded;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[65536];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) decoded.append(chunk, n);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    ::unlink(name);
    EXPECT_TRUE(decoded == expected) << "jq read otherwise: " << firstDifference(decoded, expected);
}

// Escapes that only a reader meets (the writer never writes them), at every offset around the
// word and piece boundaries.
TEST(JSONStringTable, EscapesAreReadWhereverTheyFall) {
    struct Escape {
        std::string_view json;
        std::string_view text;
    };
    const Escape escapes[] = {
        {R"(\/)", "/"},           {R"(\b)", "\b"},        {R"(\f)", "\f"},
        {R"(\u0041)", "A"},       {R"(\u00e9)", "\xC3\xA9"}, {R"(\u00E9)", "\xC3\xA9"},
        {R"(\u07FF)", "\xDF\xBF"}, {R"(\u0800)", "\xE0\xA0\x80"}, {R"(\u20ac)", "\xE2\x82\xAC"},
        {R"(\uFFFF)", "\xEF\xBF\xBF"}, {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
        {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"}, {R"(\u0000)", std::string_view("\0", 1)},
    };
    for (const Escape& escape : escapes)
        for (const std::size_t before : {0, 1, 6, 7, 8, 9, 15, 16, 17, 4088, 4089, 4094, 4095, 4096, 4097})
            for (const std::size_t after : {0, 3, 8}) {
                SCOPED_TRACE(std::string(escape.json) + " after " + std::to_string(before));
                const std::string json = "\"" + std::string(before, 'a') + std::string(escape.json) +
                                         std::string(after, 'z') + "\"";
                const JSONValue read = JSONValue::decode(json);
                ASSERT_NE(read.stringValue(), nullptr);
                EXPECT_EQ(*read.stringValue(),
                          std::string(before, 'a') + std::string(escape.text) + std::string(after, 'z'));
            }
}

// Refusals name the byte where reading stopped, wherever in a run or piece the fault lies.
TEST(JSONStringTable, FaultsInStringsAreRefusedAtTheirByte) {
    struct Fault {
        std::string_view bytes;  // placed after the opening quote and some plain text
        std::size_t offset;      // of the reported byte from the start of `bytes`
        std::string_view reason;
        bool closed;  // whether a closing quote and more text follow
    };
    const Fault faults[] = {
        {"\x01", 0, "a control character must be escaped in a string", true},
        {"\x1f", 0, "a control character must be escaped in a string", true},
        {"\xC3\xA9\x0A", 2, "a control character must be escaped in a string", true},
        {"\xFF", 0, "the text is not valid UTF-8", true},
        {"\xC3\xA9\xE2\x82\xAC\xC0\xAF", 5, "the text is not valid UTF-8", true},
        {"\xED\xA0\x80", 0, "the text is not valid UTF-8", true},
        {"\xE2\x82", 0, "the text is not valid UTF-8", true},
        {"\xE2\x82", 0, "the text is not valid UTF-8", false},
        {R"(\x)", 1, "unknown escape in a string", true},
        {R"(\u12G4)", 4, "a \\u escape needs four hexadecimal digits", true},
        {R"(\u12)", 4, "a \\u escape needs four hexadecimal digits", true},
        {R"(\u12)", 4, "a \\u escape is cut short", false},
        {R"(\ude00)", 6, "a low surrogate without a high one", true},
        {R"(\ud83dx)", 6, "a high surrogate without a low one", true},
        {R"(\ud83d\u0041)", 12, "a high surrogate without a low one", true},
        {"\\", 1, "a string is not closed", false},
        {"abc", 3, "a string is not closed", false},
        {"\\\"", 2, "a string is not closed", false},
        {"\xC3\xA9", 2, "a string is not closed", false},
    };
    for (const Fault& fault : faults)
        for (const std::size_t before : {0, 1, 7, 8, 9, 16, 4094, 4095, 4096, 4097}) {
            const std::string json =
                "[\"" + std::string(before, 'a') + std::string(fault.bytes) + (fault.closed ? "zz\",1]" : "");
            SCOPED_TRACE(::testing::PrintToString(std::string(fault.bytes)) + " after " + std::to_string(before) +
                         (fault.closed ? "" : ", at the end"));
            const std::string expected = "JSON text is not valid at byte " + std::to_string(2 + before + fault.offset) +
                                         ": " + std::string(fault.reason);
            EXPECT_EQ(decodeError(json).what(), expected);
        }
}
