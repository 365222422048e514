#include "TavlenKokoro/LatinPhonemizer.h"

#include <algorithm>
#include <span>
#include <vector>

#include "TavlenKokoro/KokoroWordText.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"

namespace tavlen {

namespace {

using kokoro::SpellingTable;

// The spelling tables; an empty reading is a silent letter.
const SpellingTable& frenchTable() {
    static const SpellingTable table{
        {"eau", "oː"}, {"aux", "oː"}, {"eux", "øː"}, {"oeu", "œː"}, {"ain", "ɛ̃"}, {"ein", "ɛ̃"},
        {"oin", "wɛ̃"}, {"ien", "jɛ̃"}, {"ion", "jɔ̃"},
        {"ou", "uː"}, {"oi", "waː"}, {"ai", "ɛː"}, {"ei", "ɛː"}, {"au", "oː"}, {"eu", "øː"},
        {"ch", "ʃ"}, {"ph", "f"}, {"th", "t"}, {"gn", "ɲ"}, {"qu", "k"}, {"gu", "ɡ"},
        {"ll", "l"}, {"ss", "s"}, {"tt", "t"}, {"nn", "n"}, {"mm", "m"}, {"pp", "p"}, {"rr", "ʁ"},
        {"ff", "f"},
        {"é", "eː"}, {"è", "ɛː"}, {"ê", "ɛː"}, {"ë", "ɛ"}, {"à", "aː"}, {"â", "ɑː"}, {"ù", "yː"},
        {"û", "yː"}, {"î", "iː"}, {"ï", "i"}, {"ô", "oː"}, {"ü", "yː"}, {"ç", "s"}, {"œ", "œ"},
        {"a", "a"}, {"b", "b"}, {"c", "k"}, {"d", "d"}, {"e", "ə"}, {"f", "f"}, {"g", "ɡ"},
        {"h", ""}, {"i", "i"}, {"j", "ʒ"}, {"k", "k"}, {"l", "l"}, {"m", "m"}, {"n", "n"},
        {"o", "o"}, {"p", "p"}, {"r", "ʁ"}, {"s", "s"}, {"t", "t"}, {"u", "y"}, {"v", "v"},
        {"w", "w"}, {"x", "ks"}, {"y", "i"}, {"z", "z"},
    };
    return table;
}

const SpellingTable& spanishTable() {
    static const SpellingTable table{
        {"ch", "tʃ"}, {"ll", "ʝ"}, {"rr", "rː"}, {"qu", "k"}, {"gu", "ɡ"}, {"gü", "ɡw"},
        {"ñ", "ɲ"}, {"á", "aː"}, {"é", "eː"}, {"í", "iː"}, {"ó", "oː"}, {"ú", "uː"}, {"ü", "w"},
        {"a", "a"}, {"b", "b"}, {"c", "k"}, {"d", "d"}, {"e", "e"}, {"f", "f"}, {"g", "ɡ"},
        {"h", ""}, {"i", "i"}, {"j", "x"}, {"k", "k"}, {"l", "l"}, {"m", "m"}, {"n", "n"},
        {"o", "o"}, {"p", "p"}, {"r", "ɾ"}, {"s", "s"}, {"t", "t"}, {"u", "u"}, {"v", "b"},
        {"w", "w"}, {"x", "ks"}, {"y", "ʝ"}, {"z", "θ"},
    };
    return table;
}

const SpellingTable& portugueseTable() {
    static const SpellingTable table{
        {"ção", "saːw̃"}, {"ções", "sõːjs"}, {"nh", "ɲ"}, {"lh", "ʎ"}, {"ch", "ʃ"}, {"qu", "k"},
        {"gu", "ɡ"}, {"rr", "ʁː"}, {"ss", "s"}, {"sc", "s"},
        {"ão", "aːw̃"}, {"ãe", "aːj̃"}, {"õe", "oːj̃"},
        {"á", "aː"}, {"â", "ɐː"}, {"ã", "ɐ̃ː"}, {"é", "ɛː"}, {"ê", "eː"}, {"í", "iː"}, {"ó", "ɔː"},
        {"ô", "oː"}, {"õ", "õː"}, {"ú", "uː"}, {"ç", "s"},
        {"ou", "oː"}, {"ei", "eːj"}, {"ai", "aːj"}, {"oi", "oːj"},
        {"a", "a"}, {"b", "b"}, {"c", "k"}, {"d", "d"}, {"e", "e"}, {"f", "f"}, {"g", "ɡ"},
        {"h", ""}, {"i", "i"}, {"j", "ʒ"}, {"k", "k"}, {"l", "l"}, {"m", "m"}, {"n", "n"},
        {"o", "o"}, {"p", "p"}, {"r", "ɾ"}, {"s", "s"}, {"t", "t"}, {"u", "u"}, {"v", "v"},
        {"w", "w"}, {"x", "ʃ"}, {"y", "i"}, {"z", "z"},
    };
    return table;
}

const SpellingTable& italianTable() {
    static const SpellingTable table{
        {"gli", "ʎi"}, {"sce", "ʃe"}, {"sci", "ʃi"}, {"ghi", "ɡi"}, {"ghe", "ɡe"}, {"chi", "ki"},
        {"che", "ke"},
        {"gn", "ɲ"}, {"gl", "ʎ"}, {"sc", "sk"}, {"gh", "ɡ"}, {"ch", "k"}, {"qu", "kw"},
        {"ci", "tʃi"}, {"ce", "tʃe"}, {"gi", "dʒi"}, {"ge", "dʒe"},
        {"zz", "tːs"}, {"ss", "sː"}, {"rr", "rː"}, {"ll", "lː"}, {"nn", "nː"}, {"mm", "mː"},
        {"pp", "pː"}, {"tt", "tː"}, {"cc", "kː"}, {"ff", "fː"}, {"bb", "bː"}, {"dd", "dː"},
        {"gg", "ɡː"},
        {"à", "a"}, {"è", "ɛ"}, {"é", "e"}, {"ì", "i"}, {"ò", "ɔ"}, {"ó", "o"}, {"ù", "u"},
        {"a", "a"}, {"b", "b"}, {"c", "k"}, {"d", "d"}, {"e", "e"}, {"f", "f"}, {"g", "ɡ"},
        {"h", ""}, {"i", "i"}, {"j", "j"}, {"k", "k"}, {"l", "l"}, {"m", "m"}, {"n", "n"},
        {"o", "o"}, {"p", "p"}, {"r", "r"}, {"s", "s"}, {"t", "t"}, {"u", "u"}, {"v", "v"},
        {"w", "w"}, {"x", "ks"}, {"y", "i"}, {"z", "ts"},
    };
    return table;
}

// A word's clusters in form C, walked by the rules.
class Letters {
public:
    explicit Letters(std::string_view word) : text(kokoro::composed(word)), clusters(kokoro::graphemeClusters(text)) {}
    // The clusters point into the text.
    Letters(const Letters&) = delete;
    Letters& operator=(const Letters&) = delete;
    std::size_t size() const { return clusters.size(); }
    std::string_view at(std::size_t i) const { return i < clusters.size() ? clusters[i] : std::string_view{}; }
    bool is(std::size_t i, std::string_view letter) const { return i < clusters.size() && clusters[i] == letter; }
    bool isOneOf(std::size_t i, std::span<const std::string_view> any) const {
        return i < clusters.size() && std::find(any.begin(), any.end(), clusters[i]) != any.end();
    }
    // Clusters i to i + count, contiguous in the text.
    std::string_view run(std::size_t i, std::size_t count) const {
        const std::size_t begin = static_cast<std::size_t>(clusters[i].data() - text.data());
        const std::string_view& last = clusters[i + count - 1];
        const std::size_t end = static_cast<std::size_t>(last.data() - text.data()) + last.size();
        return std::string_view(text).substr(begin, end - begin);
    }

private:
    std::string text;
    std::vector<std::string_view> clusters;
};

// The longest key of the table that starts at i, else the cluster itself; returns how many
// clusters were read.
std::size_t longestMatch(const Letters& letters, std::size_t i, const SpellingTable& table, std::string& out) {
    const std::size_t left = letters.size() - i;
    for (std::size_t length = std::min(table.longestKey(), left); length >= 1; --length) {
        if (const std::string* reading = table.find(letters.run(i, length))) {
            out += *reading;
            return length;
        }
    }
    out += letters.at(i);
    return 1;
}

// Letters that soften a c or g before them.
constexpr std::string_view frenchFront[] = {
    "e", "i", "\u00E9", "\u00E8", "\u00EA", "\u00EB", "\u00EE", "\u00EF", "y"};
constexpr std::string_view iberianFront[] = {"e", "i", "\u00E9", "\u00ED"};

// The letters after a French vowel and n or m that keep the pair from being a nasal vowel.
constexpr std::string_view frenchVowelsAndNasals[] = {
    "a", "e", "i", "o", "u", "y", "\u00E9", "\u00E8", "\u00EA", "\u00EB", "\u00E0",
    "\u00E2", "\u00F9", "\u00FB", "\u00EE", "\u00EF", "\u00F4", "\u00FC", "\u0153", "n", "m"};

// The nasal vowel of a French vowel and n or m, or nothing.
const char* frenchNasal(std::string_view pair) {
    if (pair == "on" || pair == "om") return "\u0254\u0303";
    if (pair == "an" || pair == "am" || pair == "en" || pair == "em") return "\u0251\u0303";
    if (pair == "in" || pair == "im") return "\u025B\u0303";
    if (pair == "un" || pair == "um") return "\u0153\u0303";
    return nullptr;
}

}  // namespace

std::string LatinPhonemizer::phonemizeWord(std::string_view word) const {
    if (word.empty()) return {};
    const std::string lower = platform::text::lowercased(word);
    switch (language) {
        case Language::french: return frenchRules(lower);
        case Language::spanish: return spanishRules(lower);
        case Language::portuguese: return portugueseRules(lower);
        case Language::italian: return italianRules(lower);
    }
    return {};
}

std::string LatinPhonemizer::frenchRules(std::string_view word) {
    const Letters letters(word);
    std::string out;
    std::size_t i = 0;
    while (i < letters.size()) {
        const bool hasNext = i + 1 < letters.size();
        if (hasNext && letters.is(i, "c") && letters.isOneOf(i + 1, frenchFront)) {
            out += "s";
            ++i;
            continue;
        }
        if (hasNext && letters.is(i, "g") && letters.isOneOf(i + 1, frenchFront)) {
            out += "\u0292";
            ++i;
            continue;
        }
        if (hasNext) {
            const bool nasalCandidate = i + 2 >= letters.size() || !letters.isOneOf(i + 2, frenchVowelsAndNasals);
            if (nasalCandidate) {
                if (const char* nasal = frenchNasal(letters.run(i, 2))) {
                    out += nasal;
                    i += 2;
                    continue;
                }
            }
        }
        i += longestMatch(letters, i, frenchTable(), out);
    }
    // Final consonants are mostly silent, unless they are all there is.
    const std::vector<std::string_view> read = kokoro::graphemeClusters(out);
    if (read.size() > 1) {
        const std::string_view last = read.back();
        if (last == "d" || last == "t" || last == "s" || last == "x" || last == "z" || last == "p")
            out.resize(out.size() - last.size());
    }
    return out;
}

std::string LatinPhonemizer::spanishRules(std::string_view word) {
    const Letters letters(word);
    std::string out;
    std::size_t i = 0;
    while (i < letters.size()) {
        const bool softened = i + 1 < letters.size() && letters.isOneOf(i + 1, iberianFront);
        if (softened && letters.is(i, "c")) {
            out += "\u03B8";
            ++i;
        } else if (softened && letters.is(i, "g")) {
            out += "x";
            ++i;
        } else {
            i += longestMatch(letters, i, spanishTable(), out);
        }
    }
    return out;
}

std::string LatinPhonemizer::portugueseRules(std::string_view word) {
    const Letters letters(word);
    std::string out;
    std::size_t i = 0;
    while (i < letters.size()) {
        if (i + 1 < letters.size() && letters.is(i, "c") && letters.isOneOf(i + 1, iberianFront)) {
            out += "s";
            ++i;
        } else {
            i += longestMatch(letters, i, portugueseTable(), out);
        }
    }
    return out;
}

std::string LatinPhonemizer::italianRules(std::string_view word) {
    const Letters letters(word);
    std::string out;
    std::size_t i = 0;
    while (i < letters.size()) i += longestMatch(letters, i, italianTable(), out);
    return out;
}

}  // namespace tavlen
