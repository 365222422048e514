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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The form every SRT timing line holds, "H:MM:SS,mmm" (one or two hour digits, "," or ".",
// one to three fraction digits) and nothing around it, read without splitting; anything
// else gives nothing and takes the general path. The sum is formed in the general path's
// order, so both give the same double.
std::optional<double> parseCommonForm(std::string_view t) {
    const std::size_t n = t.size();
    std::size_t h = 0;
    while (h < n && h < 3 && isDigit(t[h])) ++h;
    if (h == 0 || h > 2 || n < h + 8 || n > h + 10) return std::nullopt;
    if (t[h] != ':' || !isDigit(t[h + 1]) || !isDigit(t[h + 2]) || t[h + 3] != ':' || !isDigit(t[h + 4]) ||
        !isDigit(t[h + 5]) || (t[h + 6] != ',' && t[h + 6] != '.'))
        return std::nullopt;
    std::int64_t f = 0;
    for (std::size_t i = h + 7; i < n; ++i) {
        if (!isDigit(t[i])) return std::nullopt;
        f = f * 10 + (t[i] - '0');
    }
    const std::size_t digits = n - (h + 7);
    const std::int64_t millis = digits == 1 ? f * 100 : digits == 2 ? f * 10 : f;
    const std::int64_t hours = h == 1 ? t[0] - '0' : (t[0] - '0') * 10 + (t[1] - '0');
    const std::int64_t minutes = (t[h + 1] - '0') * 10 + (t[h + 2] - '0');
    const std::int64_t seconds = (t[h + 4] - '0') * 10 + (t[h + 5] - '0');
    double value = static_cast<double>(millis) / 1000.0 + static_cast<double>(seconds) +
                   static_cast<double>(minutes) * 60.0;
    value += static_cast<double>(hours) * 3600.0;
    return value;
}

}  // namespace

std::optional<double> parse(std::string_view text) {
    if (auto common = parseCommonForm(text)) return common;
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
