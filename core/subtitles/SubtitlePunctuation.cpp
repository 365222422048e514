/*
 * Removes pause marks such as commas and full stops from subtitle text but leaves those that are
 * part of a word or number. strip() cuts the text into lines, and stripLine() decides about each
 * mark with keepsMark(), which turns to token() and isAcronym() for a dot that ends an
 * abbreviation. joinCollapsingSpaces() then tidies the spaces that removal leaves. The line steps
 * work on user-perceived characters in UTF-16, and the mark lists are converted once, on first
 * use.
 */
#include "core/subtitles/SubtitlePunctuation.h"

#include <algorithm>

#include "core/subtitles/SubtitleCharacters.h"
#include "platform/text/Spaces.h"

namespace tavlen::SubtitlePunctuation {

namespace chars = SubtitleCharacters;

// The ideographic comma 、 is left out because stripLine() drops it only near the end of a line;
// isStrippable() adds it.
const std::vector<std::string> strippedMarks{",", ".", ";", ":", "，", "。", "；", "：", "．", "｡", "､"};
const std::vector<std::string> closingMarks{"\u201D", "\u2019", "」", "』", "）", ")",
                                            "》",     "〉",     "】", "]",  "\"", "'"};
const std::vector<std::string> openingMarks{"\u201C", "\u2018", "「", "『", "（", "(", "《", "〈", "【", "["};
// Straight quotes are absent since they can also open a quotation: the space in Yes "no" must
// survive.
const std::vector<std::string> noSpaceBefore{"？", "！", "、", "…", "\u201D", "\u2019", "」", "』", "）", "》"};
// Marks that survive between two digits, as in 3.14 or 12:30. An entry must also be strippable to
// have any effect, because stripLine() copies other characters without asking keepsMark().
const std::vector<std::string> digitSeparators{".", ",", ":", "：", "．"};

namespace {

using Chars = std::vector<std::u16string>;

struct Sets {
    std::vector<std::u16string> stripped, closing, opening, noSpace, digitSep;
};

std::vector<std::u16string> utf16All(const std::vector<std::string>& list) {
    std::vector<std::u16string> out;
    for (const auto& s : list) out.push_back(chars::toUtf16(s));
    return out;
}

const Sets& sets() {
    static const Sets s{utf16All(strippedMarks), utf16All(closingMarks), utf16All(openingMarks),
                        utf16All(noSpaceBefore), utf16All(digitSeparators)};
    return s;
}

bool in(const std::vector<std::u16string>& set, const std::u16string& c) {
    return std::find(set.begin(), set.end(), c) != set.end();
}

const std::u16string kFullStop = u".";
const std::u16string kIdeographicComma = u"、";
const std::u16string kSpace = u" ";

bool isWhitespaceChar(const std::u16string& c) { return !c.empty() && platform::text::isWhiteSpace(chars::firstScalar(c)); }

bool isAsciiAlnum(const std::u16string& c) {
    if (c.size() != 1) return false;
    const char16_t u = c[0];
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

bool isAsciiLetter(const std::u16string& c) {
    if (c.size() != 1) return false;
    const char16_t u = c[0];
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isStrippable(const std::u16string& c) { return in(sets().stripped, c) || c == kIdeographicComma; }

}  // namespace

bool isDigit(std::u16string_view c) {
    if (c.size() != 1) return false;
    return (c[0] >= u'0' && c[0] <= u'9') || (c[0] >= 0xFF10 && c[0] <= 0xFF19);
}

// Widens from index to the nearest whitespace on each side. index must be a valid position; its
// own character is included unchecked.
std::vector<std::u16string> token(const Chars& line, std::size_t index) {
    std::size_t lo = index, hi = index + 1;
    while (lo > 0 && !isWhitespaceChar(line[lo - 1])) --lo;
    while (hi < line.size() && !isWhitespaceChar(line[hi])) ++hi;
    return Chars(line.begin() + static_cast<std::ptrdiff_t>(lo), line.begin() + static_cast<std::ptrdiff_t>(hi));
}

// True for two or more parts of one or two ASCII letters, each followed by a dot, such as U.S. or
// Ph.D. Trailing marks are trimmed first, so "e.g.," passes too. "end." has a single part and
// fails, as does "a.." with its empty part.
bool isAcronym(std::string_view word) {
    Chars c = chars::characters(chars::toUtf16(word));
    static const std::vector<std::u16string> trimmed = utf16All(
        {",", ";", ":", "!", "?", "\"", "'", ")", "]", "\u201D", "\u2019", "」", "』", "）", "》"});
    auto isBlank = [](const std::u16string& s) { return s == u" " || s == u"\t"; };
    std::size_t lo = 0, hi = c.size();
    while (lo < hi && isBlank(c[lo])) ++lo;
    while (hi > lo && isBlank(c[hi - 1])) --hi;
    while (lo < hi && in(trimmed, c[lo])) ++lo;
    while (hi > lo && in(trimmed, c[hi - 1])) --hi;
    if (hi == lo || c[hi - 1] != kFullStop) return false;
    --hi;
    std::vector<Chars> parts(1);
    for (std::size_t i = lo; i < hi; ++i) {
        if (c[i] == kFullStop)
            parts.emplace_back();
        else
            parts.back().push_back(c[i]);
    }
    if (parts.size() < 2) return false;
    for (const auto& part : parts) {
        if (part.empty() || part.size() > 2) return false;
        for (const auto& ch : part)
            if (!isAsciiLetter(ch)) return false;
    }
    return true;
}

bool keepsMark(const Chars& line, std::size_t i) {
    const std::u16string& mark = line[i];
    const bool bothSides = i > 0 && i + 1 < line.size();
    if (in(sets().digitSep, mark) && bothSides && isDigit(line[i - 1]) && isDigit(line[i + 1])) return true;
    if (mark != kFullStop) return false;
    // Covers main.cpp and the first dot of U.S.; the last dot has no letter after it and needs the
    // token test below.
    if (bothSides && isAsciiAlnum(line[i - 1]) && isAsciiAlnum(line[i + 1])) return true;
    std::u16string word;
    for (const auto& ch : token(line, i)) word += ch;
    return isAcronym(chars::toUtf8(word));
}

// Only spaces and tabs collapse; other whitespace is copied as it stands. A space already written
// is taken back when a mark from noSpaceBefore follows.
std::u16string joinCollapsingSpaces(const Chars& list) {
    std::u16string out;
    for (const auto& c : list) {
        if (c == u" " || c == u"\t") {
            if (out.empty() || out.back() != u' ') out += u' ';
        } else if (in(sets().noSpace, c)) {
            if (!out.empty() && out.back() == u' ') out.pop_back();
            out += c;
        } else {
            out += c;
        }
    }
    std::size_t lo = 0, hi = out.size();
    while (lo < hi && (out[lo] == u' ' || out[lo] == u'\t')) ++lo;
    while (hi > lo && (out[hi - 1] == u' ' || out[hi - 1] == u'\t')) --hi;
    return out.substr(lo, hi - lo);
}

std::u16string stripLine(const Chars& line) {
    Chars result;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n;) {
        const std::u16string& c = line[i];
        if (c == kFullStop) {
            std::size_t run = 0;
            while (i + run < n && line[i + run] == kFullStop) ++run;
            // Shorter runs fall through, and each of their dots is judged alone.
            if (run >= 3) {
                result.push_back(u"…");
                i += run;
                continue;
            }
        }
        if (!isStrippable(c) || keepsMark(line, i)) {
            result.push_back(c);
            ++i;
            continue;
        }
        // Looks past closing marks too, so in “好。” the 。 counts as ending the line and goes
        // without a space.
        std::size_t j = i + 1;
        while (j < n && (isWhitespaceChar(line[j]) || isStrippable(line[j]) || in(sets().closing, line[j]))) ++j;
        if (j == n) {  // only closing marks or more pauses follow
            ++i;
            continue;
        }
        if (c == kIdeographicComma) {
            result.push_back(c);
            ++i;
            continue;
        }
        std::size_t k = i + 1;
        while (k < n && isWhitespaceChar(line[k])) ++k;
        // A space stands in for the removed mark, so 你好，世界 becomes 你好 世界. It is left out before a
        // closing mark, after an opening one and at the start of the line. The double space that
        // "Hi, there" produces is collapsed at the end.
        const bool beforeClosing = k < n && in(sets().closing, line[k]);
        if (!beforeClosing && !result.empty() && result.back() != kSpace && !in(sets().opening, result.back()))
            result.push_back(kSpace);
        ++i;
    }
    return joinCollapsingSpaces(result);
}

// Lines left empty are dropped, so the result has no blank lines and no trailing newline.
std::string strip(std::string_view text) {
    std::string out;
    bool first = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = chars::characters(chars::toUtf16(text.substr(start, end - start)));
        const std::u16string joined = stripLine(line);
        if (!joined.empty()) {
            if (!first) out += '\n';
            out += chars::toUtf8(joined);
            first = false;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace tavlen::SubtitlePunctuation
