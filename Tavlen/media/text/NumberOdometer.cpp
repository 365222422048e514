/*
 * Turns a number roll into wheel positions over time. The constructor works out the digits of both
 * ends and the role of each moving character in the widest text. frame() then combines band(), the
 * path of one wheel, with progress(), how far along it the wheel is, into cells keyed by UTF-16
 * offset. widthFactors() reads the same cells, so widths and positions agree at a given moment.
 */
#include "Tavlen/media/text/NumberOdometer.h"

#include "platform/text/Utf16.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

double easeOutCubic(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return 1 - (1 - x) * (1 - x) * (1 - x);
}

}  // namespace

// Commas and a minus sign are passed over without using up a place: "1,234.5" gives 4, 3, 2, 1 at
// places 0 to 3 and 5 at place -1.
std::map<int, int> NumberOdometer::digitsByPlace(double value, const NumberRoll& roll) {
    std::map<int, int> out;
    const std::string text = NumberRoll::formatNumber(value, roll.fractionDigits, roll.groupsThousands);
    const std::size_t point = text.find('.');
    const std::size_t integerEnd = point == std::string::npos ? text.size() : point;
    int place = 0;
    for (std::size_t i = integerEnd; i-- > 0;)
        if (isAsciiDigit(text[i])) out[place++] = text[i] - '0';
    if (point != std::string::npos) {
        place = -1;
        for (std::size_t i = point + 1; i < text.size(); ++i)
            if (isAsciiDigit(text[i])) out[place--] = text[i] - '0';
    }
    return out;
}

std::pair<std::map<std::int64_t, NumberOdometer::Role>, int> NumberOdometer::rolesFor(const NumberRoll& roll) {
    // The widest text is ASCII only, so a character's position is its UTF-16 offset.
    const std::string widest = roll.widestText();
    const std::int64_t base = platform::text::utf16Length(roll.prefix);
    const std::size_t point = widest.find('.');
    const std::size_t integerEnd = point == std::string::npos ? widest.size() : point;
    int n = 0;
    for (std::size_t i = 0; i < integerEnd; ++i)
        if (isAsciiDigit(widest[i])) ++n;
    std::map<std::int64_t, Role> out;
    // k counts down as digits pass, so a comma takes the place of the digit before it: in
    // "-1,234.5" the 1 gets place 3, the comma 3 and the 2 place 2.
    int k = n;
    for (std::size_t i = 0; i < widest.size(); ++i) {
        const char c = widest[i];
        const std::int64_t key = base + static_cast<std::int64_t>(i);
        if (c == '-') {
            out[key] = {Role::Kind::sign, 0};
        } else if (i < integerEnd) {
            if (isAsciiDigit(c)) out[key] = {Role::Kind::digit, --k};
            else if (c == ',') out[key] = {Role::Kind::separator, k};
        } else if (i > integerEnd && isAsciiDigit(c)) {
            out[key] = {Role::Kind::digit, static_cast<int>(integerEnd) - static_cast<int>(i)};
        }
    }
    return {out, n};
}

NumberOdometer::NumberOdometer(const NumberRoll& r) : roll(r) {
    startDigits = digitsByPlace(roll.from, roll);
    endDigits = digitsByPlace(roll.to, roll);
    auto [rs, n] = rolesFor(roll);
    roles = std::move(rs);
    integerDigits = n;
    auto signed_ = [&](double v) {
        std::string t = NumberRoll::formatNumber(v, roll.fractionDigits, roll.groupsThousands);
        return !t.empty() && t[0] == '-';
    };
    negative = {signed_(roll.from), signed_(roll.to)};
}

NumberOdometer::Band NumberOdometer::band(int place) const {
    const double dir = roll.from > roll.to ? -1 : 1;
    // One turn per full 10 steps of this place, at most 3: from 0 to 250 the ones wheel runs from
    // -30 to 0 and the tens wheel from -20, which is its blank, to 5.
    double turns = std::floor(std::fabs(roll.to - roll.from) / std::pow(10.0, place + 1));
    if (!std::isfinite(turns)) turns = 3;
    turns = std::min(turns, 3.0);
    auto s = startDigits.find(place);
    auto e = endDigits.find(place);
    double start = (s != startDigits.end() ? s->second : 0) - 10 * dir * turns;
    if (s != startDigits.end() && e != endDigits.end()) return {start, double(e->second), std::nullopt};
    if (s != startDigits.end()) {
        // A vanishing digit stops at its blank. That is 0 unless the wheel already starts there:
        // from 100 to 5 the tens run from 0 to -1.
        const double end = start == 0 ? dir : 0;
        return {start, end, static_cast<int>(end)};
    }
    if (e != endDigits.end()) {
        // Without this step an arriving 0 would be blank at its own end: from 5 to 100 the tens
        // run from -1 to 0.
        if (start == e->second) start -= dir;
        return {start, double(e->second), static_cast<int>(start)};
    }
    return {start, 0, std::nullopt};
}

double NumberOdometer::progress(int place, double time) const {
    if (!(roll.duration > 0)) return time < roll.delay ? 0 : 1;
    // Higher places stop sooner: place 3 leads by 0.36, so it arrives when the eased time reaches
    // 0.64, about 29% into the duration.
    const double lead = std::min(0.12 * std::max(place, 0), 0.5);
    const double e = easeOutCubic((time - roll.delay) / roll.duration);
    return std::min(e / std::max(1 - lead, 0.0001), 1.0);
}

OdometerFrame NumberOdometer::frame(double time) const {
    OdometerFrame f;
    struct Wheel {
        Band band;
        double position;
    };
    std::map<int, Wheel> wheels;
    for (const auto& [key, role] : roles) {
        if (role.kind != Role::Kind::digit) continue;
        const Band b = band(role.place);
        const double q = progress(role.place, time);
        // Measured back from the end so that q = 1 gives exactly b.end; the drawing compares
        // positions with the blank for equality.
        const double position = b.end - (b.end - b.start) * (1 - q);
        f.cells[key] = OdometerCell::digit(position, b.blank);
        wheels[role.place] = {b, position};
    }
    for (const auto& [key, role] : roles) {
        if (role.kind == Role::Kind::separator) {
            auto w = wheels.find(role.place);
            if (w == wheels.end() || !w->second.band.blank) continue;
            const double b = *w->second.band.blank;
            const double d = std::fabs(w->second.position - b);
            if (d >= 1) continue;
            // The comma moves with its digit: from 0 to 1,000 the blank is 0 and the other end 1,
            // so it comes in from below.
            const double r = w->second.band.end == b ? w->second.band.start : w->second.band.end;
            f.cells[key] = OdometerCell::rider(d, r < b ? 1 : -1);
        } else if (role.kind == Role::Kind::sign && negative.first != negative.second) {
            // The sign is timed as one more place to the left of the top digit.
            const double q = progress(integerDigits, time);
            const bool leaving = negative.first;
            const double up = roll.from <= roll.to ? 1 : -1;
            f.cells[key] = OdometerCell::rider(leaving ? 1 - q : q, leaving ? up : -up);
        }
    }
    return f;
}

std::map<std::int64_t, double> OdometerFrame::widthFactors() const {
    std::map<std::int64_t, double> out;
    for (const auto& [key, cell] : cells) {
        if (cell.kind == OdometerCell::Kind::digit) {
            // A character without an entry keeps its full width.
            if (!cell.blank) continue;
            const double d = std::fabs(cell.position - *cell.blank);
            if (d < 1) out[key] = d;
        } else if (cell.visibility <= 0) {
            out[key] = 0;
        } else if (cell.visibility < 1) {
            out[key] = cell.visibility;
        }
    }
    return out;
}

}  // namespace tavlen
