/*
 * Handles subtitle text as UTF-16 units, as Unicode scalars and as grapheme clusters, and answers
 * the property questions asked about a scalar. Cluster boundaries are found in a UTF-8 copy and
 * carried back to UTF-16 positions by characterOffsets; characters cuts the text there, and both
 * counting functions classify a cluster by its first scalar. Surrogate pairs are joined in
 * scalarAt and scalarBefore. Nothing is remembered between calls.
 */
#include "core/subtitles/SubtitleCharacters.h"

#include <algorithm>

#include <memory>

#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf16.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tavlen::SubtitleCharacters {

std::u16string toUtf16(std::string_view text) { return platform::text::toUtf16(text); }

std::string toUtf8(std::u16string_view text) { return platform::text::toUtf8(text); }

std::vector<std::int64_t> characterOffsets(std::u16string_view text) {
    const std::string utf8 = toUtf8(text);
    const auto bounds = platform::text::graphemeBoundaries(utf8);
    std::vector<std::int64_t> offsets;
    offsets.reserve(bounds.size() + 1);
    offsets.push_back(0);
    std::int64_t at = 0;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        // Boundaries are byte positions, so the bytes of a cluster are measured again in UTF-16
        // units. An é of 2 bytes followed by an emoji of 4 bytes has bounds 0, 2, 6 and gives
        // offsets 0, 1, 3.
        at += platform::text::utf16Length(std::string_view(utf8).substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
        offsets.push_back(at);
    }
    return offsets;
}

std::vector<std::u16string> characters(std::u16string_view text) {
    const auto offsets = characterOffsets(text);
    std::vector<std::u16string> out;
    // Empty text has the single offset 0, so the loop does not run and no cluster comes out.
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i)
        out.emplace_back(text.substr(offsets[i], offsets[i + 1] - offsets[i]));
    return out;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Needs pos < text.size(). The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 with
// units 2.
char32_t scalarAt(std::u16string_view text, std::size_t pos, std::size_t* units) {
    const char16_t a = text[pos];
    if (a >= 0xD800 && a <= 0xDBFF && pos + 1 < text.size()) {
        const char16_t b = text[pos + 1];
        if (b >= 0xDC00 && b <= 0xDFFF) {
            if (units) *units = 2;
            return 0x10000 + ((char32_t(a) - 0xD800) << 10) + (char32_t(b) - 0xDC00);
        }
    }
    if (units) *units = 1;
    return a;
}

char32_t scalarBefore(std::u16string_view text, std::size_t pos, std::size_t* units) {
    const char16_t b = text[pos - 1];
    // The test pos >= 2 keeps pos - 2 from wrapping round when a low surrogate is the first unit;
    // that unit is then returned as itself.
    if (b >= 0xDC00 && b <= 0xDFFF && pos >= 2) {
        const char16_t a = text[pos - 2];
        if (a >= 0xD800 && a <= 0xDBFF) {
            if (units) *units = 2;
            return 0x10000 + ((char32_t(a) - 0xD800) << 10) + (char32_t(b) - 0xDC00);
        }
    }
    if (units) *units = 1;
    return b;
}

std::vector<char32_t> scalars(std::u16string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        out.push_back(scalarAt(text, i, &n));
        i += n;
    }
    return out;
}

char32_t firstScalar(std::u16string_view text) { return text.empty() ? 0 : scalarAt(text, 0); }

bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }
// Wider than decimal digits: fractions such as ½ and numerals such as 三 have a numeric type too.
bool hasNumericType(char32_t c) {
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
// Narrower than isAlphabetic, whose property also takes in letter numbers such as the Roman
// numeral Ⅷ.
bool isLetter(char32_t c) { return u_isalpha(UChar32(c)); }
bool isUppercase(char32_t c) { return u_isUUppercase(UChar32(c)); }
bool isPunctuation(char32_t c) { return u_ispunct(UChar32(c)); }

std::u16string lowercased(std::u16string_view text) {
    return toUtf16(platform::text::lowercased(toUtf8(text)));
}

std::u16string composed(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // The normalizer belongs to ICU and must not be deleted. If it cannot be had, or normalizing
    // fails, the text comes back unchanged.
    if (U_FAILURE(status) || !nfc) return std::u16string(text);
    const icu::UnicodeString u(text.data(), static_cast<int32_t>(text.size()));
    const icu::UnicodeString n = nfc->normalize(u, status);
    if (U_FAILURE(status)) return std::u16string(text);
    return std::u16string(n.getBuffer(), n.getBuffer() + n.length());
}

std::size_t visibleCharacterCount(std::string_view text) {
    std::size_t n = 0;
    for (const auto& c : characters(toUtf16(text)))
        if (!platform::text::isWhiteSpace(firstScalar(c))) ++n;
    return n;
}

std::size_t whitespaceWordCount(std::string_view text) {
    std::size_t pieces = 0;
    bool inPiece = false;
    for (const auto& c : characters(toUtf16(text))) {
        const bool blank = platform::text::isWhiteSpace(firstScalar(c));
        // A piece is counted where it starts, at the step from blank to non-blank, so leading,
        // trailing and repeated blanks add nothing.
        if (!blank && !inPiece) ++pieces;
        inPiece = !blank;
    }
    return pieces;
}

std::vector<std::string> words(std::string_view spaced) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < spaced.size()) {
        // Without a further space find gives npos, which min turns into the end of the text; i
        // then passes the end and the loop stops.
        const std::size_t j = std::min(spaced.find(' ', i), spaced.size());
        if (j > i) out.emplace_back(spaced.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

}  // namespace tavlen::SubtitleCharacters
