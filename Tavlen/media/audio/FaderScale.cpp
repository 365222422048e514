/*
 * Converts between linear gain, decibels and a horizontal position, with fixed results for input
 * that is not finite, so callers need no checks of their own.
 */
#include "Tavlen/media/audio/FaderScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen::FaderScale {

double decibels(double g) {
    if (!std::isfinite(g) || !(g > 0)) return floorDB;
    return std::clamp(20 * std::log10(g), floorDB, ceilingDB);
}

double gain(double db) {
    if (!std::isfinite(db)) return 1;
    if (db <= floorDB) return 0;
    // The power at the ceiling may round slightly past 2; the outer min keeps the bound exact.
    return std::min(std::pow(10.0, std::min(db, ceilingDB) / 20), 2.0);
}

double position(double db, double width) {
    const double usable = std::max(width - 10, 1.0);
    const double c = std::isfinite(db) ? std::clamp(db, floorDB, ceilingDB) : 0.0;
    // Width 110 leaves 100 usable: 0 dB lands at 100 * 60 / 66.0206 + 5, about 95.9.
    return usable * (c - floorDB) / rangeDB + 5;
}

std::string label(double db) {
    if (db <= floorDB) return "\u2212\u221e dB";
    char digits[32];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, db, std::chars_format::fixed, 1);
    std::string out;
    for (const char* p = digits; p != end; ++p) {
        if (*p == '-')
            out += "\u2212";
        else
            out += *p;
    }
    return out + " dB";
}

}  // namespace tavlen::FaderScale
