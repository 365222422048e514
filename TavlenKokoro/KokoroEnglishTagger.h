#pragma once
// A small lexical-class tagger of English, enough to pick the reading of words spelled alike
// but said differently: "a" and "an" before a word are determiners, the word after "to" or a
// modal is a verb, the word after a determiner is a noun. Tag names are the usual lexical-class
// names ("Noun", "Verb", "Determiner", ...), which the dictionaries' heteronym entries use.
#include <string_view>
#include <vector>

#include "TavlenKokoro/KokoroEnglish.h"

namespace tavlen::KokoroEnglishTagger {

inline constexpr std::string_view noun = "Noun";
inline constexpr std::string_view verb = "Verb";
inline constexpr std::string_view determiner = "Determiner";
inline constexpr std::string_view pronoun = "Pronoun";
inline constexpr std::string_view preposition = "Preposition";
inline constexpr std::string_view particle = "Particle";
inline constexpr std::string_view adverb = "Adverb";
inline constexpr std::string_view number = "Number";
inline constexpr std::string_view otherWord = "OtherWord";

// Every word of the text in order, with its tag. A word is a run of letters, marks and digits;
// an apostrophe between two letters stays inside it ("o'clock").
std::vector<KokoroWordTag> tags(std::string_view text);

}  // namespace tavlen::KokoroEnglishTagger
