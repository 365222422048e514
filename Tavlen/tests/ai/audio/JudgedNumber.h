#pragma once
// A number a judge printed (ffmpeg's astats, silencedetect, ffprobe), found by a pattern whose
// first group holds it and read without the locale; NaN when the pattern finds nothing.
#include <cmath>
#include <locale>
#include <regex>
#include <sstream>
#include <string>

namespace tavlen::testing {

inline double judgedNumber(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return NAN;
    std::istringstream in(m[1].str());
    in.imbue(std::locale::classic());
    double v = NAN;
    in >> v;
    return v;
}

}  // namespace tavlen::testing
