#include "core/coding/IsoDate.h"

#include <charconv>
#include <cstdint>
#include <ctime>

namespace tavlen::coding {

std::string formatIsoDate(std::chrono::system_clock::time_point t) {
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
    auto num = [&](std::size_t at, std::size_t len, int& out) {
        auto r = std::from_chars(s.data() + at, s.data() + at + len, out);
        return r.ec == std::errc() && r.ptr == s.data() + at + len;
    };
    int y, mo, d, h, mi, se;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, se))
        return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    const sys_seconds at = sys_days(ymd) + hours(h) + minutes(mi) + seconds(se);
    // The clock counts nanoseconds in 64 bits; a date beyond that can't be held exactly.
    constexpr seconds earliest = duration_cast<seconds>(system_clock::duration::min());
    constexpr seconds latest = duration_cast<seconds>(system_clock::duration::max());
    if (at.time_since_epoch() < earliest || at.time_since_epoch() > latest) return std::nullopt;
    return time_point_cast<system_clock::duration>(at);
}

std::optional<std::chrono::system_clock::time_point> parseInternetDateTime(std::string_view s) {
    using namespace std::chrono;
    if (s.size() < 20 || s.size() > 40) return std::nullopt;
    std::size_t at = 19;
    nanoseconds fraction{0};
    if (s[at] == '.') {
        ++at;
        const std::size_t first = at;
        std::int64_t digits = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - first < 9) digits = digits * 10 + (s[at++] - '0');
        if (at == first || (at < s.size() && s[at] >= '0' && s[at] <= '9')) return std::nullopt;
        for (std::size_t n = at - first; n < 9; ++n) digits *= 10;
        fraction = nanoseconds(digits);
    }
    minutes offset{0};
    const std::string_view zone = s.substr(at);
    if (zone != "Z") {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
        int h = 0, m = 0;
        const auto rh = std::from_chars(zone.data() + 1, zone.data() + 3, h);
        const auto rm = std::from_chars(zone.data() + 4, zone.data() + 6, m);
        if (rh.ec != std::errc() || rh.ptr != zone.data() + 3 || rm.ec != std::errc() || rm.ptr != zone.data() + 6 ||
            h > 23 || m > 59)
            return std::nullopt;
        offset = hours(h) + minutes(m);
        if (zone[0] == '-') offset = -offset;
    }
    const auto whole = parseIsoDate(std::string(s.substr(0, 19)) + "Z");
    if (!whole) return std::nullopt;
    // The local time minus its offset is the UTC moment.
    return *whole - duration_cast<system_clock::duration>(offset) + duration_cast<system_clock::duration>(fraction);
}

}  // namespace tavlen::coding
