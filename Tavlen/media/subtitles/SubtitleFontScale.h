#pragma once
// The faces subtitle text is drawn with, sized the way the burn-in renderer sizes them: a font
// size is the height of one line (the face's Windows ascent plus descent from its OS/2 table),
// not the em, so a face with tall ascenders draws smaller glyphs than its em would suggest. A
// text is split into runs by the face that draws each character (the style's face, else the
// fallback face the renderer takes), each with the factor that turns the font size into that
// face's em. Measuring and drawing share this, so the preview shows the lines burned in.
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleFontOverride.h"
#include "core/subtitles/SubtitleTextRange.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen::SubtitleFontScale {

// A stretch of text drawn with one face.
struct Run {
    SubtitleTextRange range;  // UTF-16 units of the text
    std::string fontName;     // the style's font name, else the fallback face's PostScript name
    double scale = 1;         // multiplier of the font size: the face's em per unit of line height
    std::optional<std::string> burnFamily;  // the family the burn-in must name for the stretch
    friend bool operator==(const Run&, const Run&) = default;
};

struct FaceMetrics {
    double scale = 1;          // units per em / (winAscent + winDescent)
    double ascentShare = 0.8;  // part of the line height above the baseline
    friend bool operator==(const FaceMetrics&, const FaceMetrics&) = default;
};

// The runs of a text in the style's face and traits, in text order, covering every UTF-16
// unit once; a surrogate pair is never split.
std::vector<Run> runs(const std::string& text, const BurnInStyle& style);

// Cached per face name and traits for the process; safe on any thread.
FaceMetrics faceMetrics(const std::string& fontName, bool bold, bool italic);

// The largest of the style face's scale and the scales of the runs of "中文" in the style: the
// line capacity multiplies the font size by it.
double largestScale(const BurnInStyle& style);

// One override per run that names a burn family, in run order.
std::vector<SubtitleFontOverride> fontOverrides(const std::string& text, const BurnInStyle& style);

}  // namespace tavlen::SubtitleFontScale
