#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include "core/subtitles/SubtitleRowBreaks.h"

#include <QFontMetricsF>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tavlen::SubtitleLineWrap {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QFont sized(QFont font, double scale, double letterSpacing) {
    if (scale != 1) font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

std::int64_t clampedEnd(const SubtitleTextRange& r) { return r.location + r.length; }

// Glyph of a run whose character is not a space; nothing when every glyph of the range is one.
std::optional<std::size_t> lastNonSpace(const std::vector<Glyph>& g, std::size_t from, std::size_t downTo) {
    for (std::size_t i = from + 1; i-- > downTo;)
        if (!g[i].isSpace) return i;
    return std::nullopt;
}

}  // namespace

Paragraph paragraph(const std::string& text, SubtitleTextRange range, const std::vector<SubtitleFontScale::Run>& runs,
                    const BurnInStyle& style, const std::vector<SubtitleTextRange>& highlights, double fontSize,
                    double kerning, double highlightScale) {
    Paragraph p;
    const QString whole = QString::fromStdString(text);
    p.text = whole.mid(static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length));
    p.factor = fontSize / SubtitleFontScale::kUnitPixelSize;
    const double spacing = p.factor > 0 ? kerning / p.factor : 0;
    p.base = sized(SubtitleFontScale::unitFont(style.fontName, style.bold, style.italic), 1, spacing);
    const std::int64_t start = range.location, end = clampedEnd(range);
    for (const SubtitleFontScale::Run& run : runs) {
        const std::int64_t a = std::max(start, run.range.location), b = std::min(end, clampedEnd(run.range));
        if (a >= b) continue;
        const QFont face = SubtitleFontScale::unitFont(run.fontName, style.bold, style.italic);
        QTextLayout::FormatRange f;
        f.start = static_cast<int>(a - start);
        f.length = static_cast<int>(b - a);
        f.format.setFont(sized(face, run.scale, spacing));
        p.formats.push_back(f);
        if (highlightScale == 1) continue;
        for (const SubtitleTextRange& h : highlights) {
            const std::int64_t ha = std::max(a, h.location), hb = std::min(b, clampedEnd(h));
            if (ha >= hb) continue;
            QTextLayout::FormatRange lit;
            lit.start = static_cast<int>(ha - start);
            lit.length = static_cast<int>(hb - ha);
            lit.format.setFont(sized(face, run.scale * highlightScale, spacing));
            p.formats.push_back(lit);
        }
    }
    return p;
}

bool layOutOnOneLine(const Paragraph& p, QTextLayout& layout, QTextLine& line) {
    layout.setFormats(p.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    line = layout.createLine();
    if (line.isValid()) line.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    return line.isValid();
}

std::vector<Glyph> glyphs(const Paragraph& p) {
    std::vector<Glyph> out;
    if (p.text.isEmpty()) return out;
    QTextLayout layout(p.text, p.base);
    QTextLine line;
    if (!layOutOnOneLine(p, layout, line)) return out;

    std::map<QString, QFontMetricsF> metrics;  // by font key
    auto fontAt = [&](int i) {
        QFont font = p.base;
        for (const auto& f : p.formats)
            if (i >= f.start && i < f.start + f.length) font = f.format.font();
        return font;
    };
    const int length = static_cast<int>(p.text.size());
    for (int i = 0; i < length;) {
        int next = layout.nextCursorPosition(i);
        if (next <= i) next = i + 1;
        const double x0 = line.cursorToX(i), x1 = line.cursorToX(next);
        Glyph g;
        g.index = i;
        g.isSpace = p.text.at(i) == QChar(u' ');
        g.advance = (x1 - x0) * p.factor;
        g.inkLeft = g.inkRight = x0 * p.factor;
        if (!g.isSpace) {
            const QFont font = fontAt(i);
            auto it = metrics.find(font.key());
            if (it == metrics.end()) it = metrics.emplace(font.key(), QFontMetricsF(font)).first;
            const QRectF ink = it->second.tightBoundingRect(p.text.mid(i, next - i));
            if (!ink.isNull() && !ink.isEmpty()) {
                g.inkLeft = (x0 + ink.left()) * p.factor;
                g.inkRight = (x0 + ink.right()) * p.factor;
            }
        }
        out.push_back(g);
        i = next;
    }
    return out;
}

void greedyBreaks(const std::vector<Glyph>& g, std::vector<bool>& breaks, double width) {
    std::size_t s = 0;
    std::size_t candidate = 0;  // 0: none (a candidate always lies after the line start)
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (i > s && !g[i].isSpace && g[i - 1].isSpace) candidate = i;
        if (width > g[i].inkRight - g[s].inkLeft) continue;
        if (g[i].isSpace) continue;
        if (candidate <= s) continue;
        breaks[candidate] = true;
        s = candidate;
        candidate = 0;
    }
}

void balanceBreaks(const std::vector<Glyph>& g, std::vector<bool>& breaks) {
    const std::size_t n = g.size();
    for (bool moved = true; moved;) {
        moved = false;
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 1; i < n; ++i)
            if (breaks[i]) starts.push_back(i);
        for (std::size_t li = 0; li + 1 < starts.size(); ++li) {
            const std::size_t b = starts[li], a = starts[li + 1];
            const std::size_t p = li + 2 < starts.size() ? starts[li + 2] : n;
            const auto j = a > b ? lastNonSpace(g, a - 1, b) : std::nullopt;
            if (!j) continue;
            std::optional<std::size_t> k;
            for (std::size_t c = *j; c > b; --c)
                if (!g[c].isSpace && g[c - 1].isSpace) {
                    k = c;
                    break;
                }
            if (!k) continue;
            const std::size_t j2 = *k > b + 1 ? lastNonSpace(g, *k - 1, b + 1).value_or(b) : b;
            const std::size_t e = p > a + 1 ? lastNonSpace(g, p - 1, a + 1).value_or(a) : a;
            const double current = std::abs((g[*j].inkRight - g[b].inkLeft) - (g[e].inkRight - g[a].inkLeft));
            const double proposed = std::abs((g[j2].inkRight - g[b].inkLeft) - (g[e].inkRight - g[*k].inkLeft));
            if (proposed < current) {
                breaks[a] = false;
                breaks[*k] = true;
                starts[li + 1] = *k;
                moved = true;
            }
        }
    }
}

std::vector<bool> cjkBreaks(const std::vector<Glyph>& g, const QString& text, double width) {
    std::vector<bool> flags(g.size(), false);
    if (g.empty()) return flags;
    const double total = g.back().inkRight - g.front().inkLeft;
    if (total < width || width <= 0) return flags;
    // Allowed break places, by glyph.
    std::map<std::size_t, double> allowed;
    std::map<std::int64_t, std::size_t> byIndex;
    for (std::size_t i = 0; i < g.size(); ++i) byIndex.emplace(g[i].index, i);
    for (const auto& [position, brk] : SubtitleRowBreaks::breaks(text.toStdString()))
        if (auto it = byIndex.find(position); it != byIndex.end() && it->second > 0) allowed.emplace(it->second, brk.cost);
    const auto count = static_cast<std::size_t>(std::ceil(total / width));
    const double target = total / static_cast<double>(count);
    std::size_t s = 0;
    for (;;) {
        if (g.back().inkRight - g[s].inkLeft < width) return flags;
        std::optional<std::size_t> best;
        double bestScore = 0;
        for (const auto& [c, cost] : allowed) {
            if (c <= s) continue;
            const double extent = g[c - 1].inkRight - g[s].inkLeft;
            if (extent >= width) break;
            const double score = std::abs(extent - target) / std::max(target, 1.0) * 4 + cost;
            if (!best || score < bestScore) {
                best = c;
                bestScore = score;
            }
        }
        if (!best) return std::vector<bool>(g.size(), false);
        flags[*best] = true;
        s = *best;
    }
}

std::vector<Line> lines(const Paragraph& p, double width) {
    const std::vector<Glyph> g = glyphs(p);
    if (g.empty()) return {};
    std::vector<bool> breaks;
    if (SubtitleRowBreaks::isCJK(p.text.toStdString())) {
        breaks = cjkBreaks(g, p.text, width);
    } else {
        breaks.assign(g.size(), false);
        greedyBreaks(g, breaks, width);
        balanceBreaks(g, breaks);
    }
    return lines(g, breaks, p.text.size());
}

std::vector<Line> lines(const std::vector<Glyph>& g, const std::vector<bool>& breaks, std::int64_t length) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < g.size() && i < breaks.size(); ++i)
        if (breaks[i]) starts.push_back(i);
    std::vector<Line> out;
    for (std::size_t k = 0; k < starts.size(); ++k)
        out.push_back(line(starts[k], k + 1 < starts.size() ? starts[k + 1] : g.size(), g, length));
    return out;
}

Line line(std::size_t from, std::size_t to, const std::vector<Glyph>& g, std::int64_t length) {
    std::optional<std::size_t> first;
    for (std::size_t i = from; i < to; ++i)
        if (!g[i].isSpace) {
            first = i;
            break;
        }
    if (!first) return Line{SubtitleTextRange{from < g.size() ? g[from].index : length, 0}, 0};
    const std::size_t last = *lastNonSpace(g, to - 1, *first);
    const std::int64_t location = g[*first].index;
    const std::int64_t end = last + 1 < g.size() ? g[last + 1].index : length;
    double width = 0;
    for (std::size_t i = *first; i <= last; ++i) width += g[i].advance;
    return Line{SubtitleTextRange{location, end - location}, width};
}

std::vector<Line> wrap(const std::string& text, const std::vector<SubtitleFontScale::Run>& runs,
                       const BurnInStyle& style, const std::vector<SubtitleTextRange>& highlights, double fontSize,
                       double kerning, double width, double highlightScale) {
    std::vector<Line> out;
    const QString whole = QString::fromStdString(text);
    qsizetype start = 0;
    for (;;) {
        qsizetype end = whole.indexOf(QChar(u'\n'), start);
        if (end < 0) end = whole.size();
        const QStringView part = QStringView(whole).mid(start, end - start);
        const bool blank = std::all_of(part.begin(), part.end(), [](QChar c) { return c == QChar(u' '); });
        if (!blank) {
            const SubtitleTextRange range{start, end - start};
            const Paragraph p = paragraph(text, range, runs, style, highlights, fontSize, kerning, highlightScale);
            for (Line l : lines(p, width)) {
                l.range.location += start;
                out.push_back(l);
            }
        }
        if (end >= whole.size()) break;
        start = end + 1;
    }
    return out;
}

std::vector<Line> burnInLines(const std::string& text, const BurnInStyle& style,
                              const std::optional<SubtitleLayout>& layout,
                              const std::vector<SubtitleTextRange>& highlights, double highlightScale,
                              double referenceWidth) {
    const double fontSize = style.fontSize * (layout ? layout->fontScale : 1.0);
    const double sides = layout ? static_cast<double>(layout->marginLeft + layout->marginRight)
                                : 2.0 * static_cast<double>(style.marginHorizontal);
    return wrap(text, SubtitleFontScale::runs(text, style), style, highlights, fontSize, style.letterSpacing,
                std::max(referenceWidth - sides, 20.0), highlightScale);
}

Metrics lineMetrics(const std::vector<SubtitleFontScale::Run>& runs, const std::string& text, const BurnInStyle& style,
                    double fontSize) {
    Metrics m;
    const QString whole = QString::fromStdString(text);
    for (const SubtitleFontScale::Run& run : runs) {
        const QStringView part = QStringView(whole).mid(run.range.location, run.range.length);
        if (std::all_of(part.begin(), part.end(), isLineBreak)) continue;
        const SubtitleFontScale::FaceMetrics face = SubtitleFontScale::faceMetrics(run.fontName, style.bold, style.italic);
        m.above = std::max(m.above, fontSize * face.ascentShare);
        m.below = std::max(m.below, fontSize * (1 - face.ascentShare));
        const QFontMetricsF fm(sized(SubtitleFontScale::unitFont(run.fontName, style.bold, style.italic), run.scale, 0));
        const double factor = fontSize / SubtitleFontScale::kUnitPixelSize;
        m.ascent = std::max(m.ascent, fm.ascent() * factor);
        m.descent = std::max(m.descent, fm.descent() * factor);
    }
    return m;
}

std::pair<std::string, std::vector<SubtitleTextRange>> prewrap(const std::vector<Line>& lines, const std::string& text,
                                                               const std::vector<SubtitleTextRange>& highlights) {
    const QString whole = QString::fromStdString(text);
    QString joined;
    std::vector<SubtitleTextRange> ranges;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) joined += QChar(u'\n');
        const std::int64_t offset = joined.size();
        const SubtitleTextRange& r = lines[k].range;
        joined += whole.mid(static_cast<qsizetype>(r.location), static_cast<qsizetype>(r.length));
        for (const SubtitleTextRange& h : highlights) {
            const std::int64_t a = std::max(h.location, r.location), b = std::min(clampedEnd(h), clampedEnd(r));
            if (a < b) ranges.push_back(SubtitleTextRange{offset + (a - r.location), b - a});
        }
    }
    return {joined.toStdString(), ranges};
}

}  // namespace tavlen::SubtitleLineWrap
