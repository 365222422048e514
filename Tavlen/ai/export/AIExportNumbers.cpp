/*
 * Formats numbers with std::to_chars and rounds them by decimal scaling, so the text does not
 * depend on the locale.
 */
#include "Tavlen/ai/export/AIExportNumbers.h"

#include <charconv>
#include <cmath>

namespace tavlen::AIExportNumbers {

std::string fixed(double value, int digits) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits).ptr;
    return std::string(buffer, end);
}

// 0 becomes "+0" and infinity "+inf", while -0.4 keeps its sign as "-0".
std::string signedWhole(double value) {
    std::string text = fixed(value, 0);
    if (!text.empty() && text.front() != '-' && text != "nan") text.insert(text.begin(), '+');
    return text;
}

// 1.25 with one digit scales to 12.5, rounds to 13 and gives 1.3.
double rounded(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

}  // namespace tavlen::AIExportNumbers
