// Plural, past and -ing forms read from the dictionary's stems.
#include <string>
#include <vector>

#include "TavlenKokoro/KokoroEnglish.h"
#include "platform/text/Graphemes.h"

namespace tavlen {

namespace {

// A word as its characters (grapheme clusters), so that counts and endings go by what a reader
// sees, not by bytes.
class Letters {
public:
    explicit Letters(std::string_view word) : text(word), bounds(platform::text::graphemeBoundaries(word)) {}

    // Boundaries hold one offset more than there are characters: "cat" has 0, 1, 2, 3 and counts
    // 3. An empty word must still give one offset, or the subtraction would wrap around.
    std::size_t count() const { return bounds.size() - 1; }
    bool endsWith(std::string_view ascii) const {
        if (ascii.size() > count()) return false;
        const std::size_t from = count() - ascii.size();
        for (std::size_t k = 0; k < ascii.size(); ++k) {
            // Compares whole clusters, so an "s" carrying a combining mark does not count as a
            // plain "s".
            if (at(from + k) != ascii.substr(k, 1)) return false;
        }
        return true;
    }
    std::string_view at(std::size_t k) const { return text.substr(bounds[k], bounds[k + 1] - bounds[k]); }
    // The word without its last n characters.
    std::string dropping(std::size_t n) const { return std::string(text.substr(0, bounds[count() - n])); }
    bool endsInDoubledLetter() const { return count() >= 2 && at(count() - 1) == at(count() - 2); }

private:
    // Not owned: the string behind the view must outlive this object, which is why the methods
    // below keep the stem in a named local before wrapping it.
    std::string_view text;
    std::vector<std::size_t> bounds;
};

std::string lastSymbol(std::string_view phonemes) {
    const Letters symbols(phonemes);
    return symbols.count() == 0 ? std::string() : std::string(symbols.at(symbols.count() - 1));
}

bool oneOf(std::string_view symbol, std::initializer_list<std::string_view> set) {
    for (std::string_view s : set) {
        if (symbol == s) return true;
    }
    return false;
}

}  // namespace

// Only the last symbol decides, so a reading that ends in "tʃ" goes by "ʃ" and takes "t". An empty
// reading matches neither set and takes "d".
std::string KokoroEnglish::pastEnding(std::string_view stemPhonemes) {
    const std::string last = lastSymbol(stemPhonemes);
    if (oneOf(last, {"t", "d"})) return "\u026Ad";
    if (oneOf(last, {"p", "k", "f", "\u03B8", "s", "\u0283"})) return "t";
    return "d";
}

// Tries the longest ending first and falls through when the stem is not in the dictionary:
// "cities" is read from "city", "boxes" from "box", and "makes" fails as "mak" before it succeeds
// as "make". The minimum of three characters keeps words such as "is" and "as" out.
std::optional<std::string> KokoroEnglish::lookupPlural(std::string_view word) {
    const Letters letters(word);
    if (letters.count() < 3 || !letters.endsWith("s")) return std::nullopt;
    if (letters.endsWith("ies")) {
        if (auto stem = lookup(letters.dropping(3) + "y", std::nullopt)) return *stem + "z";
    }
    if (letters.endsWith("es") && letters.count() >= 4) {
        if (auto stem = lookup(letters.dropping(2), std::nullopt)) {
            // After a hissing sound the ending needs its own vowel: "box" ends in "s", so "boxes"
            // gets "ɪz".
            const bool sibilant = oneOf(lastSymbol(*stem), {"s", "z", "\u0283", "\u0292"});
            return *stem + (sibilant ? "\u026Az" : "z");
        }
    }
    if (auto stem = lookup(letters.dropping(1), std::nullopt)) {
        const bool voiceless = oneOf(lastSymbol(*stem), {"p", "t", "k", "f", "\u03B8"});
        return *stem + (voiceless ? "s" : "z");
    }
    return std::nullopt;
}

std::optional<std::string> KokoroEnglish::lookupPast(std::string_view word) {
    const Letters letters(word);
    if (letters.count() < 4 || !letters.endsWith("ed")) return std::nullopt;
    if (letters.endsWith("ied")) {
        if (auto stem = lookup(letters.dropping(3) + "y", std::nullopt)) return *stem + "d";
    }
    const std::string stem = letters.dropping(2);
    const Letters stemLetters(stem);
    // Undoes the doubling before the ending: "stopped" leaves "stopp", which is looked up as
    // "stop" and takes "t" after its "p". If the single form is unknown, the doubled stem is tried
    // as it stands, as "called" needs when "cal" is missing.
    if (stemLetters.count() > 1 && stemLetters.endsInDoubledLetter()) {
        if (auto single = lookup(stemLetters.dropping(1), std::nullopt)) return *single + pastEnding(*single);
    }
    if (auto reading = lookup(stem, std::nullopt)) return *reading + pastEnding(*reading);
    return std::nullopt;
}

std::optional<std::string> KokoroEnglish::lookupProgressive(std::string_view word) {
    const Letters letters(word);
    // Five characters leave at least two for the stem, so "king" and "ring" are not taken for -ing
    // forms.
    if (letters.count() < 5 || !letters.endsWith("ing")) return std::nullopt;
    const std::string stem = letters.dropping(3);
    const Letters stemLetters(stem);
    if (stemLetters.count() > 1 && stemLetters.endsInDoubledLetter()) {
        if (auto single = lookup(stemLetters.dropping(1), std::nullopt)) return *single + "\u026A\u014B";
    }
    if (auto reading = lookup(stem, std::nullopt)) return *reading + "\u026A\u014B";
    // Last try, for a stem that lost its final "e": "making" leaves "mak", then finds "make".
    if (auto reading = lookup(stem + "e", std::nullopt)) return *reading + "\u026A\u014B";
    return std::nullopt;
}

}  // namespace tavlen
