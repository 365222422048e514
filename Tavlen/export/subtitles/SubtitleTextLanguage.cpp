#include "Tavlen/export/subtitles/SubtitleTextLanguage.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>

namespace tavlen::SubtitleTextLanguage {
namespace {

// The commonest short words of each language written in Latin letters. A word that several
// languages share counts for each of them, so only the distinctive ones tip the balance.
struct WordTable {
    const char* code;
    std::array<std::string_view, 24> words;
};
constexpr std::array<WordTable, 10> kLatinWords{{
    {"en", {"the", "and", "is", "you", "that", "it", "of", "to", "what", "this", "are", "was", "with", "have",
            "for", "not", "be", "we", "they", "my", "your", "do", "don", "can"}},
    {"fr", {"le", "la", "les", "et", "est", "un", "une", "des", "je", "tu", "vous", "nous", "pas", "que", "qui",
            "ce", "dans", "pour", "avec", "sur", "mais", "oui", "du", "c"}},
    {"de", {"der", "die", "das", "und", "ist", "nicht", "ich", "du", "sie", "wir", "ein", "eine", "zu", "mit",
            "auf", "den", "dem", "es", "was", "ja", "auch", "noch", "wie", "bin"}},
    {"es", {"el", "los", "las", "y", "es", "que", "un", "una", "de", "no", "por", "para", "con", "yo", "lo",
            "se", "del", "pero", "muy", "qué", "está", "sí", "como", "al"}},
    {"it", {"il", "di", "che", "e", "un", "una", "non", "per", "sono", "io", "gli", "mi", "ma", "con", "della",
            "questo", "cosa", "sei", "ci", "anche", "è", "del", "lo", "come"}},
    {"pt", {"o", "os", "as", "e", "um", "uma", "não", "que", "de", "do", "da", "eu", "você", "com", "para", "se",
            "mas", "isso", "está", "muito", "em", "no", "na", "é"}},
    {"nl", {"de", "het", "een", "en", "is", "niet", "ik", "je", "van", "dat", "wat", "zijn", "op", "te", "met",
            "hij", "ze", "maar", "voor", "er", "ook", "nog", "wij", "dit"}},
    {"sv", {"och", "att", "det", "som", "en", "är", "jag", "du", "inte", "på", "med", "för", "har", "vi", "den",
            "till", "av", "om", "så", "men", "ett", "kan", "var", "vad"}},
    {"pl", {"i", "w", "nie", "się", "na", "to", "że", "jest", "z", "do", "jak", "co", "ale", "tak", "mnie",
            "jestem", "czy", "już", "ja", "ty", "był", "tym", "od", "po"}},
    {"tr", {"bir", "ve", "bu", "ne", "da", "de", "için", "ben", "sen", "çok", "var", "değil", "mi", "ile",
            "o", "gibi", "ama", "daha", "evet", "hayır", "şey", "olarak", "nasıl", "neden"}},
}};

// Characters written in only one of the two forms of Chinese, in matching order.
constexpr std::u32string_view kSimplifiedOnly = U"们这说个时来为国会对还过发后样点问学见长开关门车东书语话电没让请经认谁吗";
constexpr std::u32string_view kTraditionalOnly = U"們這說個時來為國會對還過發後樣點問學見長開關門車東書語話電沒讓請經認誰嗎";

std::string utf8(const std::u32string& word) {
    std::string out;
    for (char32_t c : word) {
        char buffer[4];
        std::int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
        if (!error) out.append(buffer, static_cast<std::size_t>(length));
    }
    return out;
}

std::optional<Hypothesis> latinLanguage(const std::vector<std::u32string>& words, double scriptShare) {
    std::map<std::string, int> hits;
    int wordsWithHit = 0;
    for (const std::u32string& word : words) {
        const std::string text = utf8(word);
        bool any = false;
        for (const WordTable& table : kLatinWords)
            if (std::find(table.words.begin(), table.words.end(), text) != table.words.end()) {
                ++hits[table.code];
                any = true;
            }
        wordsWithHit += any ? 1 : 0;
    }
    if (hits.empty()) return std::nullopt;
    const auto best = std::max_element(hits.begin(), hits.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    int total = 0;
    for (const auto& [code, count] : hits) total += count;
    // A tie between two languages leaves each at most one half.
    double share = static_cast<double>(best->second) / total;
    const int ties = static_cast<int>(std::count_if(hits.begin(), hits.end(),
                                                    [&](const auto& h) { return h.second == best->second; }));
    if (ties > 1) share = std::min(share, 1.0 / ties);
    // Very short texts with a single recognised word are not trusted.
    const double evidence = std::min(1.0, wordsWithHit / 2.0);
    return Hypothesis{best->first, scriptShare * share * evidence};
}

}  // namespace

std::optional<Hypothesis> dominant(std::string_view text) {
    std::map<UScriptCode, int> scripts;
    int letters = 0, kana = 0, simplified = 0, traditional = 0, ukrainian = 0;
    std::vector<std::u32string> latinWords;
    std::u32string word;
    auto endWord = [&] {
        if (!word.empty()) latinWords.push_back(word);
        word.clear();
    };
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
        if (c < 0 || !u_isalpha(c)) {
            endWord();
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status)) continue;
        ++letters;
        ++scripts[script];
        if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) ++kana;
        if (kSimplifiedOnly.find(static_cast<char32_t>(c)) != std::u32string_view::npos) ++simplified;
        if (kTraditionalOnly.find(static_cast<char32_t>(c)) != std::u32string_view::npos) ++traditional;
        if (c == U'і' || c == U'ї' || c == U'є' || c == U'ґ' || c == U'І' || c == U'Ї' || c == U'Є') ++ukrainian;
        if (script == USCRIPT_LATIN) word.push_back(static_cast<char32_t>(u_tolower(c)));
        else endWord();
    }
    endWord();
    if (letters == 0) return std::nullopt;

    const int han = scripts[USCRIPT_HAN];
    // Japanese mixes kana with Chinese characters: both count for it.
    if (kana > 0 && kana * 10 >= kana + han) return Hypothesis{"ja", static_cast<double>(kana + han) / letters};
    const auto top = std::max_element(scripts.begin(), scripts.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
    const double share = static_cast<double>(top->second) / letters;
    static const std::map<UScriptCode, const char*> kByScript{
        {USCRIPT_HANGUL, "ko"},   {USCRIPT_GREEK, "el"},      {USCRIPT_HEBREW, "he"}, {USCRIPT_ARABIC, "ar"},
        {USCRIPT_THAI, "th"},     {USCRIPT_DEVANAGARI, "hi"}, {USCRIPT_ARMENIAN, "hy"},
        {USCRIPT_GEORGIAN, "ka"}, {USCRIPT_BENGALI, "bn"},    {USCRIPT_TAMIL, "ta"}};
    switch (top->first) {
        case USCRIPT_LATIN: return latinLanguage(latinWords, share);
        case USCRIPT_HAN: return Hypothesis{traditional > simplified ? "zh-Hant" : "zh-Hans", share};
        case USCRIPT_CYRILLIC: return Hypothesis{ukrainian > 0 ? "uk" : "ru", share};
        default: break;
    }
    if (const auto it = kByScript.find(top->first); it != kByScript.end()) return Hypothesis{it->second, share};
    return std::nullopt;
}

std::optional<std::string> guess(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += '\n';
        joined += texts[i];
    }
    const auto first = joined.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return std::nullopt;
    const auto last = joined.find_last_not_of(" \t\r\n\f\v");
    const auto hypothesis = dominant(std::string_view(joined).substr(first, last - first + 1));
    if (!hypothesis || hypothesis->probability < 0.5) return std::nullopt;
    return hypothesis->code;
}

}  // namespace tavlen::SubtitleTextLanguage
