#include "TavlenKokoro/KokoroEnglish.h"

#include <array>
#include <map>
#include <utility>

#include "TavlenKokoro/KokoroCharacters.h"
#include "TavlenKokoro/KokoroEnglishTagger.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"

namespace tavlen {

namespace {

// Applied in this order; the plain ASCII apostrophe only.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kContractions{{
    {"can't", "can not"},       {"won't", "will not"},     {"don't", "do not"},       {"doesn't", "does not"},
    {"didn't", "did not"},      {"isn't", "is not"},       {"aren't", "are not"},     {"wasn't", "was not"},
    {"weren't", "were not"},    {"couldn't", "could not"}, {"wouldn't", "would not"}, {"shouldn't", "should not"},
    {"haven't", "have not"},    {"hasn't", "has not"},     {"hadn't", "had not"},     {"i'm", "i am"},
    {"i've", "i have"},         {"i'll", "i will"},        {"i'd", "i would"},        {"you're", "you are"},
    {"you've", "you have"},     {"you'll", "you will"},    {"he's", "he is"},         {"she's", "she is"},
    {"it's", "it is"},          {"we're", "we are"},       {"we've", "we have"},      {"we'll", "we will"},
    {"they're", "they are"},    {"they've", "they have"},  {"they'll", "they will"},  {"that's", "that is"},
    {"there's", "there is"},    {"let's", "let us"},
}};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool matchesAt(std::string_view text, std::size_t at, std::string_view lowerPattern) {
    if (text.size() - at < lowerPattern.size()) return false;
    for (std::size_t k = 0; k < lowerPattern.size(); ++k) {
        if (asciiLower(text[at + k]) != lowerPattern[k]) return false;
    }
    return true;
}

// Every occurrence of an ASCII pattern, matched without regard to ASCII case. The pattern's
// bytes are ASCII, so a match never starts or ends inside a multi-byte character.
std::string replacedIgnoringCase(std::string_view text, std::string_view lowerPattern, std::string_view by) {
    std::string out;
    out.reserve(text.size());
    std::size_t k = 0;
    while (k < text.size()) {
        if (matchesAt(text, k, lowerPattern)) {
            out += by;
            k += lowerPattern.size();
        } else {
            out += text[k++];
        }
    }
    return out;
}

bool isPunctuationToken(std::string_view token) {
    const auto chars = kokoro::characters(token);
    if (chars.empty()) return false;
    for (const auto& c : chars) {
        if (!platform::text::isPunctuationOrSymbol(c.first)) return false;
    }
    return true;
}

}  // namespace

struct KokoroEnglish::Dictionaries {
    Dictionary gold;
    Dictionary silver;
};

KokoroEnglish::KokoroEnglish() : dictionaries(std::make_unique<Dictionaries>()) {}
KokoroEnglish::~KokoroEnglish() = default;

void KokoroEnglish::loadDictionaries(const std::filesystem::path& folder, bool british) {
    const std::string prefix = british ? "gb" : "us";
    const std::filesystem::path gold = folder / (prefix + "_gold.json");
    const std::filesystem::path silver = folder / (prefix + "_silver.json");
    std::error_code ignored;
    if (std::filesystem::exists(gold, ignored)) {
        Dictionary read = KokoroEnglishDictionaries::load(gold);
        KokoroEnglishDictionaries::grow(read);
        dictionaries->gold = std::move(read);
    }
    if (std::filesystem::exists(silver, ignored)) {
        Dictionary read = KokoroEnglishDictionaries::load(silver);
        KokoroEnglishDictionaries::grow(read);
        dictionaries->silver = std::move(read);
    }
}

const KokoroEnglish::Dictionary& KokoroEnglish::goldDict() const { return dictionaries->gold; }
const KokoroEnglish::Dictionary& KokoroEnglish::silverDict() const { return dictionaries->silver; }

std::string KokoroEnglish::expandContractions(std::string_view text) {
    std::string out(text);
    for (const auto& [contraction, expansion] : kContractions)
        out = replacedIgnoringCase(out, contraction, expansion);
    return out;
}

std::vector<std::string> KokoroEnglish::splitTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty()) tokens.push_back(std::move(word));
        word.clear();
    };
    for (const kokoro::Character& c : kokoro::characters(text)) {
        if (kokoro::isWhitespace(c)) {
            endWord();
            tokens.emplace_back(" ");
        } else if (platform::text::isPunctuationOrSymbol(c.first)) {
            endWord();
            tokens.emplace_back(c.text);
        } else {
            word += c.text;
        }
    }
    endWord();
    return tokens;
}

std::optional<std::string> KokoroEnglish::punctuation(std::string_view token) {
    static constexpr std::array<std::string_view, 8> kept{",", ".", "!", "?", ";", ":", "-", "'"};
    for (std::string_view mark : kept) {
        if (token == mark) return std::string(mark);
    }
    return std::nullopt;
}

std::string KokoroEnglish::phonemize(std::string_view text) {
    // Runs of spaces become one space, in one pass: a long run must not cost its square.
    std::string expanded;
    for (const char c : expandContractions(text)) {
        if (c == ' ' && !expanded.empty() && expanded.back() == ' ') continue;
        expanded += c;
    }
    // White space at both ends; a line break or a no-break space counts as much as a tab.
    const std::vector<kokoro::Character> chars = kokoro::characters(expanded);
    std::size_t first = 0;
    std::size_t last = chars.size();
    while (first < last && kokoro::isWhitespace(chars[first])) ++first;
    while (last > first && kokoro::isWhitespace(chars[last - 1])) --last;
    std::string_view trimmed;
    if (first < last) {
        const auto begin = static_cast<std::size_t>(chars[first].text.data() - expanded.data());
        const auto end = static_cast<std::size_t>(chars[last - 1].text.data() - expanded.data()) + chars[last - 1].text.size();
        trimmed = std::string_view(expanded).substr(begin, end - begin);
    }

    std::map<std::string, std::string, std::less<>> tags;
    for (KokoroWordTag& tagged : tagger(trimmed)) tags.insert_or_assign(platform::text::lowercased(tagged.text), std::move(tagged.tag));

    std::string out;
    for (const std::string& token : splitTokens(trimmed)) {
        if (token == " ") {
            out += ' ';
        } else if (isPunctuationToken(token)) {
            if (const auto mark = punctuation(token)) out += *mark;
        } else {
            std::optional<std::string_view> tag;
            if (const auto found = tags.find(platform::text::lowercased(token)); found != tags.end()) tag = found->second;
            out += phonemizeWord(token, tag);
        }
    }
    return out;
}

std::vector<KokoroWordTag> KokoroEnglish::tagger(std::string_view text) { return KokoroEnglishTagger::tags(text); }

std::optional<std::string> KokoroEnglish::functionWord(std::string_view word, std::optional<std::string_view> tag) {
    if (word == "the") return "\u00F0\u0259";
    if (word == "a") return tag == KokoroEnglishTagger::determiner ? "\u0250" : "e\u026A";
    if (word == "an") return "\u0259n";
    if (word == "to") return "t\u028A";
    if (word == "of") return "\u028Cv";
    if (word == "i") return "a\u026A";
    return std::nullopt;
}

std::optional<std::string> KokoroEnglish::lookup(std::string_view word, std::optional<std::string_view> tag) {
    const Dictionary* from = &dictionaries->gold;
    auto found = from->find(word);
    if (found == from->end()) {
        from = &dictionaries->silver;
        found = from->find(word);
        if (found == from->end()) return std::nullopt;
    }
    return found->second.phonemes(tag);
}

std::string KokoroEnglish::phonemizeWord(std::string_view word, std::optional<std::string_view> tag) {
    const std::string lower = platform::text::lowercased(word);
    if (auto reading = functionWord(lower, tag)) return *reading;
    if (auto reading = lookup(lower, tag)) return *reading;
    if (auto reading = lookupPlural(lower)) return *reading;
    if (auto reading = lookupPast(lower)) return *reading;
    if (auto reading = lookupProgressive(lower)) return *reading;
    if (auto reading = g2p().phonemes(lower)) return *reading;
    return lower;
}

KokoroBartG2P& KokoroEnglish::g2p() { return model; }

}  // namespace tavlen
