/*
 * Tests code points by turning ICU's general category into a single bit and checking it against
 * the union of the wanted categories. Alphabetic is a binary property instead, so ICU is asked for
 * it directly.
 */
#include "platform/text/CharacterProperties.h"

#include <cstdint>

#include <unicode/uchar.h>

namespace platform::text {

namespace {

std::uint32_t categoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }

}  // namespace

bool isLetterOrMark(char32_t c) { return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }

bool isLetterMarkOrNumber(char32_t c) {
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLetterOrNumber(char32_t c) { return (categoryMask(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

// Wider than the letters: the Roman numeral Ⅳ is alphabetic, though its category is Nl.
bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

bool isControlOrFormat(char32_t c) { return (categoryMask(c) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0; }

bool isPunctuationOrSymbol(char32_t c) { return (categoryMask(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; }

bool isPunctuation(char32_t c) { return (categoryMask(c) & U_GC_P_MASK) != 0; }

}  // namespace platform::text
