/*
 * Breaks subtitle text into lines. wrap cuts the text at newlines, paragraphOf gives each
 * paragraph pieces with a face and em size, and glyphs shapes them and puts the result in text
 * order. lines then chooses breaks, by balancedBreaks for CJK text and by greedyBreaks followed by
 * balanceBreaks for other text, and turns each stretch between breaks into a trimmed range and
 * width. Positions are UTF-16 units: relative to the paragraph up to lines, shifted to the whole
 * text by wrap. A breaks vector has one entry per glyph, true where a line starts.
 */
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include "core/subtitles/SubtitleRowBreaks.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf16.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace tavlen::SubtitleLineWrap {

namespace {

// One past the last unit of the range; callers do the clamping to the text.
std::int64_t clampedEnd(const SubtitleTextRange& r) { return r.location + r.length; }

// Glyph of a run whose character is not a space; nothing when every glyph of the range is one.
std::optional<std::size_t> lastNonSpace(const std::vector<Glyph>& g, std::size_t from, std::size_t downTo) {
    // Counts down from `from` to `downTo`, both included. Testing before decrementing lets the
    // unsigned index stop at 0 without wrapping round.
    for (std::size_t i = from + 1; i-- > downTo;)
        if (!g[i].isSpace) return i;
    return std::nullopt;
}

// The em size of a face at a font size: the run's scale makes the face's line height the size.
double emSize(double fontSize, double scale) { return fontSize * scale; }

}  // namespace

namespace {

// Whether each run starts where the one before it ended, as SubtitleFontScale::runs gives them:
// then a paragraph's runs are found by where they lie.
bool inOrder(const std::vector<SubtitleFontScale::Run>& runs) {
    // A gap between runs passes as well. An overlap or a step back fails, and paragraphOf then
    // walks all runs instead of searching for the first.
    for (std::size_t i = 1; i < runs.size(); ++i)
        if (runs[i].range.location < clampedEnd(runs[i - 1].range)) return false;
    return true;
}

// Works on a copy, so the caller's order is untouched. paragraphOf needs the order because it
// moves through a run from left to right and never goes back for an earlier highlight.
std::vector<SubtitleTextRange> byLocation(std::vector<SubtitleTextRange> lit) {
    std::sort(lit.begin(), lit.end(), [](const auto& x, const auto& y) { return x.location < y.location; });
    return lit;
}

// The paragraph of `whole` (the text in UTF-16) at `range`; `lit`, the highlights in order of
// location. With runs in order, only the runs that reach the range are looked at, so that the
// paragraphs of a long text cost its length, not its length times its paragraphs.
Paragraph paragraphOf(const std::u16string& whole, SubtitleTextRange range,
                      const std::vector<SubtitleFontScale::Run>& runs, bool runsInOrder, const BurnInStyle& style,
                      const std::vector<SubtitleTextRange>& lit, double fontSize, double kerning,
                      double highlightScale) {
    Paragraph p;
    const std::int64_t size = static_cast<std::int64_t>(whole.size());
    // Both ends are brought into the text, and the end not before the start, so substr gets a
    // valid start and a length that is not negative.
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(clampedEnd(range), start, size);
    p.text = whole.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    p.letterSpacing = kerning;
    // Stretches of the paragraph, each with its face and size; units no run covers get the
    // style's face.
    std::vector<SubtitleShaper::Piece> pieces;
    // Pieces count from the start of the paragraph, not of the text. Empty stretches are dropped
    // here, so callers need not check.
    auto add = [&](std::int64_t a, std::int64_t b, SubtitleShaper::FaceRef face, double em) {
        if (a < b) pieces.push_back(SubtitleShaper::Piece{a - start, b - a, face, em});
    };
    const SubtitleShaper::FaceRef base = SubtitleShaper::face(style.fontName, style.bold, style.italic);
    const double baseEm = emSize(fontSize, SubtitleFontScale::faceMetrics(style.fontName, style.bold, style.italic).scale);
    // Runs that end at or before the paragraph's start are skipped by binary search, which is
    // valid only while the ends of the runs never step back.
    auto first = runs.begin();
    if (runsInOrder)
        first = std::partition_point(runs.begin(), runs.end(),
                                     [&](const SubtitleFontScale::Run& run) { return clampedEnd(run.range) <= start; });
    std::int64_t at = start;
    for (auto it = first; it != runs.end(); ++it) {
        const SubtitleFontScale::Run& run = *it;
        if (runsInOrder && run.range.location >= end) break;
        // `at` marks how far the paragraph is covered. Starting no earlier keeps overlapping runs
        // from covering a unit twice.
        const std::int64_t a = std::max(at, run.range.location), b = std::min(end, clampedEnd(run.range));
        if (a >= b) continue;
        add(at, a, base, baseEm);
        const SubtitleShaper::FaceRef face = SubtitleShaper::face(run.fontName, style.bold, style.italic);
        const double em = emSize(fontSize, run.scale);
        std::int64_t from = a;
        // Cuts the run into plain and enlarged pieces. A run over units 0 to 10 with a highlight
        // on 3 to 6 gives 0-3, 3-6 at the larger em, and 6-10. At scale 1 the cuts would change no
        // size, so the run stays in one piece.
        if (highlightScale != 1)
            for (const SubtitleTextRange& h : lit) {
                // Starting from `from` clips a highlight that overlaps the one before it, so no
                // unit is enlarged twice.
                const std::int64_t ha = std::max(from, h.location), hb = std::min(b, clampedEnd(h));
                if (ha >= hb) continue;
                add(from, ha, face, em);
                add(ha, hb, face, em * highlightScale);
                from = hb;
            }
        add(from, b, face, em);
        at = b;
    }
    // Covers what is left after the last run, or the whole paragraph when no run reaches it.
    add(at, end, base, baseEm);
    p.pieces = std::move(pieces);
    return p;
}

}  // namespace

// Converts the text and sorts the highlights on each call; for several ranges of one text,
// paragraphs does this once for all of them.
Paragraph paragraph(const std::string& text, SubtitleTextRange range, const std::vector<SubtitleFontScale::Run>& runs,
                    const BurnInStyle& style, const std::vector<SubtitleTextRange>& highlights, double fontSize,
                    double kerning, double highlightScale) {
    return paragraphOf(platform::text::toUtf16(text), range, runs, inOrder(runs), style, byLocation(highlights),
                       fontSize, kerning, highlightScale);
}

std::vector<Paragraph> paragraphs(const std::string& text, const std::vector<SubtitleTextRange>& ranges,
                                  const std::vector<SubtitleFontScale::Run>& runs, const BurnInStyle& style,
                                  const std::vector<SubtitleTextRange>& highlights, double fontSize, double kerning,
                                  double highlightScale) {
    const std::u16string whole = platform::text::toUtf16(text);
    const bool runsInOrder = inOrder(runs);
    const std::vector<SubtitleTextRange> lit = byLocation(highlights);
    std::vector<Paragraph> out;
    out.reserve(ranges.size());
    for (const SubtitleTextRange& range : ranges)
        out.push_back(paragraphOf(whole, range, runs, runsInOrder, style, lit, fontSize, kerning, highlightScale));
    return out;
}

std::vector<SubtitleShaper::Glyph> shaped(const Paragraph& p) {
    // An empty paragraph has no pieces, so the shaper is not called for it.
    if (p.text.empty()) return {};
    return SubtitleShaper::shape(p.text, p.pieces, p.letterSpacing);
}

// Reduces shaped glyphs to what line breaking needs. Only U+0020 counts as a space, so a no-break
// space is part of its word and gives no place to break.
std::vector<Glyph> glyphs(const Paragraph& p) {
    std::vector<Glyph> out;
    for (const SubtitleShaper::Glyph& s : shaped(p)) {
        Glyph g;
        g.index = s.cluster;
        g.isSpace = s.cluster >= 0 && static_cast<std::size_t>(s.cluster) < p.text.size() && p.text[s.cluster] == u' ';
        g.advance = s.advance;
        // A space or a glyph without ink gets both edges at its origin, so it adds no ink width of
        // its own to a line.
        g.inkLeft = g.inkRight = s.x;
        if (s.hasInk && !g.isSpace) {
            g.inkLeft = s.inkLeft;
            g.inkRight = s.inkRight;
        }
        out.push_back(g);
    }
    // The breakers compare neighbours and take the glyph before a position as the text before it,
    // so glyphs must follow the text. The stable sort keeps the order of glyphs that share an
    // index.
    std::stable_sort(out.begin(), out.end(), [](const Glyph& a, const Glyph& b) { return a.index < b.index; });
    return out;
}

// Breaks at the last word start once the ink from the line's start no longer fits. With glyphs 10
// wide, "aaaa bbbb cccc" and width 85, the last b reaches 90, so glyph 5 starts a line; from there
// the last c reaches 90, so glyph 10 starts another. `breaks` must already have one entry per
// glyph.
void greedyBreaks(const std::vector<Glyph>& g, std::vector<bool>& breaks, double width) {
    std::size_t s = 0;
    std::size_t candidate = 0;  // 0: none (a candidate always lies after the line start)
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (i > s && !g[i].isSpace && g[i - 1].isSpace) candidate = i;
        // The comparison is strict, so ink exactly as wide as the line counts as too wide.
        if (width > g[i].inkRight - g[s].inkLeft) continue;
        // Spaces hanging over the edge never cause a break, since line trims them.
        if (g[i].isSpace) continue;
        // No word has started since the line began, so a single word wider than the line stays
        // whole and runs over the width.
        if (candidate <= s) continue;
        breaks[candidate] = true;
        s = candidate;
        candidate = 0;
    }
}

// Evens out neighbouring lines by moving the last word of the upper one down when that brings
// their ink widths closer. With glyphs 10 wide, "aaaa bbbb" over "cc" differs by 90 - 20 = 70;
// with "bbbb" moved it is 70 - 40 = 30, so the word moves. Words never move up: each move lowers a
// line start, so the passes come to an end.
void balanceBreaks(const std::vector<Glyph>& g, std::vector<bool>& breaks) {
    const std::size_t n = g.size();
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < n; ++i)
        if (breaks[i]) starts.push_back(i);
    if (starts.size() < 2) return;
    // Passes over the neighbouring lines until none moves a word; a pair is looked at again only
    // when one of its three line starts moved since it was last looked at (else it would decline
    // again), so a long paragraph costs its moves, not its lines times its passes. A move at pair
    // li moves starts[li + 1]: pair li + 1 comes next in the same pass, pairs li - 1 and li in the
    // next one, as whole passes over every pair would find them.
    const std::size_t pairs = starts.size() - 1;
    // Ordered sets, so that taking the first element visits pairs from top to bottom, and a pair
    // added during a pass is still reached in it.
    std::set<std::size_t> due, dueNext;
    for (std::size_t li = 0; li < pairs; ++li) due.insert(due.end(), li);
    while (!due.empty()) {
        while (!due.empty()) {
            const std::size_t li = *due.begin();
            due.erase(due.begin());
            // The upper line is glyphs b to a, the lower one a to p, each end left out.
            const std::size_t b = starts[li], a = starts[li + 1];
            const std::size_t p = li + 2 < starts.size() ? starts[li + 2] : n;
            const auto j = a > b ? lastNonSpace(g, a - 1, b) : std::nullopt;
            if (!j) continue;
            std::optional<std::size_t> k;
            // Searches for the start of the upper line's last word. It stops before b, so a line
            // of one word has nothing to give and is never emptied.
            for (std::size_t c = *j; c > b; --c)
                if (!g[c].isSpace && g[c - 1].isSpace) {
                    k = c;
                    break;
                }
            if (!k) continue;
            // j2 is the last inked glyph the upper line would keep, e the last of the lower line,
            // which the move does not change. Leaving out trailing spaces makes both differences
            // compare ink with ink.
            const std::size_t j2 = *k > b + 1 ? lastNonSpace(g, *k - 1, b + 1).value_or(b) : b;
            const std::size_t e = p > a + 1 ? lastNonSpace(g, p - 1, a + 1).value_or(a) : a;
            const double current = std::abs((g[*j].inkRight - g[b].inkLeft) - (g[e].inkRight - g[a].inkLeft));
            const double proposed = std::abs((g[j2].inkRight - g[b].inkLeft) - (g[e].inkRight - g[*k].inkLeft));
            // An equal difference leaves the word where it is.
            if (proposed < current) {
                breaks[a] = false;
                breaks[*k] = true;
                starts[li + 1] = *k;
                if (li + 1 < pairs) due.insert(li + 1);
                if (li > 0) dueNext.insert(li - 1);
                dueNext.insert(li);
            }
        }
        due.swap(dueNext);
    }
}

// Shapes the paragraph once and chooses the rule by its text: CJK text is not bound to breaks at
// spaces, on which greedyBreaks and balanceBreaks depend.
std::vector<Line> lines(const Paragraph& p, double width) {
    const std::vector<Glyph> g = glyphs(p);
    if (g.empty()) return {};
    std::vector<bool> breaks;
    const std::string text = platform::text::toUtf8(p.text);
    if (SubtitleRowBreaks::isCJK(text)) {
        breaks = balancedBreaks(g, text, width);
    } else {
        breaks.assign(g.size(), false);
        greedyBreaks(g, breaks, width);
        balanceBreaks(g, breaks);
    }
    return lines(g, breaks, static_cast<std::int64_t>(p.text.size()));
}

// Glyph 0 starts a line whatever its entry says, and a vector shorter than the glyphs simply gives
// no more breaks. Each line ends where the next one starts, the last at the end of the glyphs.
std::vector<Line> lines(const std::vector<Glyph>& g, const std::vector<bool>& breaks, std::int64_t length) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < g.size() && i < breaks.size(); ++i)
        if (breaks[i]) starts.push_back(i);
    std::vector<Line> out;
    for (std::size_t k = 0; k < starts.size(); ++k)
        out.push_back(line(starts[k], k + 1 < starts.size() ? starts[k + 1] : g.size(), g, length));
    return out;
}

// Trims spaces at both ends. In "ab  cd" broken at glyph 4, the first line is location 0, length
// 2, and the second location 4, length 2; the two spaces belong to neither.
Line line(std::size_t from, std::size_t to, const std::vector<Glyph>& g, std::int64_t length) {
    std::optional<std::size_t> first;
    for (std::size_t i = from; i < to; ++i)
        if (!g[i].isSpace) {
            first = i;
            break;
        }
    // A stretch of spaces alone becomes an empty range of width 0 at its first glyph, so the
    // number of lines still matches the breaks.
    if (!first) return Line{SubtitleTextRange{from < g.size() ? g[from].index : length, 0}, 0};
    // Always finds a glyph, because the search goes down to `first`, which is not a space.
    const std::size_t last = *lastNonSpace(g, to - 1, *first);
    const std::int64_t location = g[*first].index;
    // Takes the next glyph's index rather than adding one, so units without a glyph of their own,
    // such as the second half of a surrogate pair, stay in the line.
    const std::int64_t end = last + 1 < g.size() ? g[last + 1].index : length;
    double width = 0;
    // Sums advances, inner spaces included, whereas the breakers measure from ink edge to ink
    // edge; the two widths may differ slightly.
    for (std::size_t i = *first; i <= last; ++i) width += g[i].advance;
    return Line{SubtitleTextRange{location, end - location}, width};
}

// Treats each stretch between newlines as a paragraph of its own. Converting the text, checking
// the runs and sorting the highlights happen once, before the loop.
std::vector<Line> wrap(const std::string& text, const std::vector<SubtitleFontScale::Run>& runs,
                       const BurnInStyle& style, const std::vector<SubtitleTextRange>& highlights, double fontSize,
                       double kerning, double width, double highlightScale) {
    std::vector<Line> out;
    const std::u16string whole = platform::text::toUtf16(text);
    const bool runsInOrder = inOrder(runs);
    const std::vector<SubtitleTextRange> lit = byLocation(highlights);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = whole.find(u'\n', start);
        if (end == std::u16string::npos) end = whole.size();
        // Also true for an empty stretch, so blank paragraphs and a newline at the end of the text
        // give no line. A text of spaces and newlines returns an empty list.
        const bool blank = std::all_of(whole.begin() + static_cast<std::ptrdiff_t>(start),
                                       whole.begin() + static_cast<std::ptrdiff_t>(end), [](char16_t c) { return c == u' '; });
        if (!blank) {
            const SubtitleTextRange range{static_cast<std::int64_t>(start), static_cast<std::int64_t>(end - start)};
            const Paragraph p = paragraphOf(whole, range, runs, runsInOrder, style, lit, fontSize, kerning, highlightScale);
            for (Line l : lines(p, width)) {
                // Shifts the line from the paragraph to the whole text: in "ab\ncd" the second
                // paragraph starts at 3, so its line at 0 becomes 3.
                l.range.location += range.location;
                out.push_back(l);
            }
        }
        if (end >= whole.size()) break;
        start = end + 1;
    }
    return out;
}

// Takes the side margins from the layout if there is one, else twice the style's horizontal
// margin: a reference width of 1920 with margins of 60 leaves 1800. The minimum width takes over
// when the margins leave less.
std::vector<Line> burnInLines(const std::string& text, const BurnInStyle& style,
                              const std::optional<SubtitleLayout>& layout,
                              const std::vector<SubtitleTextRange>& highlights, double highlightScale,
                              double referenceWidth, double minimumWidth) {
    const double fontSize = style.fontSize * (layout ? layout->fontScale : 1.0);
    const double sides = layout ? static_cast<double>(layout->marginLeft + layout->marginRight)
                                : 2.0 * static_cast<double>(style.marginHorizontal);
    return wrap(text, SubtitleFontScale::runs(text, style), style, highlights, fontSize, style.letterSpacing,
                std::max(referenceWidth - sides, minimumWidth), highlightScale);
}

// Takes the largest value of each part separately, so a line of mixed faces can be taller than the
// font size. At size 50, ascent shares of 0.8 and 0.7 give 40 above and 15 below, 55 in all.
// Without a run to measure, the defaults of Metrics remain.
Metrics lineMetrics(const std::vector<SubtitleFontScale::Run>& runs, const std::string& text, const BurnInStyle& style,
                    double fontSize) {
    Metrics m;
    const std::u16string whole = platform::text::toUtf16(text);
    for (const SubtitleFontScale::Run& run : runs) {
        const std::size_t a = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(run.range.location, 0)), whole.size());
        const std::size_t b = std::min<std::size_t>(a + static_cast<std::size_t>(std::max<std::int64_t>(run.range.length, 0)), whole.size());
        // Runs of line breaks alone are left out because they draw nothing; an empty run passes
        // this test too and is skipped as well.
        if (std::all_of(whole.begin() + static_cast<std::ptrdiff_t>(a), whole.begin() + static_cast<std::ptrdiff_t>(b),
                        [](char16_t c) { return platform::text::isLineBreak(c); }))
            continue;
        const SubtitleFontScale::FaceMetrics face = SubtitleFontScale::faceMetrics(run.fontName, style.bold, style.italic);
        m.above = std::max(m.above, fontSize * face.ascentShare);
        m.below = std::max(m.below, fontSize * (1 - face.ascentShare));
        if (const auto facts = SubtitleShaper::facts(SubtitleShaper::face(run.fontName, style.bold, style.italic))) {
            const double units = emSize(fontSize, run.scale) / facts->unitsPerEm;
            m.ascent = std::max(m.ascent, facts->ascender * units);
            m.descent = std::max(m.descent, facts->descender * units);
        }
    }
    return m;
}

// Joins the lines with newlines and moves the highlights to the new positions. For "ab cd" with
// lines at 0 and 3, two units each, a highlight on units 1 to 4 becomes two ranges of length 1, at
// 1 and at 3; the space dropped at the break belongs to neither.
std::pair<std::string, std::vector<SubtitleTextRange>> prewrap(const std::vector<Line>& lines, const std::string& text,
                                                               const std::vector<SubtitleTextRange>& highlights) {
    const std::u16string whole = platform::text::toUtf16(text);
    std::u16string joined;
    std::vector<SubtitleTextRange> ranges;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) joined += u'\n';
        // Taken after the newline is added, so it is the place where this line's first unit lands.
        const std::int64_t offset = static_cast<std::int64_t>(joined.size());
        const SubtitleTextRange& r = lines[k].range;
        // substr throws for a start beyond the text, hence the limit; a length that reaches too
        // far is cut by substr itself.
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(r.location, 0)), whole.size());
        joined += whole.substr(from, static_cast<std::size_t>(std::max<std::int64_t>(r.length, 0)));
        for (const SubtitleTextRange& h : highlights) {
            const std::int64_t a = std::max(h.location, r.location), b = std::min(clampedEnd(h), clampedEnd(r));
            // A highlight across several lines gives one range on each line it touches, so no
            // range contains an added newline. Ranges come out line by line, and within a line in
            // the order of the highlights passed in.
            if (a < b) ranges.push_back(SubtitleTextRange{offset + (a - r.location), b - a});
        }
    }
    return {platform::text::toUtf8(joined), ranges};
}

}  // namespace tavlen::SubtitleLineWrap
