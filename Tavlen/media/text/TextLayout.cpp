#include "Tavlen/media/text/TextLayout.h"
#include "Tavlen/media/text/TextFontCatalog.h"

#include <QFont>
#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <vector>

namespace tavlen {

namespace {

// Point sizes become pixels at the default resolution of fonts; measured once, so that a
// size in pixels can be asked for as a fractional point size.
double pixelsPerPoint() {
    static const double ratio = [] {
        QFont probe(QStringLiteral("DejaVu Sans"));
        probe.setPointSizeF(100);
        const double pixels = QRawFont::fromFont(probe).pixelSize();
        return pixels > 0 ? pixels / 100 : 96.0 / 72;
    }();
    return ratio;
}

double advanceOf(const QRawFont& font, quint32 glyph) {
    QPointF advance;
    if (!font.advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::UseDesignMetrics)) return 0;
    return advance.x();
}

quint32 glyphOf(const QRawFont& font, QChar c) {
    quint32 glyph = 0;
    int count = 1;
    if (!font.glyphIndexesForChars(&c, 1, &glyph, &count) || count < 1) return 0;
    return glyph;
}

// Only white space and line breaks of any script (ideographic and no-break spaces too).
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// A glyph as the line's shaping placed it, in 1/64 pixel, to find it again in a part of the line.
struct PlacedGlyph {
    int fontIndex;
    quint32 glyph;
    qint64 x, y;
    friend auto operator<=>(const PlacedGlyph&, const PlacedGlyph&) = default;
};

PlacedGlyph placedGlyph(int fontIndex, quint32 glyph, QPointF at) {
    return {fontIndex, glyph, std::llround(at.x() * 64), std::llround(at.y() * 64)};
}

// Where a laid-out line's visible characters lie and how wide its trailing white space is. Qt
// counts the blanks at the end of the text in the line's advance and drops those before a line
// break or a wrap, so both are measured here from the cursor's places: the trailing white space
// is the run from the last visible character to the line's end, which the bidirectional
// algorithm puts at the paragraph's visual end (the right of a left-to-right line, the left of
// a right-to-left one).
struct Extent {
    double start = 0;     // x where the visible characters begin
    double visible = 0;   // their width
    double trailing = 0;  // the trailing white space's width
};

Extent extentOf(const QTextLine& line, const QString& text) {
    const int from = line.textStart(), to = from + line.textLength();
    int last = to;
    while (last > from && text[last - 1].isSpace()) --last;
    const double atLast = line.cursorToX(last), atEnd = line.cursorToX(to);
    if (last == from) return {0, 0, std::fabs(atEnd - atLast)};
    const double trailing = std::fabs(atEnd - atLast);
    if (trailing > 0 && atEnd < atLast) {
        // Right to left: the blanks lie left of the text. Its right edge is the cursor's
        // rightmost place over the visible characters (a run of digits or Latin letters first
        // in the line has its own end there).
        double right = atLast;
        for (int i = from; i < last; ++i) right = std::max(right, line.cursorToX(i));
        return {atLast, right - atLast, trailing};
    }
    if (trailing > 0) return {0, std::max(atLast - line.x(), 0.0), trailing};
    return {0, line.naturalTextWidth(), 0};
}

}  // namespace

bool TextLayoutFonts::sameFont(const QRawFont& a, const QRawFont& b) {
    return a.familyName() == b.familyName() && a.styleName() == b.styleName() && a.pixelSize() == b.pixelSize() &&
           a.weight() == b.weight() && a.style() == b.style();
}

bool TextLayoutFonts::hasColorGlyphs(const QRawFont& font) {
    for (const char* table : {"COLR", "CBDT", "sbix", "SVG "})
        if (!font.fontTable(table).isEmpty()) return true;
    return false;
}

int TextLayoutFonts::index(const QRawFont& font) {
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (sameFont(fonts[i], font)) return static_cast<int>(i);
    fonts.push_back(font);
    colorFlags.push_back(hasColorGlyphs(font));
    return static_cast<int>(fonts.size() - 1);
}

bool operator==(const TextLayoutFonts& a, const TextLayoutFonts& b) {
    if (a.fonts.size() != b.fonts.size()) return false;
    for (std::size_t i = 0; i < a.fonts.size(); ++i)
        if (!TextLayoutFonts::sameFont(a.fonts[i], b.fonts[i])) return false;
    return true;
}

std::optional<TextLayout::DigitMetrics> TextLayout::digitMetrics(const QRawFont& font) {
    if (!font.isValid()) return std::nullopt;
    DigitMetrics m;
    for (int d = 0; d < 10; ++d) {
        const quint32 g = glyphOf(font, QChar(u'0' + d));
        if (g == 0) return std::nullopt;
        m.glyphs[static_cast<std::size_t>(d)] = g;
        const double a = advanceOf(font, g);
        m.advances[g] = a;
        m.widest = std::max(m.widest, a);
    }
    if (!(m.widest > 0)) return std::nullopt;
    return m;
}

double TextLayout::progressOf(const Glyph& glyph, const std::vector<double>& progress) const {
    if (glyph.characterIndex < 0 || glyph.characterIndex >= static_cast<std::int64_t>(characterOfUnit.size())) return 1;
    const auto c = static_cast<std::size_t>(characterOfUnit[static_cast<std::size_t>(glyph.characterIndex)]);
    return c < progress.size() ? progress[c] : 1;
}

QRectF TextLayout::lineBounds(const std::vector<Line>& lines) {
    QRectF out;
    bool any = false;
    for (const Line& l : lines) {
        if (l.glyphs.empty()) continue;
        QRectF box(l.originX, l.baselineY - l.descent, l.width, l.ascent + l.descent);
        out = any ? out.united(box) : box;
        any = true;
    }
    return any ? out : QRectF();
}

namespace {

// What a layout depends on: an animated text asks for the same one frame after frame.
struct LayoutKey {
    TextStyle style;
    double boxWidth = 0;
    std::string text;
    std::optional<NumberRoll> number;
    std::optional<std::string> replacement;
    std::map<std::int64_t, double> widthFactors;
    double canvasWidth = 0, canvasHeight = 0;
    friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};

}  // namespace

TextLayout TextLayout::make(const TextOverlay& overlay, const std::optional<std::string>& replacement,
                            const std::map<std::int64_t, double>& widthFactors, double canvasWidth,
                            double canvasHeight) {
    // The last few layouts of this thread, most recent first. Shaping and fonts cost more than
    // the drawing of a frame; the fonts are kept per thread, as Qt's font objects are not
    // shared between threads.
    constexpr std::size_t kKept = 8;
    thread_local std::vector<std::pair<LayoutKey, TextLayout>> kept;
    // The overlay's own text given as the replacement is the same layout as none: the renderer
    // and the canvas's hit geometry ask in the two ways, and a long text is laid out once for both.
    const bool ownText = replacement && *replacement == overlay.text;
    LayoutKey key{overlay.style, overlay.boxWidth, overlay.text, overlay.number,
                  ownText ? std::nullopt : replacement, widthFactors, canvasWidth, canvasHeight};
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->first == key) {
            if (it != kept.begin()) std::rotate(kept.begin(), it, it + 1);
            return kept.front().second;
        }
    TextLayout made = makeUncached(overlay, replacement, widthFactors, canvasWidth, canvasHeight);
    if (kept.size() >= kKept) kept.pop_back();
    kept.insert(kept.begin(), {std::move(key), made});
    return made;
}

TextLayout TextLayout::makeUncached(const TextOverlay& overlay, const std::optional<std::string>& replacement,
                                    const std::map<std::int64_t, double>& widthFactors, double canvasWidth,
                                    double canvasHeight) {
    const TextStyle& style = overlay.style;
    const double s = canvasHeight > 0 ? canvasHeight / 1080 : 1;
    const double fontSize = std::max(s * style.fontSize, 1.0);

    QFont font(TextFontCatalogStore::drawnFamily(QString::fromStdString(style.fontName)));
    font.setPointSizeF(fontSize / pixelsPerPoint());
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    QRawFont baseFont = QRawFont::fromFont(font);
    baseFont.setPixelSize(fontSize);

    TextLayout layout;
    const double boxWidth = std::max(canvasWidth * overlay.boxWidth, 1.0);
    const std::string& text = replacement ? *replacement : overlay.text;
    layout.fonts.index(baseFont);
    QString qtext = QString::fromStdString(text);
    if (isBlank(qtext)) {
        layout.size = QSizeF(boxWidth, 0);
        return layout;
    }

    // A plain layout breaks lines only at the line separator.
    for (QChar& c : qtext)
        if (c == u'\n') c = QChar::LineSeparator;
    const auto units = static_cast<std::size_t>(qtext.size());

    const std::optional<DigitMetrics> digits = overlay.number ? digitMetrics(baseFont) : std::nullopt;
    auto isDigitGlyph = [&](quint32 g) { return digits && digits->advances.count(g) > 0; };

    // Extra advance after each UTF-16 unit.
    const double spacing = std::fabs(s * style.letterSpacing) > 0.001 ? s * style.letterSpacing : 0;
    std::vector<double> kern(units, spacing);
    if (digits)
        for (std::size_t i = 0; i < units; ++i) {
            if (!qtext[static_cast<qsizetype>(i)].isDigit()) continue;
            const quint32 g = glyphOf(baseFont, qtext[static_cast<qsizetype>(i)]);
            if (isDigitGlyph(g)) kern[i] = spacing + (digits->widest - digits->advances.at(g));
        }
    std::map<std::int64_t, double> removed;
    for (const auto& [offset, factor] : widthFactors) {
        if (offset < 0 || offset >= static_cast<std::int64_t>(units)) continue;
        const auto i = static_cast<std::size_t>(offset);
        const quint32 g = glyphOf(baseFont, qtext[static_cast<qsizetype>(i)]);
        if (g == 0) continue;
        const double f = std::clamp(factor, 0.0, 1.0);
        const double r = (1 - f) * (kern[i] + advanceOf(baseFont, g));
        removed[offset] = r;
        kern[i] -= r;
    }

    QTextLayout textLayout(qtext, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    textLayout.setTextOption(option);
    // Extra advance after each unit, as letter spacing of ranges of equal spacing.
    QList<QTextLayout::FormatRange> formats;
    for (std::size_t i = 0; i < units;) {
        std::size_t j = i + 1;
        while (j < units && kern[j] == kern[i]) ++j;
        if (kern[i] != 0) {
            QTextCharFormat f;
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(kern[i]);
            formats.append({static_cast<int>(i), static_cast<int>(j - i), f});
        }
        i = j;
    }
    textLayout.setFormats(formats);

    const double multiple = std::max(style.lineSpacing, 0.1);
    struct Placed {
        QTextLine line;
        double top;
    };
    std::vector<Placed> placed;
    double top = 0;
    textLayout.beginLayout();
    for (QTextLine line = textLayout.createLine(); line.isValid(); line = textLayout.createLine()) {
        line.setLineWidth(boxWidth);
        const double natural = line.ascent() + line.descent();
        const double height = natural * multiple;
        // The extra height of a line-height multiple goes above the line.
        line.setPosition(QPointF(0, top + height - natural));
        placed.push_back({line, top});
        top += height;
    }
    textLayout.endLayout();
    const double layoutHeight = std::max(std::ceil(top), 1.0);

    // Grapheme boundaries, so each glyph is attributed to the character it draws.
    std::vector<int> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, qtext);
    for (qsizetype b = 0; b >= 0; b = finder.toNextBoundary()) bounds.push_back(static_cast<int>(b));
    layout.characterOfUnit.assign(units, 0);
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b)
        for (int u = bounds[b]; u < bounds[b + 1] && u < static_cast<int>(units); ++u)
            layout.characterOfUnit[static_cast<std::size_t>(u)] = static_cast<int>(b);

    const double alignShare = style.alignment == TextBlockAlignment::center     ? 0.5
                              : style.alignment == TextBlockAlignment::trailing ? 1.0
                                                                                : 0.0;
    for (const Placed& p : placed) {
        Line line;
        const Extent extent = extentOf(p.line, qtext);
        line.width = extent.visible + extent.trailing;
        line.trailingWhitespace = extent.trailing;
        line.ascent = p.line.ascent();
        line.descent = p.line.descent();
        const double baselineDown = p.line.y() + p.line.ascent();
        line.baselineY = layoutHeight - baselineDown;
        line.originX = alignShare * (boxWidth - (line.width - line.trailingWhitespace));
        // The glyphs are the line's own shaping, each listed once: a ligature ("fi", "ffi")
        // is one glyph for several characters. It belongs to the first character whose
        // part of the line draws it. Equal glyphs at one place (a digit narrowed to nothing
        // and the same digit after it) belong to their characters in turn.
        const int from = p.line.textStart(), to = from + p.line.textLength();
        struct Owners {
            std::vector<int> characters;
            std::size_t next = 0;
        };
        std::map<PlacedGlyph, Owners> firstCharacter;
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const int start = bounds[b], end = bounds[b + 1];
            if (end <= from || start >= to) continue;
            for (const QGlyphRun& run : p.line.glyphRuns(start, end - start)) {
                const int fontIndex = layout.fonts.index(run.rawFont());
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size(); ++g)
                    firstCharacter[placedGlyph(fontIndex, glyphs[g], positions[g])].characters.push_back(start);
            }
        }
        int character = from;
        for (const QGlyphRun& run : p.line.glyphRuns()) {
            const int fontIndex = layout.fonts.index(run.rawFont());
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                if (auto found = firstCharacter.find(placedGlyph(fontIndex, glyphs[g], positions[g]));
                    found != firstCharacter.end()) {
                    Owners& owners = found->second;
                    character = owners.characters[std::min(owners.next, owners.characters.size() - 1)];
                    ++owners.next;
                }
                line.glyphs.push_back({glyphs[g],
                                       QPointF(line.originX - extent.start + positions[g].x(),
                                               layoutHeight - positions[g].y()),
                                       character, fontIndex});
            }
        }
        if (digits)
            for (Glyph& g : line.glyphs) {
                if (g.fontIndex != 0) continue;
                if (!qtext[static_cast<qsizetype>(g.characterIndex)].isDigit() || !isDigitGlyph(g.glyph)) continue;
                g.position.rx() += (digits->widest - digits->advances.at(g.glyph)) / 2;
            }
        if (!removed.empty()) {
            // The line is already aligned at its narrowed width. A centred line moves by half
            // the removed width, so the characters after the narrowed ones keep their places as
            // a cell grows or shrinks; a narrowed character is drawn where it would stand in
            // the line at full width.
            double sum = 0;
            for (const Glyph& g : line.glyphs)
                if (auto r = removed.find(g.characterIndex); r != removed.end()) sum += r->second;
            const bool leading = style.alignment == TextBlockAlignment::leading;
            const double b = style.alignment == TextBlockAlignment::center ? sum / 2 : 0;
            line.originX += b;
            double total = 0;
            for (Glyph& g : line.glyphs) {
                g.position.rx() += b;
                auto r = removed.find(g.characterIndex);
                if (r == removed.end()) continue;
                g.position.rx() += leading ? total : -(sum - total);
                total += r->second;
            }
        }
        layout.lines.push_back(std::move(line));
    }
    layout.size = QSizeF(boxWidth, layoutHeight);
    return layout;
}

}  // namespace tavlen
