#pragma once
// Width estimates of subtitle lines without a font: full-width characters (CJK ideographs,
// Hangul syllables, full-width forms) count twice as wide as the rest.
#include <string_view>

namespace tavlen::SubtitleLineMeasure {

// Full-width character units: 1 per full-width scalar, 0.5 per other scalar; line feeds skipped.
double units(std::string_view text);
// Estimated ems: 1 per full-width scalar, 0.3 per space, 0.6 per other scalar; line feeds skipped.
double ems(std::string_view text);
// More than half of the visible scalars are full-width.
bool isMostlyFullWidth(std::string_view text);
bool isFullWidth(char32_t scalar);

}  // namespace tavlen::SubtitleLineMeasure
