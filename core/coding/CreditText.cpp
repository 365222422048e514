#include "core/coding/CreditText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tavlen {

std::string formatCredits(double credits) {
    // Without the locale: the AI reads these numbers back, and a German locale writes "1,5".
    if (std::isnan(credits)) return "nan";
    if (std::isinf(credits)) return credits > 0 ? "inf" : "-inf";
    if (credits == 0) return "0";  // minus zero too
    std::array<char, 400> text{};
    const bool whole = credits == std::floor(credits);
    const auto end = std::to_chars(text.data(), text.data() + text.size(), credits, std::chars_format::fixed, whole ? 0 : 1);
    return std::string(text.data(), end.ptr);
}

}  // namespace tavlen

namespace tavlen {

std::string formatUSD(double dollars) {
    if (!std::isfinite(dollars) || dollars < 0) return "—";
    std::array<char, 400> text{};
    if (dollars == 0) return "$0.00";  // minus zero too
    if (dollars >= 0.01) {
        const auto end = std::to_chars(text.data(), text.data() + text.size(), dollars, std::chars_format::fixed, 2);
        return "$" + std::string(text.data(), end.ptr);
    }
    const auto end = std::to_chars(text.data(), text.data() + text.size(), dollars, std::chars_format::fixed, 4);
    std::string s(text.data(), end.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Every digit was zero: only the point is left.
    if (!s.empty() && s.back() == '.') return "<$0.0001";
    return "$" + s;
}

}  // namespace tavlen
