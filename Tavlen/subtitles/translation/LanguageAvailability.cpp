/*
 * Answers which languages can be translated from and into out of a list of pairs fixed at
 * construction, comparing by language so that several modes for one language count once.
 */
#include "Tavlen/subtitles/translation/LanguageAvailability.h"

#include <algorithm>

namespace tavlen {

LanguageAvailability::LanguageAvailability() : pairs_(ApertiumPairs::installed()) {}

std::vector<std::string> LanguageAvailability::supportedLanguages() const {
    std::vector<std::string> out;
    for (const ApertiumPairs::Pair& p : pairs_) {
        // The first pair's spelling of a language is the one kept.
        const bool known = std::any_of(out.begin(), out.end(),
                                       [&](const std::string& l) { return ApertiumPairs::sameLanguage(l, p.target); });
        if (!known) out.push_back(p.target);
    }
    return out;
}

// Only direct pairs count: "en" to "fr" and "fr" to "es" don't make "en" to "es" installed.
LanguageAvailability::Status LanguageAvailability::status(const std::string& from, const std::string& to) const {
    return ApertiumPairs::find(pairs_, from, to) ? Status::installed : Status::unsupported;
}

// Several modes from one language add one entry, so they don't make the source ambiguous.
std::vector<std::string> LanguageAvailability::sourcesInto(const std::string& to) const {
    std::vector<std::string> out;
    for (const ApertiumPairs::Pair& p : pairs_) {
        if (!ApertiumPairs::sameLanguage(p.target, to)) continue;
        if (std::none_of(out.begin(), out.end(), [&](const std::string& l) { return ApertiumPairs::sameLanguage(l, p.source); }))
            out.push_back(p.source);
    }
    return out;
}

}  // namespace tavlen
