#pragma once
// SRT, WebVTT, ASS and SSA time stamps.
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::Timecode {

// [[H:]M:]S followed by ',' or '.' and 1-3 fraction digits; seconds, or nothing.
std::optional<double> parse(std::string_view text);
// HH:MM:SS<sep>mmm. Negative times give zero; NaN, infinities and huge values are clamped.
std::string formatMillis(double seconds, char separator);
// H:MM:SS.cc, clamped like formatMillis.
std::string formatASS(double seconds);
// The same, appended to `out` (the writers build whole files this way).
void appendMillis(std::string& out, double seconds, char separator);
void appendASS(std::string& out, double seconds);

}  // namespace tavlen::Timecode
