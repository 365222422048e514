/*
 * Builds a comparison key through ICU's canonical decomposition, and compares two texts by their
 * keys; when ICU reports a failure the key is only case-folded, so accents count again.
 */
#include "platform/text/Folding.h"

#include "platform/text/CaseMapping.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace platform::text {

std::string foldedIgnoringCaseAndDiacritics(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return caseFolded(utf8);
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    const icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_FAILURE(status)) return caseFolded(utf8);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // "é" decomposes to "e" and U+0301, and the mark is dropped here. A letter without a
        // decomposition, such as "ø", stays as it is, and so do spacing marks.
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    std::string out;
    bare.toUTF8String(out);
    return caseFolded(out);
}

bool equalIgnoringCaseAndDiacritics(std::string_view a, std::string_view b) {
    return foldedIgnoringCaseAndDiacritics(a) == foldedIgnoringCaseAndDiacritics(b);
}

}  // namespace platform::text
