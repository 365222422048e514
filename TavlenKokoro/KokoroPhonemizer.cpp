// Placeholder bodies; the phonemizer proper replaces this file.
#include "TavlenKokoro/KokoroPhonemizer.h"

namespace tavlen {

KokoroPhonemizer::KokoroPhonemizer() = default;
KokoroPhonemizer::KokoroPhonemizer(std::map<std::string, long long> vocab) : vocab(std::move(vocab)) {}
KokoroPhonemizer::~KokoroPhonemizer() = default;
std::vector<int> KokoroPhonemizer::ids(std::string_view) { return {}; }
std::string KokoroPhonemizer::phonemizeWord(std::string_view word, std::string_view) { return std::string(word); }
KokoroEnglish& KokoroPhonemizer::english() {
    if (!englishReader) englishReader = std::make_unique<KokoroEnglish>();
    return *englishReader;
}
ChinesePhonemizer& KokoroPhonemizer::chinesePhonemizer() {
    if (!chinese) chinese = std::make_unique<ChinesePhonemizer>();
    return *chinese;
}
std::optional<std::string> KokoroPhonemizer::punctuationMark(std::string_view cluster) {
    if (cluster == "," || cluster == "\uFF0C") return ",";
    if (cluster == "." || cluster == "\u3002" || cluster == "\u0964") return ".";
    if (cluster == "!" || cluster == "\uFF01") return "!";
    if (cluster == "?" || cluster == "\uFF1F") return "?";
    if (cluster == ";" || cluster == "\uFF1B") return ";";
    if (cluster == ":") return ":";
    return std::nullopt;
}
JapanesePhonemizer& KokoroPhonemizer::japanesePhonemizer() {
    if (!japanese) japanese = std::make_unique<JapanesePhonemizer>();
    return *japanese;
}

}  // namespace tavlen
