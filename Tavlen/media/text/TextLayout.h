#pragma once
// A text overlay's text turned into positioned glyphs for a canvas of a given pixel size:
// the style's font scaled to the canvas, fallback fonts, line breaking in the box width,
// alignment, line height and letter spacing, plus equal digit cells for rolling numbers.
// Coordinates: canvas pixels, x to the right from the box's left edge, y upward from its
// bottom edge.

#include "model/timeline/TextOverlay.h"

#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TextLayoutFonts {
    std::vector<QRawFont> fonts;   // the overlay's font first, then fallbacks in order of first use
    std::vector<bool> colorFlags;  // the font draws colour glyphs (emoji)

    // Its index, appending it when no equal font is listed yet.
    int index(const QRawFont& font);

    static bool sameFont(const QRawFont& a, const QRawFont& b);
    static bool hasColorGlyphs(const QRawFont& font);
    friend bool operator==(const TextLayoutFonts& a, const TextLayoutFonts& b);
};

struct TextLayout {
    struct Glyph {
        quint32 glyph = 0;
        QPointF position;
        std::int64_t characterIndex = 0;  // UTF-16 offset of the character it draws
        int fontIndex = 0;
        friend bool operator==(const Glyph&, const Glyph&) = default;
    };
    struct Line {
        std::vector<Glyph> glyphs;
        double baselineY = 0;
        double originX = 0;
        double width = 0;  // trailing white space included
        double ascent = 0;
        double descent = 0;
        double trailingWhitespace = 0;
        friend bool operator==(const Line& a, const Line& b) {
            return a.glyphs == b.glyphs && a.baselineY == b.baselineY && a.originX == b.originX &&
                   a.width == b.width && a.ascent == b.ascent && a.descent == b.descent;
        }
    };
    struct DigitMetrics {
        std::array<quint32, 10> glyphs{};    // of the characters 0 to 9
        std::map<quint32, double> advances;  // per digit glyph
        double widest = 0;
    };

    QSizeF size;
    std::vector<Line> lines;
    TextLayoutFonts fonts;
    // The character (grapheme, from 0) of each UTF-16 unit of the laid-out text.
    std::vector<int> characterOfUnit;

    // Per-character progress of the glyph's character; 1 when the list has no entry for it.
    double progressOf(const Glyph& glyph, const std::vector<double>& progress) const;

    // `replacement` is drawn instead of the overlay's text; `widthFactors` narrows the
    // characters at those UTF-16 offsets to that share of their advance.
    static TextLayout make(const TextOverlay& overlay, const std::optional<std::string>& replacement,
                           const std::map<std::int64_t, double>& widthFactors, double canvasWidth,
                           double canvasHeight);
    // The same without the per-thread store of recent layouts.
    static TextLayout makeUncached(const TextOverlay& overlay, const std::optional<std::string>& replacement,
                           const std::map<std::int64_t, double>& widthFactors, double canvasWidth,
                           double canvasHeight);
    // Union of the boxes of the lines that have glyphs; a null rectangle when none has.
    static QRectF lineBounds(const std::vector<Line>& lines);
    static std::optional<DigitMetrics> digitMetrics(const QRawFont& font);

    friend bool operator==(const TextLayout& a, const TextLayout& b) {
        return a.size == b.size && a.lines == b.lines && a.fonts == b.fonts;
    }
};

}  // namespace tavlen
