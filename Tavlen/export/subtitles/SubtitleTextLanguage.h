#pragma once
// A small recogniser of the language of subtitle text: the writing system decides most
// languages; Latin-script text is told apart by the common words that only one language uses,
// Chinese by characters that exist in only one of its two written forms.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::SubtitleTextLanguage {

struct Hypothesis {
    std::string code;        // en, fr, de, ja, zh-Hans, zh-Hant ...
    double probability = 0;  // 0 to 1
    friend bool operator==(const Hypothesis&, const Hypothesis&) = default;
};

// The dominant language of one text; nothing when it holds no letters or no known language, or
// when two languages or writing systems are level at its top.
std::optional<Hypothesis> dominant(std::string_view text);

// The texts joined by line feeds and trimmed; the dominant language when its probability is
// at least 0.5, else nothing.
std::optional<std::string> guess(const std::vector<std::string>& texts);

}  // namespace tavlen::SubtitleTextLanguage
