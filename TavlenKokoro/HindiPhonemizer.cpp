#include "TavlenKokoro/HindiPhonemizer.h"

#include "TavlenKokoro/KokoroWordText.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Transliterate.h"

namespace tavlen {

namespace {

// Consonants of the ISO 15919 letters the Devanagari transform writes; the aspirates and the
// sibilant sh are read as pairs before their single letters.
const kokoro::SpellingTable& consonants() {
    static const kokoro::SpellingTable table{
        {"kh", "k\u02B0"}, {"gh", "\u0261\u02B1"}, {"ch", "t\u0283"}, {"jh", "d\u0292\u02B1"},
        {"th", "t\u02B0"}, {"dh", "d\u02B1"}, {"ph", "p\u02B0"}, {"bh", "b\u02B1"},
        {"sh", "\u0283"}, {"\u1E63", "\u0282"}, {"k", "k"}, {"g", "\u0261"},
        {"\u1E45", "\u014B"}, {"c", "t\u0283"}, {"j", "d\u0292"}, {"\u00F1", "\u0272"},
        {"\u1E6D", "\u0288"}, {"\u1E0D", "\u0256"}, {"\u1E47", "\u0273"}, {"t", "t"},
        {"d", "d"}, {"n", "n"}, {"p", "p"}, {"b", "b"}, {"m", "m"}, {"y", "j"},
        {"r", "\u027E"}, {"l", "l"}, {"v", "\u028B"}, {"s", "s"}, {"h", "\u0266"},
        {"\u1E5B", "\u027E"},
        // ICU writes the sibilant of "श" as "ś", the vocalic r as "r̥" and the candrabindu as
        // "m̐"; without these a word would lose the sound.
        {"\u015B", "\u0283"}, {"r\u0325", "\u027E\u026A"}, {"m\u0310", "\u0303"},
        // The anusvara nasalises the vowel before it: the tilde joins that vowel's cluster.
        {"\u1E41", "\u0303"},
    };
    return table;
}

const kokoro::SpellingTable& vowels() {
    static const kokoro::SpellingTable table{
        {"\u0101", "a\u02D0"}, {"\u012B", "i\u02D0"}, {"\u016B", "u\u02D0"}, {"\u0113", "e\u02D0"},
        {"\u014D", "o\u02D0"}, {"ai", "\u025B\u02D0"}, {"au", "\u0254\u02D0"}, {"a", "\u0259"},
        {"i", "\u026A"}, {"u", "\u028A"}, {"e", "e"}, {"o", "o"},
    };
    return table;
}

const std::string* reading(std::string_view letters) {
    if (const std::string* found = consonants().find(letters)) return found;
    return vowels().find(letters);
}

}  // namespace

std::string HindiPhonemizer::phonemizeWord(std::string_view word) {
    // Any script to Latin, so that a word of another script inside Hindi text (Urdu, Cyrillic)
    // is read too. ICU always has this transform; without it the word is read as it stands.
    const std::string latin = platform::text::transliterate(word, "Any-Latin").value_or(std::string(word));
    return kokoro::withStressMark(romanizedPhonemes(platform::text::lowercased(latin)));
}

std::string HindiPhonemizer::romanizedPhonemes(std::string_view romanized) {
    const std::string text = kokoro::composed(romanized);
    const std::vector<std::string_view> clusters = kokoro::graphemeClusters(text);
    std::string out;
    std::size_t i = 0;
    while (i < clusters.size()) {
        if (i + 1 < clusters.size()) {
            // Two neighbouring clusters are contiguous in the text.
            const std::string_view pair(clusters[i].data(), clusters[i].size() + clusters[i + 1].size());
            if (const std::string* found = reading(pair)) {
                out += *found;
                i += 2;
                continue;
            }
        }
        if (const std::string* found = reading(clusters[i]))
            out += *found;
        else
            out += clusters[i];
        ++i;
    }
    return out;
}

}  // namespace tavlen
