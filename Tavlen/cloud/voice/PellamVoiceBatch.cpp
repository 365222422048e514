/*
 * Cuts script lines into pieces that fit a character limit, packs the pieces into batches and
 * converts a batch to and from JSON. make() runs pieces() on each line and joins the results while
 * the joined text fits; pieces() measures and cuts through Characters, which works out cluster
 * boundaries and sizes once per line. Sizes are scalar counts throughout, and make() also counts
 * the line feed that spokenText() puts between parts. Limit refusals are thrown as Problem,
 * malformed JSON as PellamStoredFormError.
 */
#include "Tavlen/cloud/voice/PellamVoiceBatch.h"

#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <string_view>

namespace tavlen {

using mcpkit::JSONValue;

namespace voice_batching {

namespace utf8 = platform::text::utf8;

constexpr const char* kNoLimit = "Pellam did not give a character limit for this voice's language.";
constexpr const char* kCharacterTooLarge = "A character in the voiceover exceeds Pellam's character limit.";

std::int64_t scalarCount(std::string_view text) {
    std::int64_t count = 0;
    utf8::forEach(text, [&](char32_t, std::size_t, std::size_t, bool) { ++count; });
    return count;
}

// The characters (grapheme clusters) of one line, with what the cutting rule asks of each.
class Characters {
public:
    // Keeps only a view, so the text must outlive this object; pieces() holds it in a local for
    // that reason. Sizes and blankness are computed here once because the cutting loop asks for
    // them repeatedly.
    explicit Characters(std::string_view text) : text_(text), bounds_(platform::text::graphemeBoundaries(text)) {
        sizes_.reserve(count());
        blank_.reserve(count());
        for (std::size_t k = 0; k < count(); ++k) {
            std::int64_t size = 0;
            bool blank = true;
            utf8::forEach(text.substr(bounds_[k], bounds_[k + 1] - bounds_[k]),
                          [&](char32_t c, std::size_t, std::size_t, bool) {
                              ++size;
                              blank = blank && platform::text::isWhiteSpace(c);
                          });
            sizes_.push_back(size);
            blank_.push_back(blank);
        }
    }
    // The boundaries include the end of the text, so n characters have n + 1 offsets.
    std::size_t count() const { return bounds_.size() - 1; }
    std::int64_t size(std::size_t k) const { return sizes_[k]; }
    // Only white space: what trimming removes.
    bool blank(std::size_t k) const { return blank_[k]; }
    // A cut may follow a character whose first scalar is white space or punctuation.
    bool allowsSoftCut(std::size_t k) const {
        // Only the first scalar decides here, while blank() needs every scalar to be white space:
        // a space with a combining mark allows a cut after it but is not trimmed.
        const char32_t first = utf8::decode(text_, bounds_[k]).scalar;
        return platform::text::isWhiteSpace(first) || platform::text::isPunctuation(first);
    }
    // Half-open range of character indices; `to` may equal count(), which selects up to the end of
    // the text.
    std::string text(std::size_t from, std::size_t to) const {
        return std::string(text_.substr(bounds_[from], bounds_[to] - bounds_[from]));
    }

private:
    std::string_view text_;
    std::vector<std::size_t> bounds_;
    std::vector<std::int64_t> sizes_;
    std::vector<bool> blank_;
};

// Never returns, which lets fromStored() dereference a value right after checking it.
[[noreturn]] void refuse(const std::string& path, const char* problem) {
    throw PellamStoredFormError(path + ": " + problem);
}

}  // namespace voice_batching

std::string PellamVoiceBatch::spokenText() const {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += '\n';
        text += parts[i].text;
    }
    return text;
}

std::vector<std::string> PellamVoiceBatch::pieces(const std::string& line, std::int64_t limit) {
    if (limit < 1) throw Problem(voice_batching::kNoLimit);
    // Lines arrive as JSON strings, so they are UTF-8; anything else is read lossily, one
    // replacement character per bad run, so sizes and cuts stay well defined.
    const std::string text = platform::text::utf8::toValid(line);
    // Trimming works on whole characters too: a space that carries a combining mark is kept
    // with its mark, so no piece ever starts or ends inside a character.
    const voice_batching::Characters characters(text);
    std::size_t start = 0, end = characters.count();
    while (start < end && characters.blank(start)) ++start;
    while (end > start && characters.blank(end - 1)) --end;
    std::vector<std::string> result;
    if (start >= end) return result;
    // Scalars in [start, end), kept in step with every move of `start`, so the loop ends as soon
    // as the remainder fits in one piece.
    std::int64_t restSize = 0;
    for (std::size_t k = start; k < end; ++k) restSize += characters.size(k);
    while (restSize > limit) {
        // With limit 10, "Hello big world" (15 scalars) has its last soft cut after "big ", at 10,
        // giving "Hello big" and "world". In "Hi abcdefghijkl" the only soft cut is at 3, below 10
        // / 2, so the hard cut at 10 gives "Hi abcdefg" and "hijkl".
        std::int64_t total = 0, hardTotal = 0, softTotal = -1;
        std::size_t hard = start, soft = start;
        for (std::size_t k = start; k < end; ++k) {
            if (characters.size(k) > limit - total) break;
            total += characters.size(k);
            hard = k + 1;
            hardTotal = total;
            if (characters.allowsSoftCut(k)) {
                soft = k + 1;
                softTotal = total;
            }
        }
        // Not even the first character fits, for example an emoji of five joined scalars under a
        // limit of 4; cutting inside it is not allowed, and without this the loop would not
        // advance.
        if (hard == start) throw Problem(voice_batching::kCharacterTooLarge);
        // A soft cut in the first half of the limit is passed over, so an early comma or space
        // does not produce a tiny piece.
        const bool useSoft = softTotal >= 0 && softTotal >= limit / 2;
        const std::size_t cut = useSoft ? soft : hard;
        restSize -= useSoft ? softTotal : hardTotal;
        std::size_t pieceEnd = cut;
        while (pieceEnd > start && characters.blank(pieceEnd - 1)) --pieceEnd;
        if (pieceEnd > start) result.push_back(characters.text(start, pieceEnd));
        start = cut;
        while (start < end && characters.blank(start)) restSize -= characters.size(start++);
        if (start >= end) return result;
    }
    result.push_back(characters.text(start, end));
    return result;
}

std::vector<PellamVoiceBatch> PellamVoiceBatch::make(const std::vector<std::string>& lines, std::int64_t limit,
                                                     bool packed) {
    if (limit < 1) throw Problem(voice_batching::kNoLimit);
    std::vector<PellamVoiceBatch> batches;
    PellamVoiceBatch current;
    std::int64_t used = 0;
    // Resets `current` explicitly because a moved-from batch has no guaranteed content.
    auto close = [&] {
        batches.push_back(std::move(current));
        current = PellamVoiceBatch();
        used = 0;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::string& piece : pieces(lines[i], limit)) {
            // With limit 20, packed texts of 12, 5 and 3 scalars give two batches: 12 + 1 + 5 = 18
            // fits, but 18 + 1 + 3 = 22 does not. A piece never exceeds the limit by itself, so it
            // fits in a newly opened batch.
            const std::int64_t size = voice_batching::scalarCount(piece);
            // used + 1 + size > limit, written so that a limit near 2^63 cannot overflow.
            if (!current.parts.empty() && size > limit - used - 1) close();
            if (!current.parts.empty()) used += 1;  // the line feed that joins the texts
            // The index is that of the original line, so a blank line yields no part but still
            // uses up its number.
            current.parts.push_back({static_cast<std::int64_t>(i), std::move(piece)});
            used += size;
            if (!packed) close();
        }
    }
    if (!current.parts.empty()) close();
    return batches;
}

JSONValue PellamVoiceBatch::storedValue() const {
    JSONValue::Array stored;
    stored.reserve(parts.size());
    for (const Part& part : parts) stored.push_back(JSONValue::object({{"line", part.line}, {"text", part.text}}));
    return JSONValue::object({{"parts", JSONValue(std::move(stored))}});
}

// Checks structure only: an empty parts array or a line index outside the script passes here and
// is turned down by PellamVoiceCheckpoint::isValid().
PellamVoiceBatch PellamVoiceBatch::fromStored(const JSONValue& value) {
    if (!value.isObject()) voice_batching::refuse("speech", "not an object");
    const JSONValue* parts = value["parts"];
    if (!parts) voice_batching::refuse("speech.parts", "missing");
    if (!parts->isArray()) voice_batching::refuse("speech.parts", "not an array");
    PellamVoiceBatch batch;
    const JSONValue::Array& elements = *parts->arrayValue();
    batch.parts.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::string path = "speech.parts[" + std::to_string(i) + "]";
        const JSONValue& element = elements[i];
        if (!element.isObject()) voice_batching::refuse(path, "not an object");
        const JSONValue* line = element["line"];
        if (!line) voice_batching::refuse(path + ".line", "missing");
        const std::optional<std::int64_t> index = line->intValue();
        if (!index) voice_batching::refuse(path + ".line", "not a whole number");
        const JSONValue* text = element["text"];
        if (!text) voice_batching::refuse(path + ".text", "missing");
        if (!text->isString()) voice_batching::refuse(path + ".text", "not a string");
        batch.parts.push_back({*index, *text->stringValue()});
    }
    return batch;
}

}  // namespace tavlen
