#pragma once
// One stretch of a text as the voice reads it: a word, a Latin run inside Chinese text, a
// number, a punctuation mark or blanks. Ranges are UTF-16 offsets into the segmented text.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TavlenKokoro/KokoroRange.h"

namespace tavlen {

struct KokoroTextSegment {
    enum class Kind { word, latin, number, punctuation, space };

    Kind kind = Kind::word;
    std::string text;
    KokoroRange range;

    bool operator==(const KokoroTextSegment&) const = default;

    // Language code -> locale of the number words; any other code uses "en_US".
    static const std::map<std::string, std::string>& numberLocales();

    // Tests on one character (an extended grapheme cluster, UTF-8).
    static bool isDigit(std::string_view character);
    static bool containsIdeograph(std::string_view character);

    // General segmenter, for every language but Chinese and Japanese.
    static std::vector<KokoroTextSegment> segments(std::string_view text);
    static std::vector<KokoroTextSegment> chineseSegments(std::string_view text);
    // The text with every number spelled out in the language; the rest is kept as it is.
    static std::string spellingNumbers(std::string_view text, std::string_view language);
    // The words of one number segment's text; the text itself when it is no decimal number.
    static std::string spokenNumber(std::string_view number, std::string_view language);
    static std::vector<std::string> pinyinSyllables(std::string_view text);
};

}  // namespace tavlen
