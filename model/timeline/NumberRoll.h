#pragma once
// A number that runs from one value to another while a text overlay plays, shown
// with fixed decimals, optional thousands grouping, a prefix and a suffix.

#include "model/timeline/JsonCoding.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

enum class NumberRollStyle { count, odometer };

inline constexpr std::array<NumberRollStyle, 2> kAllNumberRollStyles{NumberRollStyle::count,
                                                                      NumberRollStyle::odometer};

std::string_view rawValue(NumberRollStyle s);

struct NumberRoll {
    double from = 0;
    double to = 0;
    int fractionDigits = 0;
    bool groupsThousands = true;
    std::string prefix;
    std::string suffix;
    NumberRollStyle style = NumberRollStyle::count;
    double duration = 1.5;  // seconds
    double delay = 0;       // seconds between the overlay's start and the roll's start

    // The most decimals a number is ever written with, whatever fractionDigits holds.
    static constexpr int mostDigitsWritten = 8;

    // Brings the fields into range: 0...4 digits, 0.1...20 s, 0...60 s delay, finite ends.
    void normalize();
    // The value shown t seconds after the overlay's start (eased, slowing to a stop).
    double value(double t) const;
    // The text of x with fractionDigits decimals ("," groups, "." point, whatever the locale).
    static std::string formatNumber(double x, int fractionDigits, bool groupsThousands);
    // The longer text of the two ends, signed when either is negative, without prefix or suffix.
    std::string widestText() const;

    json::Json toJson() const;
    static NumberRoll fromJson(const json::Json& j);

    friend bool operator==(const NumberRoll&, const NumberRoll&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(NumberRoll& roll);

}  // namespace tavlen

template <>
std::optional<tavlen::NumberRollStyle> tavlen::json::fromRaw<tavlen::NumberRollStyle>(std::string_view raw);

template <>
struct std::hash<tavlen::NumberRoll> {
    std::size_t operator()(const tavlen::NumberRoll& r) const noexcept;
};

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::NumberRollStyle> {
    static constexpr tavlen::NumberRollStyle fallbackCase = tavlen::NumberRollStyle::count;
    static std::optional<tavlen::NumberRollStyle> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::NumberRollStyle>(raw);
    }
};
