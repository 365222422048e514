// The standard-only canonical decomposition, judged by ICU's own NFD.
#include <gtest/gtest.h>

#include "platform/text/CanonicalEquivalence.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>

using namespace platform::text;

namespace {

std::u32string icuDecomposition(const std::u32string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString in;
    for (char32_t c : text) in.append(static_cast<UChar32>(c));
    const icu::UnicodeString out = nfd->normalize(in, status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::u32string result;
    for (int32_t i = 0; i < out.length();) {
        const UChar32 c = out.char32At(i);
        result.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return result;
}

std::string utf8(const std::u32string& text) {
    std::string out;
    icu::UnicodeString u;
    for (char32_t c : text) u.append(static_cast<UChar32>(c));
    u.toUTF8String(out);
    return out;
}

}  // namespace

TEST(CanonicalDecomposition, EveryCodePointDecomposesAsIcuDoes) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::u32string one(1, c);
        ASSERT_EQ(canonicalDecomposition(utf8(one)), icuDecomposition(one)) << std::hex << "U+" << static_cast<std::uint32_t>(c);
    }
}

TEST(CanonicalDecomposition, MarksAreReorderedAsIcuDoes) {
    // Sequences of bases, precomposed letters, Hangul and marks of several classes, drawn from a
    // fixed pseudo-random sequence so that every run checks the same cases.
    const char32_t pool[] = {U'a', U'e', 0xE9, 0x1E69, 0x0301, 0x0300, 0x0323, 0x0316, 0x031B, 0x0345, 0x05B0,
                             0x0F71, 0xAC00, 0xD4DB, 0x1100, 0x1161, 0x11A8, 0x212B, 0x2126, 0x1F80, 0x0344};
    std::uint32_t state = 2024;
    for (int round = 0; round < 20000; ++round) {
        std::u32string text;
        for (int n = 1 + static_cast<int>(state % 7); n > 0; --n) {
            state = state * 1664525U + 1013904223U;
            text.push_back(pool[(state >> 8) % std::size(pool)]);
        }
        ASSERT_EQ(canonicalDecomposition(utf8(text)), icuDecomposition(text)) << utf8(text);
    }
}

TEST(CanonicalEquivalence, EquivalentTextsCompareAndHashAlike) {
    const struct {
        std::string a, b;
        bool equivalent;
    } cases[] = {
        {"caf\u00E9", "cafe\u0301", true},                    // precomposed and combining accent
        {"\u212B", "\u00C5", true},                           // Angstrom sign and A with ring
        {"\u212A", "K", true},                                // Kelvin sign and plain K
        {"a\u0323\u0301", "a\u0301\u0323", true},             // marks of different classes in any order
        {"a\u0301\u0300", "a\u0300\u0301", false},            // same class: order matters
        {"\uD55C", "\u1112\u1161\u11AB", true},               // Hangul syllable and its jamo
        {"e", "\u00E9", false},
        {"abc", "abd", false},
        {"", "", true},
        {"\xFF", "\xFF", true},                               // malformed bytes compare as bytes
        {"\xC3", "\xC3\xA9", false},
        {"\xE9", "\u00E9", false},                            // a Latin-1 byte is not the letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicallyEquivalent(c.a, c.b), c.equivalent) << c.a << " / " << c.b;
        EXPECT_EQ(canonicallyEquivalent(c.b, c.a), c.equivalent) << c.b << " / " << c.a;
        if (c.equivalent) {
            EXPECT_EQ(canonicalHash(c.a), canonicalHash(c.b)) << c.a << " / " << c.b;
        }
    }
    EXPECT_NE(canonicalHash("abc"), canonicalHash("abd"));
}
