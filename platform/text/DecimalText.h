#pragma once
// Number text that programs and people read back alike: the shortest digits that give the same
// double again, without the locale, and always with a fraction ("1000.0", "7.5", "-1.0").
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace platform::text {

inline std::string decimalWithFraction(double value) {
    std::array<char, 400> buffer{};
    // Plain digits up to 2^53 (so 1000000 reads 1000000.0, not 1e+06); an exponent beyond, or
    // for tiny fractions. "inf" and "nan" stay as they are.
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    auto [end, error] = plain ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
                              : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace platform::text
