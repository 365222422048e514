#include "TavlenKokoro/KokoroCharacters.h"

#include <unicode/uchar.h>

#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

namespace tavlen::kokoro {

std::vector<Character> characters(std::string_view text) {
    std::vector<Character> out;
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    std::int64_t offset = 0;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        Character c;
        c.text = text.substr(bounds[k], bounds[k + 1] - bounds[k]);
        c.utf16Start = offset;
        offset += platform::text::utf16Length(c.text);
        c.utf16End = offset;
        const auto decoded = platform::text::utf8::decode(c.text, 0);
        c.first = decoded.scalar;
        c.singleScalar = decoded.length == c.text.size();
        out.push_back(c);
    }
    return out;
}

// Whitespace and letters go by the first scalar, so a line feed after a carriage return, or a
// letter with its combining marks, is one character of that kind.
bool isWhitespace(const Character& c) { return u_isUWhiteSpace(static_cast<UChar32>(c.first)); }

bool isLetter(const Character& c) { return u_isUAlphabetic(static_cast<UChar32>(c.first)); }

bool isApostrophe(const Character& c) { return c.text == "'" || c.text == "\u2019"; }

bool isNumberSeparator(const Character& c) {
    return c.text == "," || c.text == "." || c.text == "\uFF0C" || c.text == "\uFF0E";
}

bool isPercentSign(const Character& c) { return c.text == "%" || c.text == "\uFF05"; }

bool isAsciiLetter(const Character& c) {
    return c.singleScalar && c.first < 0x80 && isLetter(c);
}

}  // namespace tavlen::kokoro
