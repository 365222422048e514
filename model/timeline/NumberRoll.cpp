/*
 * Works out the number a roll shows at a given moment, turns numbers into text, and saves, loads,
 * repairs and hashes the roll's settings. value gives the eased number for a time and formatNumber
 * the text for a number; widestText formats both ends through formatNumber, so it follows the same
 * rounding and grouping. Saving, loading, repair and hashing share one field table. Nothing here
 * calls normalize, so value and formatNumber cope with fields outside its ranges.
 */
#include "model/timeline/NumberRoll.h"

#include "model/timeline/JsonRead.h"

#include "model/timeline/Limit.h"

#include "core/subtitles/SubtitleHashing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tavlen {

std::string_view rawValue(NumberRollStyle s) {
    switch (s) {
        case NumberRollStyle::count: return "count";
        case NumberRollStyle::odometer: return "odometer";
    }
    return "count";
}

namespace {

// A clamp that keeps a NaN as it is; callers handle non-finite values first where it matters.
std::string decimal(std::uint64_t n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}

}  // namespace

// The limit of 4 decimals is tighter than the 8 formatNumber accepts: a loaded roll asking for 6
// shows 6 until this runs, then 4.
void NumberRoll::normalize() {
    fractionDigits = std::clamp(fractionDigits, 0, 4);
    duration = limit(duration, 0.1, 20);
    delay = std::isfinite(delay) ? limit(delay, 0, 60) : 0;
    // Ends of any size stay: formatNumber writes an end too large to hold in full as its sign.
    if (!std::isfinite(from)) from = 0;
    if (!std::isfinite(to)) to = 0;
}

double NumberRoll::value(double t) const {
    double progress;
    if (duration > 0) {
        double p = (t - delay) / duration;
        if (p > 1) p = 1;
        // Written as a negated test so that a NaN time also lands on 0, the start of the roll.
        if (!(p > 0)) p = 0;
        // Cubic ease-out. With delay 1, duration 2 and t = 2, p is 0.5 and progress 1 - 0.125 =
        // 0.875, so a roll from 0 to 200 shows 175.
        progress = 1 - std::pow(1 - p, 3);
    } else {
        // Without a positive duration there is nothing to divide by, so the number jumps from one
        // end to the other once the delay has passed.
        progress = t < delay ? 0 : 1;
    }
    const double span = to - from;
    // Ends of opposite sign near the largest double overflow their difference; weighing each end
    // gives the same value without passing through infinity.
    if (!std::isfinite(span) && std::isfinite(from) && std::isfinite(to)) return from * (1 - progress) + to * progress;
    return from + progress * span;
}

std::string NumberRoll::formatNumber(double x, int fractionDigits, bool groupsThousands) {
    if (!std::isfinite(x)) return "0";
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    static constexpr std::uint64_t kIntPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000,
                                                   10000000, 100000000};
    // Keeps d a valid index into both power tables, which hold nine entries.
    int d = std::clamp(fractionDigits, 0, mostDigitsWritten);
    double scaled = std::round(std::fabs(x) * kPowers[d]);  // halves away from zero
    std::string sign = x < 0 ? "-" : "";
    // Also catches a product that overflowed to infinity. Below this bound the cast to a 64-bit
    // integer is well defined.
    if (!(scaled < 9e18)) return sign;
    auto m = static_cast<std::uint64_t>(scaled);
    // Splitting one rounded integer lets a carry reach the whole part: 1.999 with 2 decimals
    // scales to 200, giving 2 and 0, hence "2.00".
    std::uint64_t integer = m / kIntPowers[d];
    std::uint64_t fraction = m % kIntPowers[d];

    std::string digits = decimal(integer);
    if (groupsThousands && digits.size() >= 4) {
        std::string grouped;
        grouped.reserve(digits.size() + digits.size() / 3);
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // A comma goes where the digits left are a multiple of three: "1234567" gets one
            // before index 1 and one before index 4.
            if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
            grouped += digits[i];
        }
        digits = std::move(grouped);
    }
    std::string out = sign + digits;
    if (fractionDigits >= 1) {
        std::string frac = decimal(fraction);
        out += '.';
        // Restores the leading zeros the integer lost: 3.05 with 2 decimals leaves fraction 5, so
        // one zero is added before it.
        out.append(static_cast<std::size_t>(d) - std::min<std::size_t>(frac.size(), d), '0');
        out += frac;
    }
    return out;
}

// Lengths are compared without signs and the sign is put back afterwards, so the result can be a
// text neither end has: -5 and 100 give "-100".
std::string NumberRoll::widestText() const {
    std::string a = formatNumber(from, fractionDigits, groupsThousands);
    std::string b = formatNumber(to, fractionDigits, groupsThousands);
    auto unsign = [](const std::string& s) { return s.starts_with('-') ? s.substr(1) : s; };
    std::string a1 = unsign(a), b1 = unsign(b);
    std::string sign = (a.starts_with('-') || b.starts_with('-')) ? "-" : "";
    // The texts are ASCII, so bytes count characters.
    return sign + (b1.size() > a1.size() ? b1 : a1);
}

namespace {

// Built on first use and then shared. A new member must be listed here too, or it is neither saved
// nor loaded.
const auto& rollFields() {
    using R = NumberRoll;
    using coding::field;
    using coding::Write;
    static const auto t = coding::table(
        // Saved values are taken as they stand; the next edit normalises them.
        field("from", &R::from), field("to", &R::to),
        field("fractionDigits", &R::fractionDigits).outOfRangeDefault(),
        field("groupsThousands", &R::groupsThousands, true), field("prefix", &R::prefix),
        field("suffix", &R::suffix), field("style", &R::style, NumberRollStyle::count),
        field("duration", &R::duration, 1.5).seconds(),
        field("delay", &R::delay).writtenWhen(Write::whenPositive).seconds());
    return t;
}

}  // namespace

json::Json NumberRoll::toJson() const { return coding::writeRecord(*this, rollFields()); }

NumberRoll NumberRoll::fromJson(const json::Json& j) {
    return json::readRecord<NumberRoll>(j, rollFields(), "a number roll");
}

bool repairNonFinite(NumberRoll& roll) { return coding::repairFields(roll, rollFields()); }

}  // namespace tavlen

template <>
std::optional<tavlen::NumberRollStyle> tavlen::json::fromRaw<tavlen::NumberRollStyle>(std::string_view raw) {
    // Matches exactly, case included, against the names rawValue gives; a new style has to join
    // the array to be found.
    for (auto s : kAllNumberRollStyles)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::size_t std::hash<tavlen::NumberRoll>::operator()(const tavlen::NumberRoll& r) const noexcept {
    return tavlen::coding::hashFields(r, tavlen::rollFields());
}
