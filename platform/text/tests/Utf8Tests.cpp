// The standard-only UTF-8 decoder and white-space rule, judged by tables and by ICU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/text/Elided.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

using namespace std::string_literals;
namespace utf8 = platform::text::utf8;

namespace {

// Mirrors the three fields of a decoding result so that ICU's answer can be compared field by
// field. The length counts the bytes consumed, for malformed input too.
struct Step {
    char32_t scalar;
    std::size_t length;
    bool valid;
};

// ICU's reading of the character at offset 0.
Step icuStep(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t i = 0;
    UChar32 c;
    // U8_NEXT reads the first byte without a length check, so s must not be empty. It moves i past
    // the character, or past the malformed stretch, and makes c negative on an error.
    U8_NEXT(p, i, static_cast<int32_t>(s.size()), c);
    // An error takes the replacement character as its scalar, which a well-formed EF BF BD also
    // yields; only the valid flag tells the two apart.
    return {c < 0 ? utf8::replacementCharacter : static_cast<char32_t>(c), static_cast<std::size_t>(i),
            c >= 0};
}

// The ASSERT macros need a void function and return from this one alone, so a caller's loop goes
// on to its next sequence after a mismatch.
void expectSameAsIcu(const std::string& bytes) {
    const auto ours = utf8::decode(bytes, 0);
    const auto icu = icuStep(bytes);
    ASSERT_EQ(ours.valid, icu.valid) << ::testing::PrintToString(bytes);
    ASSERT_EQ(ours.length, icu.length) << ::testing::PrintToString(bytes);
    ASSERT_EQ(ours.scalar, icu.scalar) << ::testing::PrintToString(bytes);
}

}  // namespace

// For malformed input the length is that of the longest start that could still have become a
// character, or one byte. E2 82 cut short gives 2, since a third byte could complete it; E0 80 80
// gives 1, since 80 may not follow E0.
TEST(Utf8Decode, TableOfValidAndInvalidSequences) {
    struct Case {
        const char* what;
        std::string bytes;
        char32_t scalar;
        std::size_t length;
        bool valid;
    };
    const char32_t R = utf8::replacementCharacter;
    const std::vector<Case> cases = {
        {"ASCII", "A", U'A', 1, true},
        {"zero byte", "\0"s, 0, 1, true},
        {"smallest two-byte", "\xC2\x80", 0x80, 2, true},
        {"largest two-byte", "\xDF\xBF", 0x7FF, 2, true},
        {"smallest three-byte", "\xE0\xA0\x80", 0x800, 3, true},
        {"before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
        {"after the surrogates", "\xEE\x80\x80", 0xE000, 3, true},
        {"largest three-byte", "\xEF\xBF\xBF", 0xFFFF, 3, true},
        {"smallest four-byte", "\xF0\x90\x80\x80", 0x10000, 4, true},
        {"emoji", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"largest scalar", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"overlong NUL", "\xC0\x80", R, 1, false},
        {"overlong two-byte", "\xC1\xBF", R, 1, false},
        {"overlong three-byte", "\xE0\x80\x80", R, 1, false},
        {"overlong three-byte, top", "\xE0\x9F\xBF", R, 1, false},
        {"overlong four-byte", "\xF0\x80\x80\x80", R, 1, false},
        {"overlong four-byte, top", "\xF0\x8F\xBF\xBF", R, 1, false},
        {"lead surrogate", "\xED\xA0\x80", R, 1, false},
        {"trail surrogate", "\xED\xBF\xBF", R, 1, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R, 1, false},
        {"F5 lead", "\xF5\x80\x80\x80", R, 1, false},
        {"FF byte", "\xFF", R, 1, false},
        {"lone continuation", "\x80", R, 1, false},
        {"truncated two-byte", "\xC3", R, 1, false},
        {"truncated three-byte", "\xE2\x82", R, 2, false},
        {"truncated four-byte", "\xF0\x9F\x98", R, 3, false},
        {"three-byte cut by ASCII", "\xE2\x82" "A", R, 2, false},
        {"four-byte cut by a lead", "\xF0\x9F\xC3\xA9", R, 2, false},
    };
    for (const auto& c : cases) {
        const auto d = utf8::decode(c.bytes, 0);
        EXPECT_EQ(d.scalar, c.scalar) << c.what;
        EXPECT_EQ(d.length, c.length) << c.what;
        EXPECT_EQ(d.valid, c.valid) << c.what;
        // Each valid row holds exactly one character, so the whole string is valid just when that
        // character takes up all its bytes.
        EXPECT_EQ(utf8::isValid(c.bytes), c.valid && c.length == c.bytes.size()) << c.what;
        // The expected values are held against ICU as well, so a mistaken length or flag in the
        // table shows up as a failure of its own.
        const Step icu = icuStep(c.bytes);
        EXPECT_EQ(icu.valid, c.valid) << c.what << " (ICU)";
        EXPECT_EQ(icu.length, c.length) << c.what << " (ICU)";
    }
}

TEST(Utf8Decode, AgreesWithIcuOnEveryShortSequence) {
    std::string b(1, '\0');
    for (int b0 = 0; b0 < 256; ++b0) {
        b[0] = static_cast<char>(b0);
        expectSameAsIcu(b);
    }
    b.assign(2, '\0');
    for (int b0 = 0; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1) {
            b[0] = static_cast<char>(b0);
            b[1] = static_cast<char>(b1);
            expectSameAsIcu(b);
        }
    b.assign(3, '\0');
    // Bytes below C0 are ASCII or continuation bytes. As a first byte they settle the result after
    // one byte, which the shorter loops have covered, so the three-byte round leaves them out.
    for (int b0 = 0xC0; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1)
            for (int b2 = 0; b2 < 256; ++b2) {
                b[0] = static_cast<char>(b0);
                b[1] = static_cast<char>(b1);
                b[2] = static_cast<char>(b2);
                expectSameAsIcu(b);
            }
    // Four bytes: every lead from F0, every second and third byte, the fourth at the edges of
    // the continuation range and outside it.
    b.assign(4, '\0');
    // Five last bytes instead of 256 keep this at 16 * 65,536 * 5, about 5.2 million strings,
    // where all of them would be 268 million. F5 to FF never start a character and are included to
    // check that they are refused.
    for (int b0 = 0xF0; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1)
            for (int b2 = 0; b2 < 256; ++b2)
                for (int b3 : {0x41, 0x7F, 0x80, 0xBF, 0xC0}) {
                    b[0] = static_cast<char>(b0);
                    b[1] = static_cast<char>(b1);
                    b[2] = static_cast<char>(b2);
                    b[3] = static_cast<char>(b3);
                    expectSameAsIcu(b);
                }
}

// Each malformed stretch becomes one replacement character: E2 82 at the end gives one, but ED A0
// 80 gives three, because A0 may not follow ED and the two bytes left are lone continuations. The
// valid prefix ends where the first such stretch begins. The tail is incomplete only if the text
// stops inside a character that more bytes could finish, so E2 82 followed by A does not count.
TEST(Utf8Decode, LossyDecodingAndPrefixes) {
    struct Case {
        std::string bytes;
        std::string lossy;
        std::size_t validPrefix;
        bool incompleteTail;
    };
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"", "", 0, false},
        {"plain ASCII text, longer than eight bytes", "plain ASCII text, longer than eight bytes", 41, false},
        {"caf\xC3\xA9", "caf\xC3\xA9", 5, false},
        {"ab\xC3", "ab" + R, 2, true},
        {"ab\xE2\x82", "ab" + R, 2, true},
        {"ab\xF0\x9F\x98", "ab" + R, 2, true},
        {"ab\xFF", "ab" + R, 2, false},
        {"ab\xC0\x80" "c", "ab" + R + R + "c", 2, false},
        {"ab\xED\xA0\x80", "ab" + R + R + R, 2, false},
        {"\xE2\x82" "A\xE2\x82\xAC", R + "A\xE2\x82\xAC", 0, false},
        {"12345678\xF4\x90\x80\x80", "12345678" + R + R + R + R, 8, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::toValid(c.bytes), c.lossy) << ::testing::PrintToString(c.bytes);
        // Starts as true so that a call which leaves the flag unwritten fails the rows that expect
        // false.
        bool incomplete = true;
        EXPECT_EQ(utf8::validPrefixLength(c.bytes, &incomplete), c.validPrefix)
            << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(incomplete, c.incompleteTail) << ::testing::PrintToString(c.bytes);
        EXPECT_TRUE(utf8::isValid(utf8::toValid(c.bytes)));
    }
}

// The offset is where the character ends, so 3 finds é in bytes 1 and 2. Offsets 2 and 9 fall
// inside a character and step back a single byte; at 9 the bytes F0 9F 98 lie before the offset,
// which decoding forwards would take as one stretch of three.
TEST(Utf8Decode, DecodingBeforeAnOffset) {
    const std::string s = "a\xC3\xA9\xE4\xB8\x96\xF0\x9F\x98\x80";  // a é 世 😀
    struct Case {
        std::size_t end;
        char32_t scalar;
        std::size_t length;
        bool valid;
    };
    for (auto c : std::vector<Case>{{1, U'a', 1, true},
                                    {3, 0xE9, 2, true},
                                    {6, 0x4E16, 3, true},
                                    {10, 0x1F600, 4, true},
                                    {2, utf8::replacementCharacter, 1, false},
                                    {9, utf8::replacementCharacter, 1, false}}) {
        const auto d = utf8::decodeBefore(s, c.end);
        EXPECT_EQ(d.scalar, c.scalar) << c.end;
        EXPECT_EQ(d.length, c.length) << c.end;
        EXPECT_EQ(d.valid, c.valid) << c.end;
    }
    EXPECT_FALSE(utf8::decodeBefore("\xC0\x80", 2).valid);  // an overlong form never ends a character
}

TEST(Utf8Encode, AgreesWithIcuForEveryScalar) {
    for (std::uint32_t u = 0; u <= 0x10FFFF; ++u) {
        const auto c = static_cast<char32_t>(u);
        std::string ours;
        utf8::append(ours, c);
        // Surrogates have no UTF-8 form and are written as the replacement character. They must
        // leave the loop here, because the unchecked ICU macro below would encode them as three
        // bytes.
        if (c >= 0xD800 && c <= 0xDFFF) {
            ASSERT_EQ(ours, "\xEF\xBF\xBD") << u;
            continue;
        }
        uint8_t buf[4];
        int32_t n = 0;
        // The macro checks neither the scalar nor the room in the buffer; four bytes are enough
        // for anything up to U+10FFFF.
        U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
        ASSERT_EQ(ours, std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n))) << u;
        // Decoding the encoder's own output must give back the same scalar and use up every byte.
        const auto d = utf8::decode(ours, 0);
        ASSERT_TRUE(d.valid && d.scalar == c && d.length == ours.size()) << u;
    }
    std::string beyond;
    // The first value past the last code point is replaced like a surrogate.
    utf8::append(beyond, 0x110000);
    EXPECT_EQ(beyond, "\xEF\xBF\xBD");
}

// Tab is a control character by category, not a space separator, so it is added to the horizontal
// spaces by hand. What remains of White_Space counts as line breaks: U+000A to U+000D, U+0085,
// U+2028 and U+2029. Every white-space character is therefore either horizontal or a line break,
// never both.
TEST(UnicodeSpaces, AgreeWithIcuForEveryCodePoint) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const auto s = static_cast<char32_t>(c);
        const bool zs = u_charType(c) == U_SPACE_SEPARATOR;
        const bool white = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
        ASSERT_EQ(platform::text::isSpaceSeparator(s), zs) << c;
        ASSERT_EQ(platform::text::isWhiteSpace(s), white) << c;
        ASSERT_EQ(platform::text::isHorizontalSpace(s), zs || c == 0x09) << c;
        ASSERT_EQ(platform::text::isLineBreak(s), white && !zs && c != 0x09) << c;
    }
}

// Horizontal trimming stops at the first line break from either end, so the blanks inside "\r\n x
// \n" survive it. Malformed bytes are kept as text and stop both kinds of trimming.
TEST(UnicodeSpaces, Trimming) {
    struct Case {
        std::string text;
        std::string horizontal;  // trimHorizontalSpace
        std::string all;         // trimWhiteSpace
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {" \t a b \t ", "a b", "a b"},
        {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xAF\xE2\x81\x9F", "x", "x"},  // NBSP, ideographic, NNBSP, MMSP
        {"\xE1\x9A\x80x\xE2\x80\x8A", "x", "x"},                      // ogham, hair space
        {"\r\n x \n", "\r\n x \n", "x"},
        {"\xE2\x80\xA8x\xC2\x85", "\xE2\x80\xA8x\xC2\x85", "x"},  // LINE SEPARATOR, NEL
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},      // zero-width space is no space
        {" \xFF ", "\xFF", "\xFF"},
        {"\xA0 x", "\xA0 x", "\xA0 x"},  // a lone byte A0 is not U+00A0
        {" \xC2", "\xC2", "\xC2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::text::trimHorizontalSpace(c.text), c.horizontal) << ::testing::PrintToString(c.text);
        EXPECT_EQ(platform::text::trimWhiteSpace(c.text), c.all) << ::testing::PrintToString(c.text);
    }
}

// A text cut to a byte bound keeps its ends around one ellipsis and stays valid UTF-8, judged by ICU.
TEST(TextElided, CutsToTheBoundWithoutSplittingACharacter) {
    using platform::text::middleElided;
    // A text exactly as long as the bound is not cut.
    EXPECT_EQ(middleElided("short", 5), "short");
    // The ellipsis takes three of the seven bytes; the four left are shared as two at each end.
    EXPECT_EQ(middleElided("abcdefghij", 7), "ab\u2026ij");
    std::string wide;
    for (int i = 0; i < 50; ++i) wide += "\u4e16\U0001F600";  // 3 and 4 bytes
    // The text is 350 bytes long, so every bound forces a cut. A bound of 3 has room for the
    // ellipsis alone, and 4 leaves one byte that no character here fits into.
    for (std::size_t bound : {3u, 4u, 8u, 9u, 10u, 11u, 40u, 101u}) {
        const std::string cut = middleElided(wide, bound);
        EXPECT_LE(cut.size(), bound) << bound;
        int32_t at = 0;
        const auto length = static_cast<int32_t>(cut.size());
        // U8_NEXT moves on by at least one byte even on an error, so the loop ends for malformed
        // output too.
        while (at < length) {
            UChar32 c = 0;
            U8_NEXT(cut.data(), at, length, c);
            EXPECT_GE(c, 0) << "bound " << bound << " split a character";
        }
        // Together with the size check this fixes the result for bound 3: it can only be the
        // ellipsis itself.
        EXPECT_NE(cut.find("\u2026"), std::string::npos) << bound;
    }
}
