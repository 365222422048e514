/*
 * Reads numbers from text and writes them back without regard to the locale. The parsers are
 * all-or-nothing: the whole text must be a number, and blanks around it must be trimmed
 * beforehand, or the result is nullopt.
 */
#include "core/media/TextScan.h"

#include <charconv>
#include <cmath>

namespace tavlen::TextScan {

std::string_view trimSpacesAndTabs(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // std::from_chars takes no leading plus, so it is removed here. A second sign must then be
    // refused by hand, or "+-5" would read as -5.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer check refuses leftovers, as in "1.5x" or "1,5". The words "inf" and "nan" do
    // parse, so a caller can receive a value that is not finite.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parse with the sign in place so that INT64_MIN still fits.
    std::string digits = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string formatNumber(double value) {
    char buf[64];
    // Below 1e15 a whole double is exact and fits long long, so 1920.0 gives "1920" and not an
    // exponent form. Anything else gets six significant digits: 29.97003 gives "29.97".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        return std::string(buf, ec == std::errc() ? ptr : buf);
    }
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

}  // namespace tavlen::TextScan
