#pragma once
// The one reading and writing of colours in AI tool arguments: twelve names, "#RRGGBB" and
// "#RRGGBBAA" (the hash optional), and the words that mean no colour.
#include "core/subtitles/SubtitleColor.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

const std::map<std::string, SubtitleColor, std::less<>>& namedColors();
// Nothing for "none", "transparent", "clear" or an empty text; throws AIToolError for a text
// that is no colour.
std::optional<SubtitleColor> parseColorArgument(std::string_view text);
// "#RRGGBB", or "#RRGGBBAA" when alpha is below 0.999; components clamped to 0...1.
std::string hexColorString(double red, double green, double blue, double alpha);

}  // namespace tavlen
