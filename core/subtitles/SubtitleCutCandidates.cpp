/*
 * Rates the places where a run of recognised words may be cut into cues or lines. breakCandidates
 * gives the allowed cut indexes, and for mostly full-width text removes those that fall inside a
 * word. breakCost then scores one cut from the pause, the punctuation and the words on both sides,
 * and hands full-width text on to fullWidthBreakCost. Costs are plain sums in which a lower, even
 * negative, value marks a better place. Index i means the cut before word i, so both cost
 * functions need a word on each side of it.
 */
#include "core/subtitles/SubtitleCutCandidates.h"

#include <algorithm>

#include "core/subtitles/SubtitleCJKWords.h"
#include "core/subtitles/SubtitleCharacters.h"
#include "platform/text/Spaces.h"
#include "core/subtitles/SubtitleLineMeasure.h"
#include "core/subtitles/SubtitlePunctuation.h"
#include "core/subtitles/SubtitleRowBreaks.h"

namespace tavlen {

namespace chars = SubtitleCharacters;

namespace {

bool isWhitespaceCharacter(const std::u16string& c) { return !c.empty() && platform::text::isWhiteSpace(chars::firstScalar(c)); }

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Lower-cased, then trimmed of whitespace, line breaks and punctuation at both ends.
std::string normalised(std::string_view text) {
    const auto c = chars::characters(chars::lowercased(chars::toUtf16(text)));
    auto trimmed = [](const std::u16string& ch) {
        const char32_t s = chars::firstScalar(ch);
        return platform::text::isWhiteSpace(s) || chars::isPunctuation(s);
    };
    // Only the ends are trimmed, so "You're," becomes "you're" and still matches its list entry.
    // Text made of punctuation alone ends up empty.
    std::size_t lo = 0, hi = c.size();
    while (lo < hi && trimmed(c[lo])) ++lo;
    while (hi > lo && trimmed(c[hi - 1])) --hi;
    std::u16string out;
    for (std::size_t i = lo; i < hi; ++i) out += c[i];
    return chars::toUtf8(out);
}

// Unlike normalised, this keeps punctuation at the ends, so breakCost can test for a leading "i'".
std::string trimmedLower(std::string_view text) {
    const auto c = chars::characters(chars::lowercased(chars::toUtf16(text)));
    std::size_t lo = 0, hi = c.size();
    while (lo < hi && isWhitespaceCharacter(c[lo])) ++lo;
    while (hi > lo && isWhitespaceCharacter(c[hi - 1])) --hi;
    std::u16string out;
    for (std::size_t i = lo; i < hi; ++i) out += c[i];
    return chars::toUtf8(out);
}

std::string firstCharacter(std::string_view text) {
    const auto c = chars::characters(chars::toUtf16(text));
    return c.empty() ? std::string() : chars::toUtf8(c.front());
}

std::string lastCharacter(std::string_view text) {
    const auto c = chars::characters(chars::toUtf16(text));
    return c.empty() ? std::string() : chars::toUtf8(c.back());
}

std::size_t characterCount(std::string_view text) { return chars::characters(chars::toUtf16(text)).size(); }

}  // namespace

// Looks past trailing spaces, so a word stored as "well, " still shows its comma.
std::optional<std::string> lastVisibleCharacter(std::string_view text) {
    const auto c = chars::characters(chars::toUtf16(text));
    for (auto it = c.rbegin(); it != c.rend(); ++it)
        if (!isWhitespaceCharacter(*it)) return chars::toUtf8(*it);
    return std::nullopt;
}

// Digits and marks before the first letter are passed over, so "3D" counts as capitalised.
bool startsWithCapital(std::string_view text) {
    for (const auto& c : chars::characters(chars::toUtf16(text))) {
        const char32_t s = chars::firstScalar(c);
        if (chars::isLetter(s)) return chars::isUppercase(s);
    }
    return false;
}

namespace SubtitleSegmenter {

// Words that like to open a new cue: breakCost lowers the cost of a cut before them. Entries must
// be lower case without outer punctuation, since they are compared with normalised text.
const std::vector<std::string>& englishLinkWords() {
    static const auto v = chars::words(
        "and but or so because that which who whom whose when where while if unless until since although though as "
        "than whether in on at for with from into onto about after before between through during without like");
    return v;
}

// Words that should not be left hanging at the end of a cue: a cut after them costs 1 more. Some,
// such as "and", are in both lists, which favours a cut before them and discourages one after.
const std::vector<std::string>& englishFunctionWords() {
    static const auto v = chars::words(
        "all each every some any no such because when where while if unless until since although though whether "
        "than a an the to of in on at for with from into onto about by as and or but so that which who my your his "
        "her its our their this these those is are was were be been am will would can could should have has had do "
        "does did not very i you he she we they i'm you're we're they're it's there's");
    return v;
}

const std::vector<std::string>& sentenceEndMarks() {
    static const std::vector<std::string> v{".", "!", "?", "…", "。", "！", "？"};
    return v;
}

// Each entry is a single character, because breakCost compares it with the last visible character
// of a word.
const std::vector<std::string>& clauseEndMarks() {
    static const std::vector<std::string> v{",", ";", ":", "，", "；", "："};
    return v;
}

// The range must end within the word list; only an empty range is caught here.
std::string text(WordRange range, const Words& words) {
    if (range.empty()) return {};
    std::string joined;
    for (std::size_t i = range.lo; i < range.hi; ++i) joined += words[i].text;
    return SubtitlePunctuation::strip(joined);
}

// Pauses between the words count as well: words at 1.0 to 1.4 and 2.0 to 2.5 last 1.5 seconds.
double duration(WordRange range, const Words& words) {
    if (range.empty()) return 0;
    return words[range.hi - 1].end - words[range.lo].start;
}

CutSet breakCandidates(const Words& words) {
    CutSet set;
    // Starts at 1 because a cut before the first word would leave an empty part. Fewer than two
    // words give no candidates.
    for (std::size_t i = 1; i < words.size(); ++i) set.insert(i);
    std::string joined;
    for (const auto& w : words) joined += w.text;
    if (!SubtitleLineMeasure::isMostlyFullWidth(joined)) return set;
    const auto inside = SubtitleCJKWords::interior(joined);
    std::int64_t offset = 0;
    // offset is where word i starts in the joined text, in UTF-16 units, so it must grow only
    // after the test. With three words of one unit each and an interior holding just offset 1, cut
    // 1 is removed and cut 2 stays.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (inside.count(offset)) set.erase(i);
        offset += static_cast<std::int64_t>(chars::toUtf16(words[i].text).size());
    }
    return set;
}

double fullWidthBreakCost(std::size_t i, const Words& words, const CutSet& candidates) {
    const std::string prev = SubtitlePunctuation::strip(words[i - 1].text);
    const std::string next = SubtitlePunctuation::strip(words[i].text);
    // An attached particle belongs to the word before it, so a cut that would put it first costs a
    // full point.
    double cost = contains(SubtitleRowBreaks::attachedParticles(), firstCharacter(next)) ? 1.0 : 0.0;
    const std::string last = lastCharacter(prev);
    if (last == "的") cost += 0.4;
    if (contains(SubtitleRowBreaks::sentenceFinalParticles(), last)) cost -= 0.35;
    const bool cutAllowed = candidates.count(i) > 0;
    // Looks for a listed word ending right at the cut, which should stay with what follows. Its
    // character count n serves as the number of recognised words to look back over.
    for (const auto& listed : SubtitleRowBreaks::forwardBindingWords()) {
        const std::size_t n = characterCount(listed);
        // Tested first because the indexes are unsigned and i - n would wrap around.
        if (n > i || !cutAllowed) continue;
        // The listed word must itself begin at an allowed cut or at the start; otherwise its
        // characters are the tail of a longer word.
        if (i - n != 0 && !candidates.count(i - n)) continue;
        if (text({i - n, i}, words) == listed) {
            // Charged once, however many entries match.
            cost += 1;
            break;
        }
    }
    // The mirror case: a listed opener beginning at the cut makes it cheaper by 0.3. It too must
    // end at an allowed cut or at the end of the words, and the first match settles the result.
    for (const auto& listed : SubtitleRowBreaks::clauseOpeners()) {
        const std::size_t n = characterCount(listed);
        if (i + n > words.size() || !cutAllowed) continue;
        if (i + n != words.size() && !candidates.count(i + n)) continue;
        if (text({i, i + n}, words) == listed) return cost - 0.3;
    }
    return cost;
}

double breakCost(std::size_t i, const Words& words, const CutSet& candidates, bool fullWidth) {
    const PlacedWord& prev = words[i - 1];
    const PlacedWord& next = words[i];
    const double gap = next.start - prev.end;
    double cost = 0;
    // A pause of 0.25 seconds or more earns the larger bonus. A long last word counts only for
    // full-width text and only without such a pause, so the two never add up.
    if (gap >= 0.25)
        cost = -0.35;
    else if (fullWidth && prev.end - prev.start >= 0.45)
        cost = -0.25;
    // Uses the raw text, as stripping could remove the mark. A 0.3 second pause after "Paris,"
    // followed by "and" gives -0.35 - 0.35 - 0.3 = -1.0.
    if (const auto last = lastVisibleCharacter(prev.text); last && contains(clauseEndMarks(), *last)) cost -= 0.35;
    // Leaves before the English word lists and the capital letter test, which are not applied to
    // full-width text.
    if (fullWidth) return cost + fullWidthBreakCost(i, words, candidates);
    const std::string prevWord = normalised(prev.text);
    const std::string nextWord = normalised(next.text);
    if (contains(englishLinkWords(), nextWord)) cost -= 0.3;
    if (contains(englishFunctionWords(), prevWord)) cost += 1;
    if (startsWithCapital(prev.text) && startsWithCapital(next.text) && nextWord != "i" &&
        trimmedLower(next.text).rfind("i'", 0) != 0)
        cost += 0.5;
    return cost;
}

}  // namespace SubtitleSegmenter
}  // namespace tavlen
