/*
 * Converts between system-clock times and UTC text, in a strict whole-second form and a freer one
 * with fractions and offsets. Both readers check length and separators first, take each number
 * through digits, let civil refuse days and times that don't exist, and ask holdable about the
 * range before converting to the clock's finer unit, which could otherwise overflow. Any step that
 * fails gives none.
 */
#include "core/coding/IsoDate.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace tavlen::coding {
namespace {

using namespace std::chrono;

bool digits(std::string_view s, std::size_t at, std::size_t len, int& out) {
    // Checked before any character is read, so a field running past the end is refused. On failure
    // `out` may hold a partial number.
    if (at + len > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// The calendar fields as seconds since the epoch; none for a day or time that doesn't exist.
std::optional<sys_seconds> civil(int y, int mo, int d, int h, int mi, int se, int maxSecond) {
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Upper limits are enough for the time, since digits never yields a negative number.
    if (!ymd.ok() || h > 23 || mi > 59 || se > maxSecond) return std::nullopt;
    return sys_days(ymd) + hours(h) + minutes(mi) + seconds(se);
}

// The clock counts nanoseconds in 64 bits; a date beyond that can't be held exactly. `margin`
// leaves room for a fraction still to be added.
bool holdable(sys_seconds at, seconds margin = seconds(0)) {
    // The cast drops the fraction toward zero, so both limits lie just inside the clock's range.
    constexpr seconds earliest = duration_cast<seconds>(system_clock::duration::min());
    constexpr seconds latest = duration_cast<seconds>(system_clock::duration::max());
    return at.time_since_epoch() >= earliest + margin && at.time_since_epoch() <= latest - margin;
}

}  // namespace

std::string formatIsoDate(std::chrono::system_clock::time_point t) {
    // Floor, not truncation: half a second before the epoch must print as 23:59:59 of the day
    // before, not as 00:00:00.
    std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::optional<std::chrono::system_clock::time_point> parseIsoDate(std::string_view s) {
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != 'Z')
        return std::nullopt;
    int y, mo, d, h, mi, se;
    if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
        !digits(s, 14, 2, mi) || !digits(s, 17, 2, se))
        return std::nullopt;
    // A second of 60 is let through and carries over: 23:59:60 reads as 00:00:00 of the next day.
    const std::optional<sys_seconds> at = civil(y, mo, d, h, mi, se, 60);
    if (!at || !holdable(*at)) return std::nullopt;
    return time_point_cast<system_clock::duration>(*at);
}

std::optional<std::chrono::system_clock::time_point> parseInternetDateTime(std::string_view s) {
    // A date-time is at most a few dozen characters; a long fraction is cut, not refused, but
    // nothing this long is a date.
    if (s.size() < 20 || s.size() > 64) return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
    int y, mo, d, h, mi, se;
    if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
        !digits(s, 14, 2, mi) || !digits(s, 17, 2, se))
        return std::nullopt;
    // The length check above guarantees a character at 19, just past the seconds.
    std::size_t at = 19;
    std::int64_t nanos = 0;
    if (s[at] == '.') {
        ++at;
        const std::size_t first = at;
        int kept = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            // Digits past the ninth are still stepped over, so the zone is found after them.
            if (kept < 9) {
                nanos = nanos * 10 + (s[at] - '0');
                ++kept;
            }
            ++at;
        }
        if (at == first) return std::nullopt;
        // Scales a short fraction up to nanoseconds: ".5" keeps one digit, then eight zeros make
        // it 500000000.
        for (; kept < 9; ++kept) nanos *= 10;
    }
    if (at >= s.size()) return std::nullopt;
    int offsetMinutes = 0;
    if (s[at] == 'Z') {
        ++at;
    } else if (s[at] == '+' || s[at] == '-') {
        int oh, om;
        // The length comparison comes first, so the colon's index is in range; it also refuses
        // text after the offset.
        if (at + 6 != s.size() || s[at + 3] != ':' || !digits(s, at + 1, 2, oh) || !digits(s, at + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    const std::optional<sys_seconds> local = civil(y, mo, d, h, mi, se, 59);
    if (!local) return std::nullopt;
    // Local time is ahead of UTC by the offset, so it is subtracted: 12:00:00+02:00 becomes
    // 10:00:00.
    const sys_seconds utc = *local - minutes(offsetMinutes);
    // Tested after the offset, which can move a time across the limit; the one-second margin
    // covers the fraction added next.
    if (!holdable(utc, seconds(1))) return std::nullopt;
    return time_point_cast<system_clock::duration>(utc) + duration_cast<system_clock::duration>(nanoseconds(nanos));
}

std::string formatInternetDateTime(std::chrono::system_clock::time_point t) {
    // Flooring keeps the remainder from 0 to 999999999 before the epoch too: -0.25 s splits into
    // -1 s and 750000000 ns.
    const auto whole = floor<seconds>(t);
    const auto nanos = duration_cast<nanoseconds>(t - whole).count();
    const sys_days day = floor<days>(whole);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{whole - day};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%09lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<long long>(nanos));
    return buf;
}

}  // namespace tavlen::coding
