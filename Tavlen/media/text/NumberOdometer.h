#pragma once
// The rolling-number plan of an odometer-style number: which character is which wheel,
// where each wheel starts and stops, and the state of every moving character at a moment.
// Plain values, no drawing.

#include "model/timeline/NumberRoll.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavlen {

// One character of the moving number at one moment.
struct OdometerCell {
    enum class Kind { digit, rider };
    Kind kind = Kind::digit;
    double position = 0;             // digit: wheel position (shows position mod 10)
    std::optional<int> blank;        // digit: the position that shows nothing
    double visibility = 0;           // rider: 0 hidden ... 1 shown
    double direction = 1;            // rider: +1 hides above, -1 below

    static OdometerCell digit(double position, std::optional<int> blank) {
        return {Kind::digit, position, blank, 0, 1};
    }
    static OdometerCell rider(double visibility, double direction) {
        return {Kind::rider, 0, std::nullopt, visibility, direction};
    }
    friend bool operator==(const OdometerCell&, const OdometerCell&) = default;
};

// Cells keyed by UTF-16 offset in the drawn text; characters without one are drawn as laid out.
struct OdometerFrame {
    std::map<std::int64_t, OdometerCell> cells;

    // How far each appearing or vanishing character is narrowed (0...1, exclusive of 1).
    std::map<std::int64_t, double> widthFactors() const;

    friend bool operator==(const OdometerFrame&, const OdometerFrame&) = default;
};

struct NumberOdometer {
    struct Role {
        enum class Kind { digit, separator, sign };
        Kind kind = Kind::digit;
        int place = 0;  // digit: its place; separator: the place of the digit to its left
        friend bool operator==(const Role&, const Role&) = default;
    };
    struct Band {
        double start = 0;
        double end = 0;
        std::optional<int> blank;
        friend bool operator==(const Band&, const Band&) = default;
    };

    NumberRoll roll;
    std::map<std::int64_t, Role> roles;
    std::map<int, int> startDigits;
    std::map<int, int> endDigits;
    int integerDigits = 0;
    std::pair<bool, bool> negative{false, false};

    explicit NumberOdometer(const NumberRoll& roll);

    OdometerFrame frame(double time) const;
    Band band(int place) const;
    double progress(int place, double time) const;

    // Places 0, 1, ... before the point (right to left) and -1, -2, ... after it.
    static std::map<int, int> digitsByPlace(double value, const NumberRoll& roll);
    // Roles of the widest text's characters keyed by UTF-16 offset after the prefix, and
    // the number of integer digits.
    static std::pair<std::map<std::int64_t, Role>, int> rolesFor(const NumberRoll& roll);
};

}  // namespace tavlen
