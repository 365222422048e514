/*
 * Turns text into the token ids that the voice network reads. tokenize picks a reader by language
 * name, takes a phoneme string from it and maps that string through the vocabulary, one grapheme
 * cluster at a time, between a start and an end id. The vocabulary is fixed at construction, while
 * the dictionaries and the grapheme-to-phoneme model come from separate load calls; until
 * loadDictionaries runs, the French, Portuguese and Hindi maps are empty. Keys of these maps are
 * in canonical form, so a lookup has to canonicalise its text too. Readers other than the English
 * one are built on first use, without locking.
 */
#include "TavlenKokoro/KokoroPhonemizer.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "TavlenKokoro/KokoroError.h"
#include "TavlenKokoro/KokoroFiles.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"

namespace tavlen {

namespace {

// A symbol -> id object, or nothing when some value is not an integer.
std::optional<std::map<std::string, long long>> symbolIds(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    std::map<std::string, long long> out;
    for (const auto& [symbol, id] : json.items()) {
        // The parser holds non-negative integers as unsigned, so the upper limit is tested before
        // the conversion to a signed id. A value of 2^63 rejects the whole object, as do 1.5 and
        // "7" in the branch below.
        if (id.is_number_unsigned()) {
            if (id.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                return std::nullopt;
        } else if (!id.is_number_integer()) {
            return std::nullopt;
        }
        out.emplace(symbol, id.get<long long>());
    }
    return out;
}

// A word -> phoneme string object; anything else, or a file that cannot be read, gives an
// empty dictionary.
KokoroDictionary readDictionary(const std::filesystem::path& file) {
    KokoroDictionary out;
    try {
        if (!kokoro::existsAt(file)) return out;
        const nlohmann::json json = nlohmann::json::parse(kokoro::readModelFile(file, kokoro::kDictionaryFileBytes));
        if (!json.is_object()) return out;
        for (const auto& [word, phonemes] : json.items()) {
            // One value that is not a string discards the entries read so far, so a dictionary is
            // either complete or empty.
            if (!phonemes.is_string()) return {};
            // Two spellings can fold into one key, and emplace then keeps the first. Items come in
            // byte order of their original keys, so an "e" followed by a combining acute (65 CC
            // 81) wins over the composed letter (C3 A9).
            out.emplace(kokoro::canonicalKey(word), phonemes.get<std::string>());
        }
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view candidate : names)
        if (name == candidate) return true;
    return false;
}

}  // namespace

// Leaves the vocabulary empty, so ids() finds nothing unless a subclass overrides it.
KokoroPhonemizer::KokoroPhonemizer() : englishReader(std::make_unique<KokoroEnglish>()) {}

KokoroPhonemizer::KokoroPhonemizer(std::map<std::string, long long> symbols)
    : englishReader(std::make_unique<KokoroEnglish>()) {
    for (auto& [symbol, id] : symbols) {
        // The network reads 32-bit ids, and the start and end ids are placed by count.
        if (id < 0 || id > std::numeric_limits<std::int32_t>::max())
            throw KokoroError::modelMissing("vocab_index.json has an id out of range: " + std::to_string(id));
        const std::string key = kokoro::canonicalKey(symbol);
        // Spellings that become equal in canonical form may repeat as long as they agree: two
        // forms of one accented letter with id 7 pass, but ids 7 and 8 throw.
        const auto [at, added] = vocab.emplace(key, id);
        if (!added && at->second != id)
            throw KokoroError::modelMissing("vocab_index.json gives two ids to the symbol " + key);
        const auto [known, fresh] = idToToken.emplace(id, key);
        // An id read back must name one symbol, or the voice would speak the wrong one.
        if (!fresh && known->second != key)
            throw KokoroError::modelMissing("vocab_index.json gives the id " + std::to_string(id) + " to two symbols");
    }
}

KokoroPhonemizer::~KokoroPhonemizer() = default;

std::unique_ptr<KokoroPhonemizer> KokoroPhonemizer::loadVocab(const std::filesystem::path& file) {
    const nlohmann::json json = nlohmann::json::parse(kokoro::readModelFile(file, kokoro::kSmallFileBytes));
    if (json.is_object()) {
        // A nested "vocab" object is tried first. If it is not a map of integers, the file itself
        // is read as one flat map, where "vocab" would be an ordinary symbol and must have an
        // integer id like the others.
        if (const auto member = json.find("vocab"); member != json.end())
            if (auto symbols = symbolIds(*member)) return std::make_unique<KokoroPhonemizer>(std::move(*symbols));
        if (auto symbols = symbolIds(json)) return std::make_unique<KokoroPhonemizer>(std::move(*symbols));
    }
    throw KokoroError::modelMissing("vocab_index.json has an unknown format");
}

void KokoroPhonemizer::loadDictionaries(const std::filesystem::path& folder) {
    english().loadDictionaries(folder, false);
    // A missing or malformed file leaves its map empty and raises no error, so words of that
    // language then go to the pronunciation rules. A second call replaces what an earlier one
    // loaded.
    french = readDictionary(folder / "dict_fr.json");
    portuguese = readDictionary(folder / "dict_pt.json");
    hindi = readDictionary(folder / "dict_hi.json");
}

void KokoroPhonemizer::loadG2PModels(const std::filesystem::path& encoderURL, const std::filesystem::path& decoderURL,
                                     const std::filesystem::path& vocabURL, const KokoroModelLoader& loader) {
    english().g2p().load(encoderURL, decoderURL, vocabURL, loader);
}

// Language names are matched exactly and in lower case; a name outside the lists, such as "de" or
// "FR", is read as English. The result ends with the end id whatever the limit, and holds at most
// max(maxLength, 1) ids.
std::vector<int> KokoroPhonemizer::tokenize(std::string_view text, int maxLength, std::string_view language) {
    std::string phonemes;
    if (isOneOf(language, {"zh", "cmn", "chinese", "mandarin"}))
        phonemes = chinesePhonemizer().phonemize(text);
    else if (isOneOf(language, {"ja", "japanese"}))
        phonemes = japanesePhonemizer().phonemize(text);
    else if (isOneOf(language, {"it", "italian"}))
        phonemes = phonemizeLatin(text, LatinPhonemizer::italianDictionary(),
                                  latinPhonemizer(LatinPhonemizer::Language::italian));
    else if (isOneOf(language, {"fr", "french"}))
        phonemes = phonemizeLatin(text, french, latinPhonemizer(LatinPhonemizer::Language::french));
    else if (isOneOf(language, {"es", "spanish"}))
        phonemes = phonemizeLatin(text, LatinPhonemizer::spanishDictionary(),
                                  latinPhonemizer(LatinPhonemizer::Language::spanish));
    else if (isOneOf(language, {"pt", "portuguese"}))
        phonemes = phonemizeLatin(text, portuguese, latinPhonemizer(LatinPhonemizer::Language::portuguese));
    else if (isOneOf(language, {"hi", "hindi"})) {
        hindiPhonemizer();
        phonemes = phonemizeHindi(text, hindi);
    } else
        phonemes = english().phonemize(text);

    std::vector<int> out{bosId};
    const std::vector<int> symbols = ids(phonemes);
    out.insert(out.end(), symbols.begin(), symbols.end());
    out.push_back(eosId);
    const auto most = static_cast<std::size_t>(std::max(maxLength, 1));
    if (out.size() <= most) return out;
    // Cutting one short leaves room for the end id: with a limit of 4, {1, 8, 9, 10, 2} shrinks to
    // {1, 8, 9} and becomes {1, 8, 9, 2}. With a limit of 1 only the end id remains, since the
    // start id is cut as well.
    out.resize(most - 1);
    out.push_back(eosId);
    return out;
}

std::vector<int> KokoroPhonemizer::ids(std::string_view phonemes) {
    std::vector<int> out;
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(phonemes);
    // The boundaries are cluster edges, so four edges make three clusters. Writing k + 1 on the
    // left keeps an empty list from wrapping the unsigned size around.
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const auto found = vocab.find(kokoro::canonicalKey(phonemes.substr(bounds[k], bounds[k + 1] - bounds[k])));
        // The narrowing loses nothing, because the constructor refuses ids outside the 32-bit
        // range.
        if (found != vocab.end()) out.push_back(static_cast<int>(found->second));
    }
    return out;
}

// Only two-letter codes count here: "it" reaches the Italian rules, while the longer "italian"
// that tokenize accepts would be read as English. Hindi is looked up without lower-casing.
std::string KokoroPhonemizer::phonemizeWord(std::string_view word, std::string_view language) {
    if (language == "hi") {
        const auto found = hindi.find(kokoro::canonicalKey(word));
        if (found != hindi.end()) return found->second;
        return hindiPhonemizer().phonemizeWord(word);
    }
    // Canonicalising comes last so that the key matches the form of the stored keys, whatever
    // sequence lower-casing produces.
    const std::string lower = kokoro::canonicalKey(platform::text::lowercased(word));
    if (language == "it")
        return latinWord(lower, LatinPhonemizer::italianDictionary(), latinPhonemizer(LatinPhonemizer::Language::italian));
    if (language == "fr") return latinWord(lower, french, latinPhonemizer(LatinPhonemizer::Language::french));
    if (language == "es")
        return latinWord(lower, LatinPhonemizer::spanishDictionary(), latinPhonemizer(LatinPhonemizer::Language::spanish));
    if (language == "pt") return latinWord(lower, portuguese, latinPhonemizer(LatinPhonemizer::Language::portuguese));
    std::string reading = english().phonemizeWord(lower, std::nullopt);
    // A word without a reading comes back as its own lower-cased text, so the result is empty only
    // when that text is.
    return reading.empty() ? lower : reading;
}

// Cuts as well as pads: {1, 5, 2} becomes {1, 5, 2, 0, 0} at length 5 but {1, 5} at length 2,
// losing its end id. Ids from tokenize keep theirs when its limit was no larger than this length.
// A negative length gives an empty list.
std::vector<int> KokoroPhonemizer::pad(std::vector<int> ids, int length) {
    ids.resize(static_cast<std::size_t>(std::max(length, 0)), padId);
    return ids;
}

// The whole cluster has to match, so a mark with a combining character attached gives nothing.
// Full-width forms and the danda fold to ASCII. The map can hold views because its keys and values
// are string literals.
std::optional<std::string> KokoroPhonemizer::punctuationMark(std::string_view cluster) {
    static const std::map<std::string_view, std::string_view> marks{
        {",", ","},       {"\uFF0C", ","}, {".", "."},       {"\u3002", "."}, {"\u0964", "."},
        {"!", "!"},       {"\uFF01", "!"}, {"?", "?"},       {"\uFF1F", "?"}, {";", ";"},
        {"\uFF1B", ";"}, {":", ":"}};
    const auto found = marks.find(cluster);
    if (found == marks.end()) return std::nullopt;
    return std::string(found->second);
}

std::optional<std::string> KokoroPhonemizer::symbol(long long id) const {
    const auto found = idToToken.find(id);
    if (found == idToToken.end()) return std::nullopt;
    return found->second;
}

// Both constructors set the reader, so no null check is needed. The other methods go through this
// virtual call and not the field, which lets a subclass supply its own reader.
KokoroEnglish& KokoroPhonemizer::english() { return *englishReader; }

ChinesePhonemizer& KokoroPhonemizer::chinesePhonemizer() {
    if (!chinese) chinese = std::make_unique<ChinesePhonemizer>();
    return *chinese;
}

JapanesePhonemizer& KokoroPhonemizer::japanesePhonemizer() {
    if (!japanese) japanese = std::make_unique<JapanesePhonemizer>();
    return *japanese;
}

HindiPhonemizer& KokoroPhonemizer::hindiPhonemizer() {
    if (!hindiReader) hindiReader = std::make_unique<HindiPhonemizer>();
    return *hindiReader;
}

LatinPhonemizer& KokoroPhonemizer::latinPhonemizer(LatinPhonemizer::Language language) {
    // The first request for a language inserts a null entry, which the next line fills. Map nodes
    // stay in place, so references handed out earlier remain valid when further languages are
    // added.
    auto& reader = latin[language];
    if (!reader) reader = std::make_unique<LatinPhonemizer>(language);
    return *reader;
}

}  // namespace tavlen
