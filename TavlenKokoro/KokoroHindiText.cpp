// Hindi text to phonemes: words from the dictionary or the transliterated reading, with the
// sentence punctuation (the danda too) kept.
#include "TavlenKokoro/KokoroPhonemizer.h"
#include "TavlenKokoro/KokoroWordText.h"

namespace tavlen {

std::string KokoroPhonemizer::phonemizeHindi(std::string_view text, const KokoroDictionary& dictionary) {
    HindiPhonemizer& reader = hindiPhonemizer();
    std::string out;
    bool spaceDue = false;
    for (const std::string_view piece : kokoro::spaceSeparatedPieces(text)) {
        const std::vector<std::string_view> clusters = kokoro::graphemeClusters(piece);
        std::size_t end = clusters.size();
        while (end > 0 && kokoro::isPunctuationOrSymbol(clusters[end - 1])) --end;
        if (end > 0) {
            // Leading marks stay with the word; only closing ones are taken off.
            const std::size_t length =
                static_cast<std::size_t>(clusters[end - 1].data() - piece.data()) + clusters[end - 1].size();
            const std::string_view word = piece.substr(0, length);
            if (spaceDue) out += ' ';
            if (const auto found = dictionary.find(kokoro::composed(word)); found != dictionary.end())
                out += found->second;
            else
                out += reader.phonemizeWord(word);
            spaceDue = true;
        }
        for (std::size_t k = end; k < clusters.size(); ++k)
            if (const auto mark = punctuationMark(clusters[k])) out += *mark;
        if (end < clusters.size()) spaceDue = false;
    }
    return out;
}

}  // namespace tavlen
