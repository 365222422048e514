#include "core/coding/IsoDate.h"

#include <charconv>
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

}  // namespace tavlen::coding
