/*
 * Reads the timing JSON that comes with spoken audio into words with start and end times, then
 * fits such words to a line's text and length. fromCharacterAlignment looks for character
 * alignments first and falls back to a list of timed entries only when there are none. Characters
 * are grouped into words, and the result has to pass isValid before it is returned. align is a
 * separate second step that compares letter counts and clamps the times. Both answer unusable
 * input with an empty list.
 */
#include "Tavlen/subtitles/transcription/SpeechWordTime.h"

#include <unicode/uchar.h>

#include <cmath>
#include <optional>

#include "mcp-kit/JSONValue.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// Empty text counts as white space because no character contradicts it, so an empty entry ends a
// word in groupIntoWords.
bool isWhiteSpaceOnly(std::string_view text) {
    bool all = true;
    platform::text::utf8::forEach(text, [&](char32_t c, std::size_t, std::size_t, bool) {
        if (!platform::text::isWhiteSpace(c) && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE))
            all = false;
    });
    return all;
}

// u_ispunct accepts the Unicode punctuation categories only, so symbols such as "+" do not count.
bool isPunctuationOnly(std::string_view text) {
    if (text.empty()) return false;
    bool all = true;
    platform::text::utf8::forEach(text, [&](char32_t c, std::size_t, std::size_t, bool) {
        if (!u_ispunct(static_cast<UChar32>(c))) all = false;
    });
    return all;
}

std::size_t characterCount(std::string_view text) { return platform::text::graphemeCount(text); }

// Letters and numbers, counted per character as the reader sees them.
std::size_t letterCount(std::string_view text) {
    std::size_t count = 0;
    const auto bounds = platform::text::graphemeBoundaries(text);
    std::size_t from = 0;
    for (const std::size_t to : bounds) {
        // Skips a boundary at 0, which would otherwise be taken for an empty character.
        if (to <= from) continue;
        // The first code point decides for the whole character, so an "e" followed by a combining
        // accent counts once.
        const auto first = platform::text::utf8::decode(text, from).scalar;
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(first));
        if (mask & (U_GC_L_MASK | U_GC_N_MASK)) ++count;
        from = to;
    }
    return count;
}

const JSONValue* alignmentOf(const JSONValue& object) {
    if (!object.isObject()) return nullptr;
    if (object["characters"]) return &object;
    for (const char* key : {"alignment", "normalized_alignment"}) {
        const JSONValue* nested = object[key];
        if (nested && nested->isObject() && (*nested)["characters"]) return nested;
    }
    return nullptr;
}

// The alignment objects, or nullopt when the timing has none; one empty object stands for a
// list in which only some elements hold one, so that reading it fails.
std::optional<std::vector<JSONValue>> alignments(const JSONValue& timing) {
    if (timing.isObject()) {
        if (const JSONValue* a = alignmentOf(timing)) return std::vector<JSONValue>{*a};
        return std::nullopt;
    }
    if (const auto* array = timing.arrayValue()) {
        std::vector<JSONValue> found;
        for (const auto& element : *array)
            if (const JSONValue* a = alignmentOf(element)) found.push_back(*a);
        // With nullopt the caller goes on to read the list as timed entries.
        if (found.empty()) return std::nullopt;
        if (found.size() == array->size()) return found;
        // If two of three elements hold an alignment, readCharacters fails on this empty object
        // and the whole timing is refused, rather than giving words with a gap.
        return std::vector<JSONValue>{JSONValue(JSONValue::Object{})};
    }
    return std::nullopt;
}

bool readCharacters(const JSONValue& alignment, std::vector<SpeechWordTime>& out) {
    const JSONValue* chars = alignment["characters"];
    const JSONValue* starts = alignment["character_start_times_seconds"];
    const JSONValue* ends = alignment["character_end_times_seconds"];
    if (!chars || !starts || !ends) return false;
    const auto* c = chars->arrayValue();
    const auto* s = starts->arrayValue();
    const auto* e = ends->arrayValue();
    // The three arrays are parallel, so index i must exist in each of them.
    if (!c || !s || !e || c->size() != s->size() || c->size() != e->size()) return false;
    for (std::size_t i = 0; i < c->size(); ++i) {
        const std::string* text = (*c)[i].stringValue();
        const auto start = (*s)[i].doubleValue();
        const auto end = (*e)[i].doubleValue();
        // Characters already appended stay in `out`, so the caller has to drop the list on
        // failure.
        if (!text || !start || !end) return false;
        out.push_back({*text, *start, *end});
    }
    return true;
}

// Builds words in `current` until white space or a CJK character closes them. "H", "i", " ", "!"
// gives one word "Hi!": the space closes "Hi", and the lone mark then joins it and extends its
// end.
std::vector<SpeechWordTime> groupIntoWords(const std::vector<SpeechWordTime>& characters) {
    std::vector<SpeechWordTime> words;
    std::optional<SpeechWordTime> current;
    const auto flush = [&] {
        if (current) words.push_back(std::move(*current));
        // A moved-from optional still holds a value; without the reset the next character would be
        // added to the old word.
        current.reset();
    };
    for (const auto& ch : characters) {
        if (isWhiteSpaceOnly(ch.text)) {
            flush();
        } else if (SpeechWordTime::isCJK(ch.text)) {
            // The pending word goes out first to keep the order; the CJK character is then a word
            // of its own.
            flush();
            words.push_back(ch);
        } else if (current) {
            current->text += ch.text;
            current->end = ch.end;
        } else if (!words.empty() && isPunctuationOnly(ch.text)) {
            words.back().text += ch.text;
            words.back().end = ch.end;
        } else {
            // Punctuation before the first word also lands here, so "¿" and "Q" become "¿Q".
            current = ch;
        }
    }
    // The last word usually has no white space after it to close it.
    flush();
    return words;
}

// A key whose value does not read as a number is passed over, and the search goes on with the next
// key.
template <std::size_t N>
std::optional<double> firstNumber(const JSONValue& object, const char* const (&keys)[N]) {
    for (const char* key : keys)
        if (const JSONValue* v = object[key])
            if (const auto d = v->doubleValue()) return d;
    return std::nullopt;
}

// Accepts either an array of text, start and end, where further elements are ignored, or an object
// using one of the key names below.
std::optional<SpeechWordTime> timedEntry(const JSONValue& element) {
    if (const auto* parts = element.arrayValue()) {
        if (parts->size() < 3) return std::nullopt;
        const std::string* text = (*parts)[0].stringValue();
        const auto start = (*parts)[1].doubleValue();
        const auto end = (*parts)[2].doubleValue();
        if (!text || !start || !end) return std::nullopt;
        return SpeechWordTime{*text, *start, *end};
    }
    if (!element.isObject()) return std::nullopt;
    static constexpr const char* textKeys[] = {"word", "text", "token", "char", "character"};
    static constexpr const char* startKeys[] = {"start", "start_time", "start_s", "startTime", "begin"};
    static constexpr const char* endKeys[] = {"end", "end_time", "end_s", "endTime", "stop"};
    const std::string* text = nullptr;
    for (const char* key : textKeys)
        if ((text = element.stringMember(key))) break;
    const auto start = firstNumber(element, startKeys);
    const auto end = firstNumber(element, endKeys);
    if (!text || !start || !end) return std::nullopt;
    return SpeechWordTime{*text, *start, *end};
}

std::vector<SpeechWordTime> validOrEmpty(std::vector<SpeechWordTime> words) {
    return SpeechWordTime::isValid(words) ? words : std::vector<SpeechWordTime>{};
}

}  // namespace

bool SpeechWordTime::isCJK(std::string_view text) {
    if (text.empty()) return false;
    const char32_t c = platform::text::utf8::decode(text, 0).scalar;
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// An empty list is valid. Only starts are compared between neighbours, so a word may begin before
// the previous one ends.
bool SpeechWordTime::isValid(const std::vector<SpeechWordTime>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& w = words[i];
        if (!std::isfinite(w.start) || !std::isfinite(w.end) || w.start < 0 || w.start > w.end) return false;
        if (i > 0 && w.start < words[i - 1].start) return false;
    }
    return true;
}

std::vector<SpeechWordTime> SpeechWordTime::fromCharacterAlignment(const JSONValue& timing) {
    if (const auto found = alignments(timing)) {
        std::vector<SpeechWordTime> characters;
        for (const auto& a : *found)
            if (!readCharacters(a, characters)) return {};
        // Checks the joined list of all alignments, so a second one whose starts fall back to 0
        // after later times is refused. Grouping relies on this order.
        if (!isValid(characters)) return {};
        return validOrEmpty(groupIntoWords(characters));
    }
    const auto* array = timing.arrayValue();
    if (!array) return {};
    std::vector<SpeechWordTime> entries;
    for (const auto& element : *array) {
        auto entry = timedEntry(element);
        if (!entry) return {};
        entries.push_back(std::move(*entry));
    }
    if (entries.empty()) return {};
    bool allSingle = true;
    bool anySpace = false;
    for (const auto& e : entries) {
        allSingle = allSingle && characterCount(e.text) == 1;
        anySpace = anySpace || isWhiteSpaceOnly(e.text);
    }
    // One-character entries with a space among them are spelled-out text and need grouping.
    // Without a space they stay separate words, as in a list of single CJK characters.
    if (allSingle && anySpace) return validOrEmpty(groupIntoWords(entries));
    std::erase_if(entries, [](const SpeechWordTime& e) { return isWhiteSpaceOnly(e.text); });
    return validOrEmpty(std::move(entries));
}

std::vector<TimedWord> SpeechWordTime::align(const std::vector<SpeechWordTime>& words, std::string_view text,
                                             double duration) {
    const std::size_t expected = letterCount(text);
    std::size_t heard = 0;
    for (const auto& w : words) heard += letterCount(w.text);
    if (words.empty()) return {};
    // Written as a negation so that a NaN duration is refused too.
    if (!(duration > 0) || expected == 0) return {};
    const double e = static_cast<double>(expected);
    const double h = static_cast<double>(heard);
    // For a line of 10 letters, 8 heard letters pass, while 6 or 14 mean that the timing belongs
    // to other text.
    if (h < 0.7 * e || h > 1.3 * e) return {};
    std::vector<TimedWord> out;
    for (const auto& w : words) {
        // The words need not have passed isValid, so a NaN or negative start is put at 0.
        const double start = (std::isnan(w.start) || w.start < 0) ? 0.0 : w.start;
        if (!(start < duration)) continue;
        // A word at 1.0 to 1.0 s ends at 1.02. The cap comes last: with a duration of 2.0, a start
        // of 1.99 gives an end of 2.0.
        const double end = std::min(std::max(w.end, start + 0.02), duration);
        const std::string_view trimmed = platform::text::trimWhiteSpace(w.text);
        if (trimmed.empty()) continue;
        std::string wordText(trimmed);
        // Testing `out` rather than the index keeps the first word kept free of a leading space,
        // even when earlier ones were dropped.
        if (!out.empty() && !isCJK(trimmed)) wordText.insert(wordText.begin(), ' ');
        out.push_back(TimedWord{std::move(wordText), start, end, std::nullopt});
    }
    return out;
}

}  // namespace tavlen
