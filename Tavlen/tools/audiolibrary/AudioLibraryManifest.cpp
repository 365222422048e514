/*
 * Turns the bytes of a library list into a manifest, or throws an error that carries the text for
 * the user. The checks run from cheap to specific: size and nesting before the JSON parser, then
 * the version, then the shape of the item list. Past those checks it is lenient: an item that
 * breaks its rules is skipped and an unreadable date is left unset. The date reader stands alone
 * and reports failure by returning nothing.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryManifest.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryJSON.h"
#include "model/project/Localized.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace tavlen {
namespace {

// `format` with each "%d" in turn replaced by the next of `values`.
std::string manifestFilled(std::string format, std::initializer_list<std::int64_t> values) {
    // Searching resumes behind the inserted digits, so they are not scanned again. With 3 and 1,
    // "v%d, up to v%d" becomes "v3, up to v1"; values without a placeholder left are ignored.
    std::size_t from = 0;
    for (std::int64_t v : values) {
        const std::size_t at = format.find("%d", from);
        if (at == std::string::npos) break;
        // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run
        // out of room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        format.replace(at, 2, digits, static_cast<std::size_t>(end - digits));
        from = at + static_cast<std::size_t>(end - digits);
    }
    return format;
}

// Whether the arrays and objects of `bytes` nest no deeper than `most`, counting brackets outside
// strings. The parser recurses once per level, so a hostile body must not reach it.
bool manifestNestingWithin(std::string_view bytes, std::size_t most) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and let brackets
            // inside it be counted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 64, the 64th open bracket passes and the 65th fails.
            if (++depth > most) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for a positive depth keeps a stray closing bracket from wrapping the
            // unsigned counter. Whether brackets pair up is left to the parser.
            --depth;
        }
    }
    return true;
}

// Accepts digits only, no sign or space. On failure the value may already be overwritten, so
// callers must use it only after true.
bool manifestDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

AudioLibraryManifest::ParseError AudioLibraryManifest::ParseError::unsupportedVersion(std::int64_t found,
                                                                                  std::int64_t supported) {
    return ParseError(Case::unsupportedVersion,
                      manifestFilled(localized("This audio library needs a newer version of the app (list format "
                                               "v%d, this app reads up to v%d)."),
                                     {found, supported}),
                      found, supported);
}

AudioLibraryManifest::ParseError AudioLibraryManifest::ParseError::notJSON() {
    return ParseError(Case::notJSON, localized("The audio library list is damaged."), 0, 0);
}

AudioLibraryManifest::ParseError AudioLibraryManifest::ParseError::missingItems() {
    return ParseError(Case::missingItems, localized("The audio library list is damaged."), 0, 0);
}

std::optional<std::chrono::system_clock::time_point> AudioLibraryManifest::parseInternetDate(std::string_view t) {
    // yyyy-MM-ddTHH:mm:ss then "Z" or ±HH:MM.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length is tested first, which keeps the fixed positions below in range: 19 characters of
    // date and time plus at least one for the zone.
    if (t.size() < 20 || !manifestDigits(t, 0, 4, year) || t[4] != '-' || !manifestDigits(t, 5, 2, month) ||
        t[7] != '-' || !manifestDigits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') ||
        !manifestDigits(t, 11, 2, hour) || t[13] != ':' || !manifestDigits(t, 14, 2, minute) || t[16] != ':' ||
        !manifestDigits(t, 17, 2, second))
        return std::nullopt;
    int offsetMinutes = 0;
    const std::string_view zone = t.substr(19);
    if (zone == "Z" || zone == "z") {
        offsetMinutes = 0;
    } else {
        int zh = 0, zm = 0;
        // Fractional seconds end up here as well: in "12:00:00.5Z" the zone would be ".5Z", which
        // has the wrong length.
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !manifestDigits(zone, 1, 2, zh) ||
            zone[3] != ':' || !manifestDigits(zone, 4, 2, zm) || zh > 23 || zm > 59)
            return std::nullopt;
        offsetMinutes = (zh * 60 + zm) * (zone[0] == '-' ? -1 : 1);
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // Digits alone do not make a date: 30 February is refused here, and so is a leap second
    // written as 60.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00, and 12:00 at -03:30 is
    // 15:30.
    const sys_seconds at = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - minutes(offsetMinutes);
    return time_point_cast<system_clock::duration>(at);
}

AudioLibraryManifest AudioLibraryManifest::parse(std::string_view bytes) {
    if (bytes.size() > maxBytes || !manifestNestingWithin(bytes, maxDepth)) throw ParseError::notJSON();
    const nlohmann::json root = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error comes back as a discarded value and has to be tested
    // for.
    if (root.is_discarded() || !root.is_object()) throw ParseError::notJSON();

    AudioLibraryManifest manifest;
    // A missing or non-integral version counts as 0 and is accepted.
    manifest.version = AudioLibraryJSON::integer(root, "manifest_version").value_or(0);
    // The version comes first: a newer list may keep its items under another shape.
    if (manifest.version > supportedVersion) throw ParseError::unsupportedVersion(manifest.version, supportedVersion);

    // An empty array is a valid list, but a single element that is not an object rejects the whole
    // manifest.
    const nlohmann::json* items = AudioLibraryJSON::member(root, "items");
    if (!items || !items->is_array() ||
        !std::all_of(items->begin(), items->end(), [](const nlohmann::json& e) { return e.is_object(); }))
        throw ParseError::missingItems();

    // Anything other than "sfx", including no kind at all, makes a music list. This must be
    // settled before the items are read, as it is their default kind.
    const auto kind = AudioLibraryJSON::string(root, "kind", 16);
    manifest.kind = kind && *kind == "sfx" ? AudioLibraryItem::Kind::sfx : AudioLibraryItem::Kind::music;
    if (const auto when = AudioLibraryJSON::string(root, "generated_at", 64)) manifest.generatedAt = parseInternetDate(*when);

    manifest.items.reserve(items->size());
    for (const nlohmann::json& element : *items)
        if (auto item = AudioLibraryItem::parse(element, manifest.kind)) manifest.items.push_back(std::move(*item));
    return manifest;
}

}  // namespace tavlen
