/*
 * Text helpers for word readers: composition, cutting into clusters or words, a punctuation test,
 * a stress mark and a spelling table. The table composes its keys when it is built but does not
 * compose what it is asked for, so letters must go through the composition step before a lookup.
 * The cutting functions return views, so the source text must outlive their results.
 */
#include "TavlenKokoro/KokoroWordText.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

namespace tavlen::kokoro {

namespace {

// Every byte of a non-ASCII character in UTF-8 is 0x80 or above. The cast is needed because char
// may be signed.
bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string composed(std::string_view text) {
    // ASCII is its own composition, and most words are.
    if (isAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If ICU reports a failure, the text comes back unchanged instead of raising an error.
    if (U_FAILURE(status) || !nfc) return std::string(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

std::vector<std::string_view> graphemeClusters(std::string_view text) {
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    std::vector<std::string_view> out;
    out.reserve(bounds.size());
    // There is one more boundary than there are clusters; writing the test as k + 1 avoids
    // unsigned underflow when the list is empty.
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        out.push_back(text.substr(bounds[k], bounds[k + 1] - bounds[k]));
    return out;
}

std::vector<std::string_view> spaceSeparatedPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = platform::text::utf8::decode(text, i);
        // Bytes that do not decode are kept inside the current piece. In "a \tb" the stretch
        // between the blank and the tab is empty, so only "a" and "b" come out.
        if (d.valid && platform::text::isHorizontalSpace(d.scalar)) {
            if (i > start) pieces.push_back(text.substr(start, i - start));
            i += d.length;
            start = i;
        } else {
            i += d.length;
        }
    }
    if (text.size() > start) pieces.push_back(text.substr(start));
    return pieces;
}

bool isPunctuationOrSymbol(std::string_view cluster) {
    if (cluster.empty()) return false;
    const auto d = platform::text::utf8::decode(cluster, 0);
    return d.valid && platform::text::isPunctuationOrSymbol(d.scalar);
}

std::string withStressMark(std::string reading) {
    // Length is counted in grapheme clusters, not bytes, so a three-cluster reading stays unmarked
    // however many bytes it takes.
    if (platform::text::graphemeCount(reading) < 4) return reading;
    return "\u02C8" + reading;
}

SpellingTable::SpellingTable(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    for (const auto& [letters, reading] : entries) {
        std::string key = composed(letters);
        // Measured in clusters after composition, so an "e" with a separate combining acute counts
        // as one.
        longest = std::max(longest, platform::text::graphemeCount(key));
        // emplace leaves an existing entry alone, which is what lets the first of two equal keys
        // win.
        readings.emplace(std::move(key), std::string(reading));
    }
}

const std::string* SpellingTable::find(std::string_view composedLetters) const {
    // Returns null when the letters are unknown. A found pointer refers into the table and is
    // valid only as long as the table is.
    const auto found = readings.find(std::string(composedLetters));
    return found == readings.end() ? nullptr : &found->second;
}

}  // namespace tavlen::kokoro
