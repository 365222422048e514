// French, Spanish, Portuguese and Italian text to phonemes: words from the dictionaries or the
// letter rules, with sentence punctuation kept.
#include <array>
#include <utility>

#include "TavlenKokoro/KokoroPhonemizer.h"
#include "TavlenKokoro/KokoroWordText.h"
#include "platform/text/CaseMapping.h"

namespace tavlen {

namespace {

// Letter pairs of the rules that the model's vocabulary writes as one symbol, in the order they
// are applied.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> symbolReplacements{{
    {"d\u0292", "\u02A4"},
    {"t\u0283", "\u02A7"},
    {"dz", "\u02A3"},
    {"\u0281", "\u0279"},
    {"\u0250", "\u0259"},
}};

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

std::string KokoroPhonemizer::latinWord(std::string_view word, const KokoroDictionary& dictionary,
                                        const LatinPhonemizer& phonemizer) {
    if (const auto found = dictionary.find(kokoro::composed(word)); found != dictionary.end()) return found->second;
    std::string reading = phonemizer.phonemizeWord(word);
    for (const auto& [from, to] : symbolReplacements) replaceAll(reading, from, to);
    return kokoro::withStressMark(std::move(reading));
}

std::string KokoroPhonemizer::phonemizeLatin(std::string_view text, const KokoroDictionary& dictionary,
                                             const LatinPhonemizer& phonemizer) {
    std::string out;
    bool spaceDue = false;
    for (const std::string_view piece : kokoro::spaceSeparatedPieces(text)) {
        const std::string lower = platform::text::lowercased(piece);
        const std::vector<std::string_view> clusters = kokoro::graphemeClusters(lower);
        std::size_t end = clusters.size();
        while (end > 0 && kokoro::isPunctuationOrSymbol(clusters[end - 1])) --end;
        std::size_t begin = 0;
        while (begin < end && kokoro::isPunctuationOrSymbol(clusters[begin])) ++begin;

        // Opening marks come before the space that parts this word from the one before.
        for (std::size_t k = 0; k < begin; ++k)
            if (const auto mark = punctuationMark(clusters[k])) out += *mark;
        if (begin < end) {
            const std::size_t from = static_cast<std::size_t>(clusters[begin].data() - lower.data());
            const std::string_view last = clusters[end - 1];
            const std::size_t to = static_cast<std::size_t>(last.data() - lower.data()) + last.size();
            if (spaceDue) out += ' ';
            out += latinWord(std::string_view(lower).substr(from, to - from), dictionary, phonemizer);
            spaceDue = true;
        }
        for (std::size_t k = end; k < clusters.size(); ++k)
            if (const auto mark = punctuationMark(clusters[k])) out += *mark;
        // After closing punctuation the next word follows without a space.
        if (end < clusters.size()) spaceDue = false;
    }
    return out;
}

}  // namespace tavlen
