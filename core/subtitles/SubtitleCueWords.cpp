/*
 * Keeps the timings of single words attached to a cue's text while that text is matched, edited,
 * cut or joined. A word is a location and length in UTF-16 units, plus start and end seconds
 * counted from the cue's own start. align builds such a list from recognised words, and
 * activeRange and changeTimes read it. realigned, split and merged return new lists, while
 * keepInPlace changes the cue it is given. Comparison runs over characters, and offsetsOf turns
 * character indexes back into units. activeRange relies on words being ordered by start, an order
 * merged restores by sorting.
 */
#include "core/subtitles/SubtitleCueWords.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/subtitles/SubtitleCharacters.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "platform/text/Transliterate.h"

namespace tavlen::SubtitleCueWords {

namespace chars = SubtitleCharacters;

namespace {

using Chars = std::vector<std::u16string>;

bool isLetterOrNumber(const std::u16string& c) { return !c.empty() && chars::isLetterOrNumber(chars::firstScalar(c)); }

// The form in which two characters are compared. An empty folding result leaves the lower-cased
// character in place, because empty keys would equal each other and pair unrelated characters.
std::u16string key(const std::u16string& c, bool fold) {
    std::u16string lower = chars::lowercased(c);
    if (fold) {
        const std::string simplified = platform::text::traditionalToSimplified(chars::toUtf8(lower));
        if (!simplified.empty()) lower = chars::toUtf16(simplified);
    }
    return chars::composed(lower);
}

// Pairs letters and numbers of a with those of b along their longest common subsequence.
std::vector<std::pair<std::size_t, std::size_t>> characterMap(const Chars& a, const Chars& b, bool fold) {
    // ka and kb hold the indexes of letters and numbers only, so spaces and punctuation neither
    // pair nor get in the way. The pairs returned are translated back to indexes into a and b.
    std::vector<std::size_t> ka, kb;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (isLetterOrNumber(a[i])) ka.push_back(i);
    for (std::size_t j = 0; j < b.size(); ++j)
        if (isLetterOrNumber(b[j])) kb.push_back(j);
    std::vector<std::pair<std::size_t, std::size_t>> map;
    if (ka.empty() || kb.empty()) return map;
    std::vector<std::u16string> keyA, keyB;
    for (auto i : ka) keyA.push_back(key(a[i], fold));
    for (auto j : kb) keyB.push_back(key(b[j], fold));
    const std::size_t n = ka.size(), m = kb.size();
    // Cell (i, j) is the length of the longest common subsequence of keyA from i on and keyB from
    // j on. The extra row and column stay 0 as the base case, which is why filling runs backwards.
    // Time and memory grow with n times m.
    std::vector<std::int32_t> t((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::int32_t& { return t[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = keyA[i] == keyB[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    // Reads one best pairing off the table from the front. On a mismatch it steps to the side that
    // keeps the longer remainder, and a tie advances i, so the result is the same on each run.
    // Both indexes of the pairs ascend.
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (keyA[i] == keyB[j]) {
            map.emplace_back(ka[i], kb[j]);
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            ++j;
        } else {
            ++i;
        }
    }
    return map;
}

// The sum of two stored positions, held at the bounds of the type: a damaged word range such as
// a location near the largest integer must not wrap around into the text.
std::int64_t boundedSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // The sum can only overflow when both numbers have the same sign, so the sign of b alone tells
    // which bound was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Gives one entry more than there are characters, the last being the whole length, so the end of
// character i can be read at i + 1. Characters of 1, 2 and 1 units give 0, 1, 3, 4.
std::vector<std::int64_t> offsetsOf(const Chars& c) {
    std::vector<std::int64_t> offsets{0};
    for (const auto& ch : c) offsets.push_back(offsets.back() + static_cast<std::int64_t>(ch.size()));
    return offsets;
}

}  // namespace

// Order counts, since pairs may not cross: "ab" against "ba" gives 1, not 2. A text without
// letters or numbers gives 0.
std::int64_t matchingCharacterCount(const std::string& a, const std::string& b, bool fold) {
    return static_cast<std::int64_t>(
        characterMap(chars::characters(chars::toUtf16(a)), chars::characters(chars::toUtf16(b)), fold).size());
}

// Walks the text once, with cursor just past the previous word, so words must appear in the text
// in their given order. One letter that differs other than in case fails the whole alignment, but
// text left over after the last word is accepted.
std::optional<WordList> align(const std::vector<RecognizedWord>& words, const std::string& text, double cueStart) {
    const Chars c = chars::characters(chars::toUtf16(text));
    const auto offsets = offsetsOf(c);
    std::size_t cursor = 0;
    WordList result;
    for (const auto& word : words) {
        Chars keyChars;
        for (auto& ch : chars::characters(chars::toUtf16(word.text)))
            if (isLetterOrNumber(ch)) keyChars.push_back(ch);
        // A word of punctuation alone gets no timing and does not fail the alignment.
        if (keyChars.empty()) continue;
        if (cursor >= c.size()) return std::nullopt;
        std::size_t first = 0, last = 0, i = cursor;
        for (std::size_t k = 0; k < keyChars.size(); ++k) {
            while (i < c.size() && !isLetterOrNumber(c[i])) ++i;
            if (i >= c.size()) return std::nullopt;
            if (c[i] != keyChars[k] && chars::lowercased(c[i]) != chars::lowercased(keyChars[k])) return std::nullopt;
            if (k == 0) first = i;
            last = i;
            ++i;
        }
        // The range runs from the first matched letter to the last, so marks inside a word are
        // covered and those around it are not. In "Hi, you" the words get location 0 with length 2
        // and location 4 with length 3.
        result.push_back({offsets[first], offsets[last + 1] - offsets[first], word.start - cueStart,
                          word.end - cueStart});
        cursor = last + 1;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

std::optional<SubtitleTextRange> activeRange(const SubtitleCue& cue, double t) {
    if (!cue.words || cue.words->empty()) return std::nullopt;
    // Locations count units of cue.text as stored, so a text that plainText would change, and
    // whose positions would then shift, gives no range.
    if (SubtitleSerializer::plainText(cue.text) != cue.text) return std::nullopt;
    const auto& words = *cue.words;
    const double r = t - cue.start;
    // Searches from the back for the last word that has started. The negated comparison also
    // passes over words when a time is not a number, which ends in no result.
    std::size_t k = words.size();
    while (k > 0 && !(words[k - 1].start <= r)) --k;
    if (k == 0) return std::nullopt;
    const auto& w = words[k - 1];
    // Only the last word stops at its own end; an earlier one stays active through the pause until
    // the next starts. With words at 0.0 to 0.4 and 0.6 to 1.0, time 0.5 still gives the first and
    // 1.0 gives none.
    if (k == words.size() && r >= w.end) return std::nullopt;
    const SubtitleTextRange range{w.location, w.length};
    if (!range.isValid(static_cast<std::int64_t>(chars::toUtf16(cue.text).size()))) return std::nullopt;
    return range;
}

std::vector<double> changeTimes(const SubtitleCue& cue) {
    std::vector<double> out;
    if (!cue.words || cue.words->empty()) return out;
    std::vector<double> all;
    for (const auto& w : *cue.words) all.push_back(cue.start + w.start);
    // Of the word ends only the last is added, matching activeRange, where the others change
    // nothing. Times come out in word order, and equal ones are not merged.
    all.push_back(cue.start + cue.words->back().end);
    for (double t : all)
        if (t > cue.start && t < cue.end) out.push_back(t);
    return out;
}

// Expects cue.start to hold the new value already. If the start moves from 10 to 12, a word at 3
// becomes 1 and is still spoken at 13; a word before the new start gets a negative time.
void keepInPlace(SubtitleCue& cue, double oldStart) {
    const double d = cue.start - oldStart;
    if (d == 0 || !cue.words) return;
    for (auto& w : *cue.words) {
        w.start -= d;
        w.end -= d;
    }
}

std::optional<WordList> realigned(const std::optional<WordList>& words, const std::string& oldText,
                                  const std::string& newText, bool fold) {
    if (!words || words->empty()) return std::nullopt;
    if (oldText == newText) return words;
    const Chars a = chars::characters(chars::toUtf16(oldText));
    const Chars b = chars::characters(chars::toUtf16(newText));
    const auto oldOffsets = offsetsOf(a);
    const auto newOffsets = offsetsOf(b);
    std::vector<std::optional<std::size_t>> partner(a.size());
    // Marks the characters of the new text that belong to a word, so that no word grows over
    // letters paired with another.
    std::vector<bool> claimed(b.size(), false);
    for (const auto& [i, j] : characterMap(a, b, fold)) {
        partner[i] = j;
        claimed[j] = true;
    }
    WordList out;
    for (const auto& w : *words) {
        std::optional<std::size_t> lo, hi;
        // Finds the span in the new text from the lowest to the highest partner of the word's
        // characters. Letters inserted between them are therefore covered too.
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (oldOffsets[i] < w.location || oldOffsets[i] >= boundedSum(w.location, w.length) || !partner[i])
                continue;
            lo = lo ? std::min(*lo, *partner[i]) : *partner[i];
            hi = hi ? std::max(*hi, *partner[i] + 1) : *partner[i] + 1;
        }
        // A word with no surviving character is dropped. Otherwise its span grows both ways over
        // adjoining unclaimed letters and numbers: changing "cat" to "cats" pairs three letters,
        // then takes in the "s" for a length of 4.
        if (!lo) continue;
        while (*lo > 0 && isLetterOrNumber(b[*lo - 1]) && !claimed[*lo - 1]) claimed[--*lo] = true;
        while (*hi < b.size() && isLetterOrNumber(b[*hi]) && !claimed[*hi]) claimed[(*hi)++] = true;
        out.push_back({newOffsets[*lo], newOffsets[*hi] - newOffsets[*lo], w.start, w.end});
    }
    if (out.empty()) return std::nullopt;
    return out;
}

SplitWords split(const SubtitleCue& cue, const std::string& firstText, const std::string& secondText, double at) {
    SplitWords result;
    if (!cue.words || cue.words->empty()) return result;
    const auto length = static_cast<std::int64_t>(chars::toUtf16(cue.text).size());
    const auto l1 = static_cast<std::int64_t>(chars::toUtf16(firstText).size());
    const auto l2 = static_cast<std::int64_t>(chars::toUtf16(secondText).size());
    // Where the second text begins in the old one. For "one two" cut into "one" and "two" this is
    // 7 - 3 = 4, so the word at 4 moves to 0.
    const std::int64_t d = length - l2;
    const bool starts = cue.text.compare(0, firstText.size(), firstText) == 0 && cue.text.size() >= firstText.size();
    const bool ends = cue.text.size() >= secondText.size() &&
                      cue.text.compare(cue.text.size() - secondText.size(), secondText.size(), secondText) == 0;
    // Both parts must be the two ends of the old text without overlapping, or neither gets
    // timings.
    if (!starts || !ends || l1 > d) return result;
    WordList first, second;
    const double shift = at - cue.start;
    for (const auto& w : *cue.words) {
        // A word lying across the cut, or in the text left out between the parts, goes to neither
        // side.
        if (boundedSum(w.location, w.length) <= l1) first.push_back(w);
        if (w.location >= d) second.push_back({w.location - d, w.length, w.start - shift, w.end - shift});
    }
    if (!first.empty()) result.first = std::move(first);
    if (!second.empty()) result.second = std::move(second);
    return result;
}

std::optional<WordList> merged(const std::vector<SubtitleCue>& cues, double start) {
    std::int64_t offset = 0;
    WordList out;
    for (const auto& cue : cues) {
        if (cue.text.empty()) continue;
        // One cue with text but no timings voids the whole result, rather than leaving part of the
        // merged cue untimed.
        if (!cue.words || cue.words->empty()) return std::nullopt;
        // Counts the separator only once some text has come before, so skipped empty cues add
        // none. After "Hi" the next cue's words move by 2 + 1 = 3.
        if (offset > 0) offset += 1;
        for (const auto& w : *cue.words)
            out.push_back({boundedSum(w.location, offset), w.length, cue.start + w.start - start,
                           cue.start + w.end - start});
        offset += static_cast<std::int64_t>(chars::toUtf16(cue.text).size());
    }
    if (out.empty()) return std::nullopt;
    // Cues may overlap in time, and activeRange needs words ordered by start. Equal starts keep
    // their text order.
    std::stable_sort(out.begin(), out.end(),
                     [](const SubtitleCueWord& x, const SubtitleCueWord& y) { return x.start < y.start; });
    return out;
}

}  // namespace tavlen::SubtitleCueWords
