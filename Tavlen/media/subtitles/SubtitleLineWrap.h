#pragma once
// The one line wrap of burned-in subtitles. The preview draws the lines it gives and the
// burn-in export writes the same lines into its subtitle file, so both show the same rows.
// Latin text breaks at word starts, greedily, and then evens out neighbouring lines; CJK
// paragraphs break at the places their line-breaking customs allow. Lengths are in the units
// of the font size handed in (reference-frame pixels for the burn-in).
#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitleShaper.h"

#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleTextRange.h"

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

// One paragraph with the faces and em sizes of its stretches.
struct Paragraph {
    std::u16string text;
    std::vector<SubtitleShaper::Piece> pieces;
    double letterSpacing = 0;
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
// The preview draws these lines and the burn-in export writes them. Margins wider than the
// frame leave `minimumWidth` (reference units) to wrap in.
std::vector<Line> burnInLines(const std::string& text, const BurnInStyle& style,
                              const std::optional<SubtitleLayout>& layout,
                              const std::vector<SubtitleTextRange>& highlights, double highlightScale,
                              double referenceWidth, double minimumWidth = 20.0);

// The lines' texts joined by line feeds, with the highlight ranges moved onto that text.
std::pair<std::string, std::vector<SubtitleTextRange>> prewrap(const std::vector<Line>& lines, const std::string& text,
                                                               const std::vector<SubtitleTextRange>& highlights);

// The paragraph of `text` at UTF-16 `range`, with the faces of the runs at the font size times
// each run's scale (and the highlights drawn larger when `highlightScale` is not 1).
Paragraph paragraph(const std::string& text, SubtitleTextRange range, const std::vector<SubtitleFontScale::Run>& runs,
                    const BurnInStyle& style, const std::vector<SubtitleTextRange>& highlights, double fontSize,
                    double kerning, double highlightScale);

// The paragraphs of `text` at each of the ranges, as `paragraph` gives them one by one, for the
// cost of one pass over the text.
std::vector<Paragraph> paragraphs(const std::string& text, const std::vector<SubtitleTextRange>& ranges,
                                  const std::vector<SubtitleFontScale::Run>& runs, const BurnInStyle& style,
                                  const std::vector<SubtitleTextRange>& highlights, double fontSize, double kerning,
                                  double highlightScale);

// The paragraph laid out on one line: the glyphs the preview draws.
std::vector<SubtitleShaper::Glyph> shaped(const Paragraph& paragraph);

// The steps of the wrap. A true break flag on glyph i starts a new line there.
std::vector<Glyph> glyphs(const Paragraph& paragraph);
std::vector<Line> lines(const Paragraph& paragraph, double width);
void greedyBreaks(const std::vector<Glyph>& glyphs, std::vector<bool>& breaks, double width);
void balanceBreaks(const std::vector<Glyph>& glyphs, std::vector<bool>& breaks);
std::vector<Line> lines(const std::vector<Glyph>& glyphs, const std::vector<bool>& breaks, std::int64_t length);
Line line(std::size_t from, std::size_t to, const std::vector<Glyph>& glyphs, std::int64_t length);

// Rows of a CJK paragraph: the fewest rows whose ink fits `width`, the most even among them at
// the cheapest break places (SubtitleRowBreaks). All false when one row suffices or no set of
// breaks fits. `text` is the paragraph (UTF-8).
std::vector<bool> balancedBreaks(const std::vector<Glyph>& glyphs, const std::string& text, double width);
// Its steps. Cuts are glyph indices where a row may begin: 0, the glyphs with a cost, the count.
std::vector<std::optional<double>> breakCosts(const std::vector<Glyph>& glyphs, const std::string& text, double width);
std::optional<double> inkWidth(std::size_t from, std::size_t to, const std::vector<Glyph>& glyphs,
                               const std::vector<std::size_t>& cuts);
std::optional<int> minimumRowCount(const std::vector<Glyph>& glyphs, const std::vector<std::size_t>& cuts, double width);
std::optional<std::vector<std::size_t>> balancedCuts(int rows, const std::vector<std::optional<double>>& costs,
                                                     const std::vector<Glyph>& glyphs,
                                                     const std::vector<std::size_t>& cuts, double width);

}  // namespace tavlen::SubtitleLineWrap
