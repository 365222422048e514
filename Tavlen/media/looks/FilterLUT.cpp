/*
 * Turns a look into a 3D colour table and, on request, into the text of a .cube file. grade gives
 * the numbers of a look, makeTable computes an output colour for each lattice point, and cubeData
 * blends that table with the neutral one by strength. Full-strength tables are built once per look
 * and shared through Cache under its lock; a strength in between gets a new table on every call,
 * so a caller that repeats one should keep the result, as FilterGrade does.
 */
#include "Tavlen/media/looks/FilterLUT.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tavlen::FilterLUT {

// The numbers fill Grade by position alone, so reordering its fields would silently change the
// looks.
Grade grade(FilterPreset preset) {
    switch (preset) {
        case FilterPreset::tealOrange: return {-0.02, 0.0, 0.03, 1.06, 1.0, 0.92, 1.0, 1.0, 1.0, 1.12, 1.1};
        case FilterPreset::coldIron: return {-0.015, 0.0, 0.012, 0.94, 1.0, 1.06, 1.0, 1.0, 1.0, 0.72, 1.18};
        case FilterPreset::warmSun: return {0.02, 0.012, 0.0, 1.05, 1.0, 0.93, 1.0, 1.02, 1.0, 1.06, 0.96};
        case FilterPreset::flatGrey: return {0.03, 0.03, 0.03, 0.95, 0.95, 0.95, 1.0, 1.0, 1.0, 0.78, 0.9};
        case FilterPreset::nightGold: return {-0.01, -0.02, -0.025, 1.04, 0.98, 0.88, 0.95, 0.93, 0.92, 0.95, 1.2};
        case FilterPreset::fadedFilm: return {0.055, 0.04, 0.05, 0.97, 0.95, 0.96, 1.0, 1.0, 1.0, 0.85, 0.85};
        case FilterPreset::coldWhite: return {0.0, 0.005, 0.015, 1.0, 1.02, 1.06, 1.08, 1.08, 1.08, 0.92, 1.02};
        case FilterPreset::mistBlue: return {0.02, 0.03, 0.05, 0.95, 0.98, 1.02, 1.03, 1.03, 1.03, 0.8, 0.88};
        case FilterPreset::inkShadow: return {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.98, 0.98, 0.98, 0.0, 1.3};
        case FilterPreset::neon: return {0.02, -0.01, 0.04, 1.05, 0.95, 1.12, 1.0, 1.0, 1.0, 1.45, 1.12};
    }
    // Reached only by a value outside the cases, which then grades like the neutral table.
    return {};
}

namespace {

double clamp01(double v) {
    // Written as a negated test so that a NaN also becomes 0.
    if (!(v > 0)) return 0;
    return v > 1 ? 1 : v;
}

}  // namespace

// Four floats per lattice point, red running fastest, then green, then blue. cubeFileText writes
// the entries in this order, which is the one a .cube file needs.
Table makeTable(const Grade& g) {
    Table out(tableFloats, 0.0f);
    const double black[3] = {g.blackRed, g.blackGreen, g.blackBlue};
    const double white[3] = {g.whiteRed, g.whiteGreen, g.whiteBlue};
    const double gamma[3] = {g.gammaRed, g.gammaGreen, g.gammaBlue};
    const double last = dimension - 1;
    std::size_t at = 0;
    for (int b = 0; b < dimension; ++b)
        for (int gr = 0; gr < dimension; ++gr)
            for (int r = 0; r < dimension; ++r) {
                const double in[3] = {r / last, gr / last, b / last};
                double y[3];
                // Input 0 lands on black and 1 on white: with 0.02 and 1.05, an input of 0.5 gives
                // 0.535. The clamp comes before the power because a negative base with a
                // fractional exponent gives NaN.
                for (int c = 0; c < 3; ++c)
                    y[c] = std::pow(clamp01(black[c] + (white[c] - black[c]) * in[c]), 1.0 / gamma[c]);
                // The weights add up to 1, so a grey keeps its value as L and saturation leaves it
                // alone.
                const double L = 0.2126 * y[0] + 0.7152 * y[1] + 0.0722 * y[2];
                // Dark colours take only part of a brightening, so black stays black.
                const double t = clamp01(8 * std::max({in[0], in[1], in[2]}));
                // A smooth ramp that reaches 1 once the brightest input channel is 0.125; at
                // 0.0625, t and w are both 0.5.
                const double w = t * t * (3 - 2 * t);
                for (int c = 0; c < 3; ++c) {
                    const double z = clamp01(g.contrast * (L + g.saturation * (y[c] - L) - 0.5) + 0.5);
                    // Only brightening is held back, as min lets a darker z through whole. With
                    // input 0.0625 and w 0.5, z 0.1025 gives 0.0825, while z 0.0425 stays 0.0425.
                    out[at + c] = static_cast<float>(std::min(z, in[c] + (z - in[c]) * w));
                }
                out[at + 3] = 1.0f;
                at += 4;
            }
    return out;
}

const SharedTable& neutralTable() {
    static const SharedTable table = std::make_shared<const Table>(makeTable(Grade{}));
    return table;
}

Cache& Cache::shared() {
    static Cache* cache = new Cache;  // kept for the process: tables may be in use at exit
    return *cache;
}

SharedTable Cache::table(FilterPreset preset) {
    // Held through the build, so two threads asking for a missing look build it once.
    std::lock_guard<std::mutex> guard(lock_);
    auto it = tables_.find(preset);
    if (it != tables_.end()) return it->second;
    // Stored as const, so callers can read a table without the lock after it is handed out.
    auto table = std::make_shared<const Table>(makeTable(grade(preset)));
    tables_.emplace(preset, table);
    return table;
}

SharedTable cubeData(FilterPreset preset, double strength) {
    if (!(strength > 0)) return neutralTable();
    // Only a strength within 0...1 is narrowed to a float: a huge one has no float.
    if (strength > 1) return Cache::shared().table(preset);
    const float a = static_cast<float>(strength);
    // A strength just under 1, such as 0.99999999, rounds to 1.0f and can share the full table.
    if (a >= 1.0f) return Cache::shared().table(preset);
    const Table& n = *neutralTable();
    const Table& f = *Cache::shared().table(preset);
    auto mixed = std::make_shared<Table>(tableFloats);
    // Moves from neutral toward the look: 0.5 and 0.7 at a = 0.25 give 0.55. The fourth float is 1
    // in both tables and stays 1.
    for (std::size_t i = 0; i < tableFloats; ++i) (*mixed)[i] = n[i] + a * (f[i] - n[i]);
    return mixed;
}

namespace {

// The strength as a whole percentage, halves away from zero; one that does not fit is
// written at the nearest end of the range, and one that is not a number as 0.
long long percentOf(double strength) {
    const double p = std::round(strength * 100);
    if (std::isnan(p)) return 0;
    // Kept below 2^63, about 9.22e18, because casting a larger double to long long is undefined.
    constexpr double top = 9.0e18;
    if (p >= top) return static_cast<long long>(top);
    if (p <= -top) return static_cast<long long>(-top);
    return static_cast<long long>(p);
}

void appendFixed6(std::string& out, float value) {
    char buffer[48];
    // to_chars ignores the locale, so the decimal sign is always a point. The longest finite float
    // takes 47 characters here, which fits the buffer.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    out.append(buffer, r.ptr);
}

}  // namespace

std::string cubeFileText(FilterPreset preset, double strength) {
    const SharedTable table = cubeData(preset, strength);
    const std::size_t entries = tableFloats / 4;
    std::string out;
    out.reserve(entries * 26 + 64);
    out += "# Tavlen ";
    out += rawValue(preset);
    out += " @ ";
    out += std::to_string(percentOf(strength));
    out += "%\nLUT_3D_SIZE ";
    out += std::to_string(dimension);
    out += '\n';
    // The fourth float of each entry is left out, since a .cube line holds three numbers.
    for (std::size_t i = 0; i < entries; ++i) {
        appendFixed6(out, (*table)[i * 4]);
        out += ' ';
        appendFixed6(out, (*table)[i * 4 + 1]);
        out += ' ';
        appendFixed6(out, (*table)[i * 4 + 2]);
        out += '\n';
    }
    return out;
}

}  // namespace tavlen::FilterLUT
