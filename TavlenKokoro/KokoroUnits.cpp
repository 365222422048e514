/*
 * Turns a text into token ids and records which ids speak which stretch of it. One of three
 * walkers is chosen by language, and each appends to a shared state that begins with the start id;
 * the end id is added once the walker is done. The word and Chinese walkers go segment by segment,
 * fetch phonemes and append them as units or marks. A flag in the state says that a space is owed
 * after a spoken segment; the next word or blank pays it, and a punctuation mark cancels it.
 */
#include "TavlenKokoro/KokoroUnits.h"

#include <algorithm>

#include "TavlenKokoro/KokoroCharacters.h"
#include "TavlenKokoro/KokoroTextSegment.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace tavlen::KokoroUnits {

namespace {

using Kind = KokoroTextSegment::Kind;

// Readings of short words inside a contraction's expansion.
std::optional<std::string> fixedReading(std::string_view word) {
    // The transparent comparator lets find() take a string_view without building a string.
    static const std::map<std::string, std::string, std::less<>> readings{
        {"the", "\u00F0\u0259"}, {"a", "e\u026A"}, {"an", "\u0259n"},
        {"to", "t\u028A"},       {"of", "\u028Cv"}, {"i", "a\u026A"}};
    const auto found = readings.find(word);
    if (found == readings.end()) return std::nullopt;
    return found->second;
}

// Returns how many ids were added; zero means the phonemizer had none for these phonemes.
std::size_t addIds(State& state, std::string_view phonemes) {
    const std::vector<int> ids = state.phonemizer.ids(phonemes);
    state.ids.insert(state.ids.end(), ids.begin(), ids.end());
    return ids.size();
}

void addSpace(State& state) { addIds(state, " "); }

void addSpaceIfDue(State& state) {
    if (state.spaceDue) addSpace(state);
}

// Adds the ids of one spoken word or number and records its unit when it has ids.
void addUnit(State& state, std::string_view phonemes, KokoroRange textRange) {
    // Token ranges are half-open and count the start id at index 0, so the first word of a text
    // begins at 1. An owed space must be added before this call, or it would fall inside the
    // word's token range.
    const auto before = static_cast<std::int64_t>(state.ids.size());
    addIds(state, phonemes);
    const auto after = static_cast<std::int64_t>(state.ids.size());
    if (after > before) state.units.push_back({textRange, {before, after}});
}

// A character with no mark adds nothing and leaves an owed space owed. A known mark cancels it, so
// in "a, b" neither the comma nor the blank after it produces a space id. Marks get no unit.
void addMark(State& state, const std::optional<std::string>& mark) {
    if (!mark) return;
    addIds(state, *mark);
    state.spaceDue = false;
}

std::string_view firstCharacter(std::string_view text) {
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    // Fewer than two boundaries means there is no full cluster to cut out, as with an empty text.
    return bounds.size() < 2 ? text : text.substr(0, bounds[1]);
}

// Words split at blanks (spaces and tabs), and optionally at hyphens, empty pieces dropped.
std::vector<std::string_view> splitWords(std::string_view text, bool atHyphens) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // Runs one step past the last byte so that the end of the text closes the final word like any
    // blank; the size test comes first, which keeps text[at] in bounds. With hyphens on,
    // "twenty-one" gives "twenty" and "one". The pieces are views, so the source string must
    // outlive them.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        const bool cut = at == text.size() || text[at] == ' ' || text[at] == '\t' ||
                         (atHyphens && text[at] == '-');
        if (!cut) continue;
        if (at > start) words.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return words;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        // The separator depends on the output so far, not on the position: empty parts at the
        // front leave no leading blank, but a later empty part still adds one.
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

std::string expansionPartReading(std::string_view part, KokoroEnglish& english) {
    // The first source with an answer wins: the fixed short words, the plain lookup, the plural,
    // past and progressive lookups, then the g2p. If all of them decline, the letters themselves
    // are returned, so a part is never dropped.
    if (auto reading = fixedReading(part)) return *reading;
    if (auto reading = english.lookup(part, std::nullopt)) return *reading;
    if (auto reading = english.lookupPlural(part)) return *reading;
    if (auto reading = english.lookupPast(part)) return *reading;
    if (auto reading = english.lookupProgressive(part)) return *reading;
    if (auto reading = english.g2p().phonemes(part)) return *reading;
    return std::string(part);
}

std::string replacedRightQuotes(std::string_view text) {
    const std::string_view right = "\u2019";
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // Comparing at byte offsets is sound because in UTF-8 the quote's byte sequence cannot
        // begin in the middle of another character.
        if (text.substr(at, right.size()) == right) {
            out += '\'';
            at += right.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

// Japanese is read as a whole, its numbers spelled out first, and spoken as one unit over the
// given text: the reading does not tie its sounds to words of the text.
void japaneseTokens(std::string_view text, State& state) {
    const std::string spelled = KokoroTextSegment::spellingNumbers(text, "ja");
    if (addIds(state, state.phonemizer.japanesePhonemizer().phonemize(spelled)) == 0) return;
    // The text range is measured on the text as given, not on the spelled-out one. The token range
    // starts at 1 to leave out the start id, and ends before the end id, which is added later.
    state.units.push_back({{0, platform::text::utf16Length(text)}, {1, static_cast<std::int64_t>(state.ids.size())}});
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& contractions() {
    // Keys are lower case with a straight apostrophe, so a word must be brought into that form
    // before the lookup.
    static const std::map<std::string, std::string, std::less<>> table{
        {"can't", "can not"},       {"won't", "will not"},       {"don't", "do not"},
        {"doesn't", "does not"},    {"didn't", "did not"},       {"isn't", "is not"},
        {"aren't", "are not"},      {"wasn't", "was not"},       {"weren't", "were not"},
        {"couldn't", "could not"},  {"wouldn't", "would not"},   {"shouldn't", "should not"},
        {"haven't", "have not"},    {"hasn't", "has not"},       {"hadn't", "had not"},
        {"i'm", "i am"},            {"i've", "i have"},          {"i'll", "i will"},
        {"i'd", "i would"},         {"you're", "you are"},       {"you've", "you have"},
        {"you'll", "you will"},     {"he's", "he is"},           {"she's", "she is"},
        {"it's", "it is"},          {"we're", "we are"},         {"we've", "we have"},
        {"we'll", "we will"},       {"they're", "they are"},     {"they've", "they have"},
        {"they'll", "they will"},   {"that's", "that is"},       {"there's", "there is"},
        {"let's", "let us"}};
    return table;
}

std::optional<std::string> asciiMark(std::string_view character) {
    for (std::string_view mark : {",", ".", "!", "?", ";", ":"})
        if (character == mark) return std::string(mark);
    // An em dash is read like a hyphen.
    if (character == "-" || character == "\u2014") return "-";
    return std::nullopt;
}

KokoroTokens tokens(std::string_view text, std::string_view language, KokoroPhonemizer& phonemizer) {
    State state(phonemizer);
    // Codes are compared exactly; whatever is neither "zh" nor "ja" takes the general word path.
    if (language == "zh") {
        chineseTokens(text, state);
    } else if (language == "ja") {
        japaneseTokens(text, state);
    } else {
        wordTokens(text, language, state);
    }
    // Added after the walk, so no unit's token range covers the end id.
    state.ids.push_back(KokoroPhonemizer::eosId);
    return {std::move(state.ids), std::move(state.units)};
}

void wordTokens(std::string_view text, std::string_view language, State& state) {
    // Tags are keyed by the lower-cased word, not by position, so when a word occurs twice with
    // different tags, the last one applies to both. For languages other than English the map stays
    // empty.
    std::map<std::string, std::string, std::less<>> tags;
    if (language == "en") {
        for (const KokoroWordTag& tagged : state.phonemizer.english().tagger(text))
            tags[platform::text::lowercased(tagged.text)] = tagged.tag;
    }
    for (const KokoroTextSegment& segment : KokoroTextSegment::segments(text)) {
        switch (segment.kind) {
        case Kind::word:
        case Kind::latin: {
            addSpaceIfDue(state);
            // The tag is a view into the map, which outlives its use here.
            std::optional<std::string_view> tag;
            if (const auto found = tags.find(platform::text::lowercased(segment.text)); found != tags.end())
                tag = found->second;
            addUnit(state, wordPhonemes(segment.text, language, tag, state.phonemizer), segment.range);
            state.spaceDue = true;
            break;
        }
        case Kind::number: {
            // The digits become one unit however many words they are spoken as: if "21" is spelled
            // "twenty-one", two readings are joined by a blank and tied to the range of "21". The
            // words get no tag, since the tagger never saw them.
            const std::string spelled = KokoroTextSegment::spokenNumber(segment.text, language);
            std::vector<std::string> readings;
            for (std::string_view word : splitWords(spelled, true))
                readings.push_back(wordPhonemes(word, language, std::nullopt, state.phonemizer));
            addSpaceIfDue(state);
            addUnit(state, joined(readings), segment.range);
            state.spaceDue = true;
            break;
        }
        case Kind::punctuation: {
            const std::string_view mark = firstCharacter(segment.text);
            auto ascii = asciiMark(mark);
            // The ASCII reading is preferred here and the Chinese table is the fallback; the
            // Chinese walker asks in the opposite order.
            addMark(state, ascii ? ascii : ChinesePhonemizer::punctuation(mark));
            break;
        }
        case Kind::space:
            // Blanks produce a space id only when one is owed, so a run of blanks gives at most
            // one, and none at the start of a text or after a mark.
            addSpaceIfDue(state);
            state.spaceDue = false;
            break;
        }
    }
}

void chineseTokens(std::string_view text, State& state) {
    ChinesePhonemizer& chinese = state.phonemizer.chinesePhonemizer();
    for (const KokoroTextSegment& segment : KokoroTextSegment::chineseSegments(text)) {
        switch (segment.kind) {
        case Kind::word: {
            const std::vector<kokoro::Character> chars = kokoro::characters(segment.text);
            const std::vector<std::string> syllables = KokoroTextSegment::pinyinSyllables(segment.text);
            // Each character keeps its own syllable: when the run's romanisation does not give
            // one a character, each is romanised alone, and one without a syllable is skipped
            // rather than given its neighbour's.
            std::vector<std::optional<std::string>> paired(chars.size());
            for (std::size_t k = 0; k < chars.size(); ++k) {
                // Syllables are matched by position only when the counts agree. With three
                // characters and two syllables, each character is romanised alone and takes the
                // first syllable of its own result.
                if (syllables.size() == chars.size()) {
                    paired[k] = syllables[k];
                } else {
                    const auto own = KokoroTextSegment::pinyinSyllables(chars[k].text);
                    if (!own.empty()) paired[k] = own.front();
                }
            }
            for (std::size_t k = 0; k < chars.size(); ++k) {
                // The skip comes before the owed space is added, so a character without a syllable
                // leaves no trace in the ids.
                if (!paired[k] || paired[k]->empty()) continue;
                addSpaceIfDue(state);
                // Character offsets count from the start of the run, so the run's own start is
                // added: in a run starting at 10, a character at 2 to 3 gets the range 12 to 13.
                const std::int64_t start = segment.range.lowerBound + chars[k].utf16Start;
                addUnit(state, chinese.phonemizePinyin(*paired[k]),
                        {start, start + (chars[k].utf16End - chars[k].utf16Start)});
                state.spaceDue = true;
            }
            break;
        }
        case Kind::latin: {
            addSpaceIfDue(state);
            const std::string lower = platform::text::lowercased(segment.text);
            // Latin words inside Chinese text go straight to the English word reader, without a
            // tag and without the contraction table. If it has no reading, the lower-cased letters
            // serve as phonemes.
            std::string reading = state.phonemizer.english().phonemizeWord(lower, std::nullopt);
            if (reading.empty()) reading = lower;
            addUnit(state, reading, segment.range);
            state.spaceDue = true;
            break;
        }
        case Kind::number: {
            const std::string spelled = KokoroTextSegment::spokenNumber(segment.text, "zh");
            std::vector<std::string> readings;
            // The Chinese number words are romanised and read syllable by syllable, then joined
            // into one unit over the digits.
            for (const std::string& syllable : KokoroTextSegment::pinyinSyllables(spelled))
                readings.push_back(chinese.phonemizePinyin(syllable));
            addSpaceIfDue(state);
            addUnit(state, joined(readings), segment.range);
            state.spaceDue = true;
            break;
        }
        case Kind::punctuation: {
            const std::string_view mark = firstCharacter(segment.text);
            auto chineseMark = ChinesePhonemizer::punctuation(mark);
            addMark(state, chineseMark ? chineseMark : asciiMark(mark));
            break;
        }
        case Kind::space:
            addSpaceIfDue(state);
            state.spaceDue = false;
            break;
        }
    }
}

std::string wordPhonemes(std::string_view word, std::string_view language,
                         std::optional<std::string_view> tag, KokoroPhonemizer& phonemizer) {
    // The tag plays no part for other languages, which go straight to the phonemizer.
    if (language != "en") return phonemizer.phonemizeWord(word, language);
    KokoroEnglish& english = phonemizer.english();
    const std::string lower = replacedRightQuotes(platform::text::lowercased(word));
    const auto& table = contractions();
    // A contraction is read through its expansion, so "can't" becomes the readings of "can" and
    // "not" with a blank between them. The tag is not used on this path.
    if (const auto found = table.find(lower); found != table.end()) {
        std::vector<std::string> readings;
        for (std::string_view part : splitWords(found->second, false))
            readings.push_back(expansionPartReading(part, english));
        return joined(readings);
    }
    std::string reading = english.phonemizeWord(lower, tag);
    return reading.empty() ? lower : reading;
}

}  // namespace tavlen::KokoroUnits
