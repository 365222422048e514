#pragma once
// Text to token ids, each spoken word or number tied to the ids that speak it. The id list has
// no length limit here; the caller cuts or refuses what exceeds a synthesis.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavlenKokoro/KokoroPhonemizer.h"
#include "TavlenKokoro/KokoroTokens.h"

namespace tavlen {

namespace KokoroUnits {

// What a walk over the segments builds up.
struct State {
    explicit State(KokoroPhonemizer& phonemizer) : phonemizer(phonemizer) {}
    KokoroPhonemizer& phonemizer;
    std::vector<int> ids{KokoroPhonemizer::bosId};
    std::vector<KokoroUnit> units;
    bool spaceDue = false;
};

// English contractions (whole lower-cased word) and their expansions.
const std::map<std::string, std::string, std::less<>>& contractions();
// The ASCII mark a punctuation character is read as, or nothing.
std::optional<std::string> asciiMark(std::string_view character);

// Never fails: a text with nothing to speak gives the start and end ids and no units.
KokoroTokens tokens(std::string_view text, std::string_view language, KokoroPhonemizer& phonemizer);

void chineseTokens(std::string_view text, State& state);
void wordTokens(std::string_view text, std::string_view language, State& state);

std::string wordPhonemes(std::string_view word, std::string_view language,
                         std::optional<std::string_view> tag, KokoroPhonemizer& phonemizer);

}  // namespace KokoroUnits

}  // namespace tavlen
