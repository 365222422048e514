#pragma once
// The one line wrap of burned-in subtitles. The preview draws the lines it gives and the
// burn-in export writes the same lines into its subtitle file, so both show the same rows.
// Latin text breaks at word starts, greedily, and then evens out neighbouring lines; CJK
// paragraphs break at the places their line-breaking customs allow. Lengths are in the units
// of the font size handed in (reference-frame pixels for the burn-in).
#include "Tavlen/media/subtitles/SubtitleFontScale.h"

#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleTextRange.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen::SubtitleLineWrap {

struct Glyph {
    std::int64_t index = 0;  // UTF-16 offset of the glyph's character in its paragraph
    bool isSpace = false;    // the character is U+0020
    double advance = 0;
    double inkLeft = 0;
    double inkRight = 0;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

struct Line {
    SubtitleTextRange range;  // UTF-16 units of the whole text
    double width = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

// One paragraph with its faces: formats hold unit fonts (SubtitleFontScale::unitFont), and
// every length the layout gives is multiplied by `factor` (font size / unit pixel size).
struct Paragraph {
    QString text;
    QFont base;
    QList<QTextLayout::FormatRange> formats;
    double factor = 1;
};

struct Metrics {
    double above = 0;    // line part above the baseline
    double below = 0;    // line part below it
    double ascent = 0;   // largest ascent of the faces
    double descent = 0;  // largest descent
    friend bool operator==(const Metrics&, const Metrics&) = default;
};

std::vector<Line> wrap(const std::string& text, const std::vector<SubtitleFontScale::Run>& runs,
                       const BurnInStyle& style, const std::vector<SubtitleTextRange>& highlights, double fontSize,
                       double kerning, double width, double highlightScale);

Metrics lineMetrics(const std::vector<SubtitleFontScale::Run>& runs, const std::string& text,
                    const BurnInStyle& style, double fontSize);

// The lines of one burned-in block on a reference frame `referenceWidth` wide: the style's
// size times the layout's scale, the width between the margins, the style's letter spacing.
// The preview draws these lines and the burn-in export writes them.
std::vector<Line> burnInLines(const std::string& text, const BurnInStyle& style,
                              const std::optional<SubtitleLayout>& layout,
                              const std::vector<SubtitleTextRange>& highlights, double highlightScale,
                              double referenceWidth);

// The lines' texts joined by line feeds, with the highlight ranges moved onto that text.
std::pair<std::string, std::vector<SubtitleTextRange>> prewrap(const std::vector<Line>& lines, const std::string& text,
                                                               const std::vector<SubtitleTextRange>& highlights);

// The paragraph of `text` at UTF-16 `range`, with the faces of the runs (and the highlights
// drawn larger when `highlightScale` is not 1).
Paragraph paragraph(const std::string& text, SubtitleTextRange range, const std::vector<SubtitleFontScale::Run>& runs,
                    const BurnInStyle& style, const std::vector<SubtitleTextRange>& highlights, double fontSize,
                    double kerning, double highlightScale);

// The steps of the wrap. A true break flag on glyph i starts a new line there.
std::vector<Glyph> glyphs(const Paragraph& paragraph);
// Lays `paragraph` out on one unbroken line of `layout` (made of its text and base font); false
// when the layout has no line to give.
bool layOutOnOneLine(const Paragraph& paragraph, QTextLayout& layout, QTextLine& line);
std::vector<Line> lines(const Paragraph& paragraph, double width);
void greedyBreaks(const std::vector<Glyph>& glyphs, std::vector<bool>& breaks, double width);
void balanceBreaks(const std::vector<Glyph>& glyphs, std::vector<bool>& breaks);
// Breaks of a CJK paragraph; all false when it fits on one line or no set of breaks fits.
std::vector<bool> cjkBreaks(const std::vector<Glyph>& glyphs, const QString& text, double width);
std::vector<Line> lines(const std::vector<Glyph>& glyphs, const std::vector<bool>& breaks, std::int64_t length);
Line line(std::size_t from, std::size_t to, const std::vector<Glyph>& glyphs, std::int64_t length);

}  // namespace tavlen::SubtitleLineWrap
