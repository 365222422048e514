// Placeholder bodies; the English phonemizer proper replaces this file.
#include "TavlenKokoro/KokoroEnglish.h"

namespace tavlen {

// The header only forward-declares this type and holds it through a unique_ptr, whose deleter
// needs the complete type. The definition must therefore stay above the constructor and
// destructor.
struct KokoroEnglish::Dictionaries {};

KokoroEnglish::KokoroEnglish() = default;
// Defaulted here and not in the header, where the unique_ptr could not yet delete its incomplete
// type.
KokoroEnglish::~KokoroEnglish() = default;
void KokoroEnglish::loadDictionaries(const std::filesystem::path&, bool) {}
std::string KokoroEnglish::phonemize(std::string_view text) { return std::string(text); }
std::vector<KokoroWordTag> KokoroEnglish::tagger(std::string_view) { return {}; }
std::optional<std::string> KokoroEnglish::lookup(std::string_view, std::optional<std::string_view>) { return std::nullopt; }
std::optional<std::string> KokoroEnglish::lookupPlural(std::string_view) { return std::nullopt; }
std::optional<std::string> KokoroEnglish::lookupPast(std::string_view) { return std::nullopt; }
std::optional<std::string> KokoroEnglish::lookupProgressive(std::string_view) { return std::nullopt; }
std::optional<std::string> KokoroEnglish::functionWord(std::string_view, std::optional<std::string_view>) { return std::nullopt; }
std::string KokoroEnglish::phonemizeWord(std::string_view word, std::optional<std::string_view>) { return std::string(word); }
// Hands out the member itself, so the reference is good only as long as this object lives.
KokoroBartG2P& KokoroEnglish::g2p() { return model; }

}  // namespace tavlen
