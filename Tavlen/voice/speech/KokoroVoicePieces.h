#pragma once
// A spoken line is read in pieces small enough for one run of the voice engine. A line starts
// as one piece; a piece the engine refuses as too long is cut in two near its middle at the
// strongest punctuation there is (sentence, then clause, then word marks), and the cut decides
// the silence after the left half. Every offset is a UTF-16 offset into the whole line.
// Qt-free: the standard library and platform/text only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::KokoroVoicePieces {

// Half-open range of UTF-16 offsets.
struct Range {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    bool isEmpty() const noexcept { return upperBound <= lowerBound; }
    std::int64_t count() const noexcept { return isEmpty() ? 0 : upperBound - lowerBound; }
    bool operator==(const Range&) const = default;
};

struct Piece {
    Range range;
    double pauseAfter = 0;  // seconds of silence after the piece when the line is joined

    bool operator==(const Piece&) const = default;
};

// Each mark is one whole grapheme cluster.
inline constexpr std::array<std::u16string_view, 7> sentenceMarks{
    u"\u3002", u"\uFF01", u"\uFF1F", u".", u"!", u"?", u"\u2026"};
inline constexpr std::array<std::u16string_view, 7> clauseMarks{
    u"\uFF0C", u"\u3001", u",", u"\uFF1B", u";", u"\uFF1A", u":"};

inline constexpr double sentencePause = 0.35;
inline constexpr double clausePause = 0.2;
inline constexpr double wordPause = 0.05;

// Tab, line feed, space and ideographic space; nothing else (not a carriage return, not a
// no-break space).
bool isBlank(char16_t unit) noexcept;

// `range` (clamped to the units) without its leading and trailing blanks; an empty range at
// the clamped lower bound when all of it is blank.
Range trimmed(std::u16string_view units, Range range);
// Whether any scalar is a letter, mark or number of any script. Lone surrogates are none.
bool hasLetterOrDigit(std::u16string_view text);
// The letter, mark and number scalars of the text, in order.
std::u32string lettersAndDigits(std::u16string_view text);

// The end offsets of the line's grapheme clusters that equal one of `marks`, start at or after
// range's lower bound and end before its upper bound, in increasing order. A mark that ends the
// range gives nothing; a mark with a combining mark after it is no mark.
std::vector<std::int64_t> markPositions(std::span<const std::u16string_view> marks,
                                        std::u16string_view line, Range range);
// Offsets strictly inside the range where a blank run starts, or that lie between two CJK
// ideographs, in increasing order.
std::vector<std::int64_t> wordBoundaries(std::u16string_view line, Range range);

// Tries `positions` nearest to `middle` first (ties: the smaller first) and cuts the range at
// the first one that leaves letters or digits on both sides, each side trimmed of blanks. The
// left piece gets `firstPause`, the right one `lastPause`.
std::optional<std::array<Piece, 2>> splitAtNearest(std::span<const std::int64_t> positions,
                                                   std::u16string_view line, Range range,
                                                   std::int64_t middle, double firstPause,
                                                   double lastPause);

// The whole line, trimmed, as one piece with no pause; nothing when it holds no letter or
// digit.
std::vector<Piece> pieces(std::u16string_view line);
// Two pieces whose join speaks `piece`, the right one keeping its pause; nothing when no
// acceptable cut exists. A range reaching past the line is cut within the line.
std::optional<std::array<Piece, 2>> split(const Piece& piece, std::u16string_view line);

}  // namespace tavlen::KokoroVoicePieces
