#pragma once
// Letter rules of French, Spanish, Portuguese and Italian words.
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavlen {

class LatinPhonemizer {
public:
    enum class Language { french, spanish, portuguese, italian };

    explicit LatinPhonemizer(Language language) : language(language) {}

    // The word lower-cased and given to its language's rules; an empty word gives "".
    std::string phonemizeWord(std::string_view word) const;
    static std::string frenchRules(std::string_view word);
    static std::string spanishRules(std::string_view word);
    static std::string portugueseRules(std::string_view word);
    static std::string italianRules(std::string_view word);

    // The built-in word dictionaries (keys in normalisation form C).
    static const std::unordered_map<std::string, std::string>& spanishDictionary();
    static const std::unordered_map<std::string, std::string>& italianDictionary();

    Language language;
};

}  // namespace tavlen
