#pragma once
// The faces subtitle text is drawn with, sized the way the burn-in renderer sizes them: a
// font size is the height of one line (ascent plus descent), not the em, so a face with tall
// ascenders draws smaller glyphs than its em would suggest. Measuring and drawing share this
// so that the preview shows the lines that are burned in.
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleTextRange.h"

#include <QFont>

#include <string>
#include <vector>

namespace tavlen::SubtitleFontScale {

// A stretch of text drawn with one face.
struct Run {
    SubtitleTextRange range;
    std::string fontName;
    double scale = 1;           // multiplier of the font size
    std::string burnInFamily;   // the family the burn-in names for the stretch
    friend bool operator==(const Run&, const Run&) = default;
};

struct FaceMetrics {
    double scale = 1;        // em per unit of line height (font size)
    double ascentShare = 0.8;  // part of the line height above the baseline
    friend bool operator==(const FaceMetrics&, const FaceMetrics&) = default;
};

// Pixel size at which every face is laid out; results are scaled linearly from it, so
// fractional sizes measure exactly and hinting plays no part.
inline constexpr int kUnitPixelSize = 1000;

// The runs of a text: the style's face over the whole text.
std::vector<Run> runs(const std::string& text, const BurnInStyle& style);
// The largest run scale a text can get.
double largestScale(const std::string& text);

// Cached per face; safe on any thread.
FaceMetrics faceMetrics(const std::string& fontName, bool bold, bool italic);

// The face at kUnitPixelSize × its em scale, with the style's traits and kerning off: one
// unit of its line height is kUnitPixelSize. Multiply its lengths by size / kUnitPixelSize.
QFont unitFont(const std::string& fontName, bool bold, bool italic);

}  // namespace tavlen::SubtitleFontScale
