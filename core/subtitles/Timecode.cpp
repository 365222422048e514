#include "core/subtitles/Timecode.h"

#include <cmath>
#include <cstdint>

#include "core/subtitles/SubtitleText.h"

namespace tavlen::Timecode {
namespace {

using subtitle_text::appendInteger;
using subtitle_text::parseInteger;

std::optional<std::int64_t> nonNegative(std::string_view s) {
    auto v = parseInteger(s);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

// seconds * scale rounded half away from zero, with NaN, negatives, infinities and values
// beyond the 64-bit range clamped before the cast.
std::int64_t scaledCount(double seconds, double scale) {
    double v = std::round(seconds * scale);
    if (!(v > 0)) return 0;  // negative, zero or NaN
    if (v >= 9223372036854775807.0) return INT64_MAX;
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::optional<double> parse(std::string_view text) {
    const auto trimmed = subtitle_text::trimWhitespace(text);
    // Two fields (minutes, seconds) or three (hours first), empty ones kept.
    std::string_view fields[3];
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        if (i == trimmed.size() || trimmed[i] == ':') {
            if (count == 3) return std::nullopt;
            fields[count++] = trimmed.substr(start, i - start);
            start = i + 1;
            if (i == trimmed.size()) break;
        }
    }
    if (count < 2) return std::nullopt;

    // The last field: whole seconds and a fraction, cut at "," and ".", empty pieces dropped.
    const std::string_view last = fields[count - 1];
    if (last.empty()) return std::nullopt;
    std::string_view pieces[2];
    std::size_t pieceCount = 0;
    start = 0;
    for (std::size_t i = 0; i <= last.size(); ++i) {
        if (i == last.size() || last[i] == ',' || last[i] == '.') {
            if (i > start) {
                if (pieceCount == 2) return std::nullopt;
                pieces[pieceCount++] = last.substr(start, i - start);
            }
            start = i + 1;
        }
    }
    if (pieceCount != 2) return std::nullopt;

    auto seconds = nonNegative(pieces[0]);
    if (!seconds) return std::nullopt;
    const std::string_view fraction = pieces[1];
    if (fraction.empty() || fraction.size() > 3) return std::nullopt;
    std::int64_t f = 0;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        f = f * 10 + (c - '0');
    }
    const std::int64_t millis = fraction.size() == 1 ? f * 100 : fraction.size() == 2 ? f * 10 : f;

    const std::string_view minutesField = fields[count - 2];
    if (minutesField.empty()) return std::nullopt;
    auto minutes = nonNegative(minutesField);
    if (!minutes) return std::nullopt;

    double value = static_cast<double>(millis) / 1000.0 + static_cast<double>(*seconds) +
                   static_cast<double>(*minutes) * 60.0;
    if (count == 3) {
        if (fields[0].empty()) return std::nullopt;
        auto hours = nonNegative(fields[0]);
        if (!hours) return std::nullopt;
        value += static_cast<double>(*hours) * 3600.0;
    }
    return value;
}

void appendMillis(std::string& out, double seconds, char separator) {
    const std::int64_t ms = scaledCount(seconds, 1000.0);
    appendInteger(out, ms / 3600000, 2);
    out.push_back(':');
    appendInteger(out, (ms / 60000) % 60, 2);
    out.push_back(':');
    appendInteger(out, (ms / 1000) % 60, 2);
    out.push_back(separator);
    appendInteger(out, ms % 1000, 3);
}

void appendASS(std::string& out, double seconds) {
    const std::int64_t cs = scaledCount(seconds, 100.0);
    appendInteger(out, cs / 360000, 1);
    out.push_back(':');
    appendInteger(out, (cs / 6000) % 60, 2);
    out.push_back(':');
    appendInteger(out, (cs / 100) % 60, 2);
    out.push_back('.');
    appendInteger(out, cs % 100, 2);
}

std::string formatMillis(double seconds, char separator) {
    std::string out;
    appendMillis(out, seconds, separator);
    return out;
}

std::string formatASS(double seconds) {
    std::string out;
    appendASS(out, seconds);
    return out;
}

}  // namespace tavlen::Timecode
