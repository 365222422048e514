/*
 * Turns numbers into ffmpeg text that does not depend on the locale, and builds from it the time
 * window of a filter.
 */
#include "Tavlen/media/overlays/ExportGraphNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tavlen::VideoEditExportGraph {

std::string number(double value) {
    const double rounded = std::round(value * 1000) / 1000;  // halves away from zero
    char buffer[64];
    // Whole values print without a point, so 2.0004 gives "2"; the bound keeps the cast inside the
    // 64-bit range.
    if (rounded == std::floor(rounded) && std::fabs(rounded) < 9.0e15) {
        auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(rounded));
        return std::string(buffer, r.ptr);
    }
    // "%g": six significant digits, trailing zeros dropped.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::general, 6);
    if (r.ec != std::errc{}) return "0";
    return std::string(buffer, r.ptr);
}

std::string enableWindow(double start, double end, double total) {
    const std::string S = number(start), E = number(end);
    // Compares the unrounded times, since rounding could move `end` across `total`.
    if (end >= total) return "enable='between(t," + S + "," + E + ")'";
    return "enable='gte(t," + S + ")*lt(t," + E + ")'";
}

}  // namespace tavlen::VideoEditExportGraph
