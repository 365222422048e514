/*
 * Finds where a spoken line can be cut so that both sides still have something to say. pieces
 * gives the trimmed line as the first piece; split gathers candidate offsets from markPositions or
 * wordBoundaries and hands them to splitAtNearest, which picks the cut and trims the halves. A
 * half can be given to split again, because its offsets still refer to the whole line. The
 * functions keep no state, and the line must be the same one throughout.
 */
#include "Tavlen/voice/speech/KokoroVoicePieces.h"

#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstddef>

namespace tavlen::KokoroVoicePieces {
namespace {

namespace text = platform::text;

// A sentence or clause needs this many letters or digits before it counts as a good place to
// cut: cutting off a two-letter word would leave a piece too short to sound natural.
constexpr std::size_t kPreferredLetterCount = 8;

// The lower bound is settled first and then limits the upper one, so a reversed range becomes
// empty instead of negative: {12, 5} in a line of 10 units gives {10, 10}. The casts to size_t in
// slice and trimmed rely on this.
Range clamped(std::u16string_view units, Range range) {
    const auto n = static_cast<std::int64_t>(units.size());
    const std::int64_t lo = std::clamp<std::int64_t>(range.lowerBound, 0, n);
    const std::int64_t hi = std::clamp<std::int64_t>(range.upperBound, lo, n);
    return {lo, hi};
}

// The result is a view into the line and is valid only as long as the line's text is.
std::u16string_view slice(std::u16string_view line, Range range) {
    const Range r = clamped(line, range);
    return line.substr(static_cast<std::size_t>(r.lowerBound), static_cast<std::size_t>(r.count()));
}

// Works on single UTF-16 units, so ideographs stored as surrogate pairs do not count and no cut is
// offered between them. Kana and Hangul are outside both ranges too.
bool isIdeograph(char16_t unit) noexcept {
    return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF);
}

// Calls visit(scalar) for every scalar of UTF-16 text; a lone surrogate arrives as U+FFFD.
template <typename Visit>
void forEachScalar(std::u16string_view units, Visit&& visit) {
    text::utf8::forEach(text::toUtf8(units),
                        [&](char32_t scalar, std::size_t, std::size_t, bool) { visit(scalar); });
}

}  // namespace

bool isBlank(char16_t unit) noexcept {
    return unit == u'\t' || unit == u'\n' || unit == u' ' || unit == u'\u3000';
}

Range trimmed(std::u16string_view units, Range range) {
    Range r = clamped(units, range);
    while (r.lowerBound < r.upperBound && isBlank(units[static_cast<std::size_t>(r.lowerBound)]))
        ++r.lowerBound;
    while (r.upperBound > r.lowerBound && isBlank(units[static_cast<std::size_t>(r.upperBound - 1)]))
        --r.upperBound;
    return r;
}

bool hasLetterOrDigit(std::u16string_view text) {
    bool found = false;
    forEachScalar(text, [&](char32_t c) { found = found || text::isLetterMarkOrNumber(c); });
    return found;
}

std::u32string lettersAndDigits(std::u16string_view text) {
    std::u32string out;
    forEachScalar(text, [&](char32_t c) {
        if (text::isLetterMarkOrNumber(c)) out.push_back(c);
    });
    return out;
}

std::vector<std::int64_t> markPositions(std::span<const std::u16string_view> marks,
                                        std::u16string_view line, Range range) {
    std::vector<std::int64_t> positions;
    // Clusters are found on the UTF-8 form; every lone surrogate there is one U+FFFD, so each
    // cluster's UTF-16 length in the line is its UTF-16 length in that form.
    const std::string utf8 = text::toUtf8(line);
    const std::vector<std::size_t> bounds = text::graphemeBoundaries(utf8);
    std::int64_t start = 0;
    // The whole line is walked, not just the range, so that a cluster crossing the range's edge is
    // not mistaken for a bare mark. In "Hi. Yes." with range {0, 8} the first full stop gives 3;
    // the last one ends at 8, which is not below the upper bound, and gives nothing.
    for (std::size_t i = 1; i < bounds.size() && start < range.upperBound; ++i) {
        const std::string_view cluster(utf8.data() + bounds[i - 1], bounds[i] - bounds[i - 1]);
        const std::int64_t end = start + text::utf16Length(cluster);
        if (start >= range.lowerBound && end < range.upperBound) {
            const std::u16string_view units = line.substr(static_cast<std::size_t>(start),
                                                          static_cast<std::size_t>(end - start));
            if (std::find(marks.begin(), marks.end(), units) != marks.end()) positions.push_back(end);
        }
        start = end;
    }
    return positions;
}

std::vector<std::int64_t> wordBoundaries(std::u16string_view line, Range range) {
    const Range r = clamped(line, range);
    std::vector<std::int64_t> boundaries;
    if (r.count() < 2) return boundaries;
    for (std::int64_t i = r.lowerBound + 1; i < r.upperBound; ++i) {
        const char16_t before = line[static_cast<std::size_t>(i - 1)];
        const char16_t unit = line[static_cast<std::size_t>(i)];
        // Only the first blank of a run counts, since trimming removes the rest: "ab  cd" gives 2
        // and not 3.
        if ((isBlank(unit) && !isBlank(before)) || (isIdeograph(before) && isIdeograph(unit)))
            boundaries.push_back(i);
    }
    return boundaries;
}

std::optional<std::array<Piece, 2>> splitAtNearest(std::span<const std::int64_t> positions,
                                                   std::u16string_view line, Range range,
                                                   std::int64_t middle, double firstPause,
                                                   double lastPause) {
    std::vector<std::int64_t> order(positions.begin(), positions.end());
    const auto distance = [middle](std::int64_t q) { return q < middle ? middle - q : q - middle; };
    // Equally near positions: the earlier one first.
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        // With the middle at 10, positions 7 and 13 are equally near and 7 is tried first. The tie
        // rule makes the order, and so the cut, the same on every run.
        return distance(a) != distance(b) ? distance(a) < distance(b) : a < b;
    });
    for (const std::int64_t q : order) {
        const Range left = trimmed(line, {range.lowerBound, q});
        const Range right = trimmed(line, {q, range.upperBound});
        if (left.isEmpty() || right.isEmpty()) continue;
        // A half of punctuation alone would give the engine nothing to say. As both halves must
        // hold a letter, mark or number, each is shorter than the range, so repeated splitting
        // comes to an end.
        if (!hasLetterOrDigit(slice(line, left)) || !hasLetterOrDigit(slice(line, right))) continue;
        return std::array<Piece, 2>{Piece{left, firstPause}, Piece{right, lastPause}};
    }
    return std::nullopt;
}

std::vector<Piece> pieces(std::u16string_view line) {
    const Range whole = trimmed(line, {0, static_cast<std::int64_t>(line.size())});
    if (whole.isEmpty() || !hasLetterOrDigit(slice(line, whole))) return {};
    return {Piece{whole, 0}};
}

std::optional<std::array<Piece, 2>> split(const Piece& piece, std::u16string_view line) {
    const Range range = clamped(line, piece.range);
    const std::int64_t middle = (range.lowerBound + range.upperBound) / 2;
    struct MarkClass {
        std::span<const std::u16string_view> marks;
        double pause;
    };
    // Every sentence mark is tried before any clause mark, even one after a very short sentence,
    // so a stronger break wins over a cut nearer the middle.
    for (const MarkClass& cls : {MarkClass{sentenceMarks, sentencePause}, MarkClass{clauseMarks, clausePause}}) {
        const std::vector<std::int64_t> all = markPositions(cls.marks, line, range);
        std::vector<std::int64_t> preferred;
        std::int64_t previous = range.lowerBound;
        for (const std::int64_t q : all) {
            // Letters are counted from the previous mark, whether or not that one was preferred.
            // In "Oh. That is a long story. Bye." the first stop has 2 letters before it and is
            // passed over, while the second has 16 and is preferred.
            if (lettersAndDigits(slice(line, {previous, q})).size() >= kPreferredLetterCount)
                preferred.push_back(q);
            previous = q;
        }
        if (auto cut = splitAtNearest(preferred, line, range, middle, cls.pause, piece.pauseAfter)) return cut;
        if (auto cut = splitAtNearest(all, line, range, middle, cls.pause, piece.pauseAfter)) return cut;
    }
    // The last resort. An unbroken word without marks has no position here either, and the caller
    // gets nothing back.
    return splitAtNearest(wordBoundaries(line, range), line, range, middle, wordPause, piece.pauseAfter);
}

}  // namespace tavlen::KokoroVoicePieces
