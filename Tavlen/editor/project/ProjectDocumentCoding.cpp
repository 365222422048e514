/*
 * Turns a project envelope into JSON text and back. Writing gathers the parts in one tree, sorts
 * its keys, drops or zeroes numbers that aren't finite, and prints it with escaped slashes and a
 * closing newline. Reading checks the raw text before parsing it, then takes the fields one at a
 * time and throws a DecodingError for what it can't accept. The timeline passes through as plain
 * JSON and isn't interpreted here. Dates go through a matching pair of functions in UTC, to the
 * whole second.
 */
#include "Tavlen/editor/project/ProjectDocumentCoding.h"

#include "Tavlen/editor/project/JsonTextGuard.h"
#include "Tavlen/editor/timeline/JsonCoding.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>

namespace tavlen::ProjectDocumentCoding {

using OJson = nlohmann::ordered_json;

static bool isNonFinite(const OJson& v) {
    return v.is_number_float() && !std::isfinite(v.get<double>());
}

// nlohmann::json keeps object keys in sorted order, unlike the ordered_json it copies from, so
// equal content gives the same text whatever order it was built in. A non-finite number loses its
// key in an object but becomes 0.0 in a list, where dropping it would shift the later elements:
// [1, NaN, 3] gives [1, 0.0, 3].
nlohmann::json sortedFinite(const OJson& value) {
    switch (value.type()) {
        case OJson::value_t::object: {
            nlohmann::json out = nlohmann::json::object();
            for (auto it = value.begin(); it != value.end(); ++it)
                if (!isNonFinite(it.value())) out[it.key()] = sortedFinite(it.value());
            return out;
        }
        case OJson::value_t::array: {
            nlohmann::json out = nlohmann::json::array();
            for (const OJson& e : value) out.push_back(isNonFinite(e) ? nlohmann::json(0.0) : sortedFinite(e));
            return out;
        }
        case OJson::value_t::string: return value.get_ref<const std::string&>();
        case OJson::value_t::boolean: return value.get<bool>();
        case OJson::value_t::number_integer: return value.get<std::int64_t>();
        case OJson::value_t::number_unsigned: return value.get<std::uint64_t>();
        case OJson::value_t::number_float: return value.get<double>();
        default: return nullptr;
    }
}

std::string formatDate(std::chrono::system_clock::time_point t) {
    // Rounds down, not toward zero, so half a second before 1970 gives 1969-12-31T23:59:59Z.
    std::time_t secs = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view s) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != 'Z')
        return std::nullopt;
    auto num = [&](std::size_t at, std::size_t len, int& out) {
        auto r = std::from_chars(s.data() + at, s.data() + at + len, out);
        // The number must fill the whole field: "1 " parses as 1 but stops one character early and
        // is refused.
        return r.ec == std::errc() && r.ptr == s.data() + at + len;
    };
    int y, mo, d, h, mi, se;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, se))
        return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses days the calendar lacks, such as 30 February. A second of 60 is let through, as
    // leap seconds are written, and carries over: 23:59:60 becomes 00:00:00 of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    const sys_seconds at = sys_days(ymd) + hours(h) + minutes(mi) + seconds(se);
    // The clock counts nanoseconds in 64 bits (about 1678 to 2261); a date beyond that
    // can't be held exactly, so it is no date of ours.
    constexpr seconds earliest = duration_cast<seconds>(system_clock::duration::min());
    // Both limits are cut toward zero to whole seconds, so they lie inside the clock's range and
    // the cast below can't overflow.
    constexpr seconds latest = duration_cast<seconds>(system_clock::duration::max());
    if (at.time_since_epoch() < earliest || at.time_since_epoch() > latest) return std::nullopt;
    return time_point_cast<system_clock::duration>(at);
}

std::string encode(const Envelope& doc) {
    OJson top = OJson::object();
    top["formatVersion"] = doc.formatVersion;
    OJson media = OJson::array();
    for (const MediaRecord& r : doc.media) media.push_back(r.toJson());
    top["media"] = std::move(media);
    if (!doc.rowHeights.isEmpty()) top["rowHeights"] = doc.rowHeights.toJson();
    top["savedAt"] = formatDate(doc.savedAt);
    top["timeline"] = doc.timeline;
    // The replace handler puts U+FFFD for invalid UTF-8, where the default handler would throw and
    // no text would be produced.
    std::string text = sortedFinite(top).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // Outside strings JSON has no slash, so escaping every one touches only string contents.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    out += '\n';
    return out;
}

static std::int64_t wholeNumber(const OJson& v, const char* key) {
    // An unsigned value above the signed range would wrap round to a negative version.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        throw json::DecodingError(key, "expected a signed 64-bit whole number");
    // True for unsigned numbers too, which the check above has held to the signed range.
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    throw json::DecodingError(key, "expected a whole number");
}

Envelope decode(std::string_view text, std::chrono::system_clock::time_point now) {
    // Checked before any tree is built: a deep one would overflow the stack when copied.
    if (std::optional<std::string> why = JsonTextGuard::problem(text)) throw json::DecodingError("", *why);
    // Parsing reports failure as a discarded value instead of throwing the library's own
    // exception, so callers see a DecodingError.
    OJson top = OJson::parse(text.begin(), text.end(), nullptr, false);
    if (top.is_discarded()) throw json::DecodingError("", "not JSON");
    json::requireObject(top, "the project document");
    Envelope doc;
    if (const OJson* v = json::find(top, "formatVersion")) doc.formatVersion = wholeNumber(*v, "formatVersion");
    doc.savedAt = now;
    if (const OJson* v = json::find(top, "savedAt")) {
        if (!v->is_string()) throw json::DecodingError("savedAt", "expected a date");
        auto t = parseDate(v->get_ref<const std::string&>());
        if (!t) throw json::DecodingError("savedAt", "expected an ISO 8601 date between 1678 and 2261");
        doc.savedAt = *t;
    }
    const OJson* timeline = json::find(top, "timeline");
    if (!timeline) throw json::DecodingError("timeline", "missing");
    if (!timeline->is_object()) throw json::DecodingError("timeline", "expected an object");
    // The move waits for the checks, since operator[] would add a missing key. It leaves the key
    // in place with a moved-from value, so the later lookups in top still work.
    doc.timeline = std::move(top["timeline"]);
    if (const OJson* m = json::find(top, "media")) {
        if (!m->is_array()) throw json::DecodingError("media", "expected a list");
        for (std::size_t i = 0; i < m->size(); ++i)
            doc.media.push_back(json::nested("media" + json::indexKey(i), [&] { return MediaRecord::fromJson((*m)[i]); }));
    }
    if (const OJson* r = json::find(top, "rowHeights"))
        doc.rowHeights = json::nested("rowHeights", [&] { return TimelineRowHeights::fromJson(*r); });
    return doc;
}

}  // namespace tavlen::ProjectDocumentCoding
