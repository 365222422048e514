/*
 * Converts a subtitle colour to and from ASS colour text and saved JSON. Writing ASS text goes
 * through byteValue, and reading it ends in the clamping constructor. One field table drives
 * saving, loading, repair and hashing, so these agree on keys and defaults.
 */
#include "core/subtitles/SubtitleColor.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/subtitles/SubtitleHashing.h"
#include "core/coding/FieldTableJson.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

int SubtitleColor::byteValue(double x) {
    const double scaled = std::round(x * 255.0);  // std::round rounds halves away from zero
    if (!(scaled >= 0)) return 0;                 // also NaN
    if (scaled > 255) return 255;
    return static_cast<int>(scaled);
}

// ASS stores transparency, hence 1 - opacity, and puts blue before red. Black at opacity 0.6 gives
// 0.4 * 255 = 102, so "&H66000000". byteValue stays within two hex digits, which makes ten
// characters and the terminator fit buf.
std::string SubtitleColor::assValue() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "&H%02X%02X%02X%02X", byteValue(1.0 - opacity), byteValue(blue),
                  byteValue(green), byteValue(red));
    return buf;
}

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<SubtitleColor> SubtitleColor::fromASS(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.size() >= 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H')) text.remove_prefix(2);
    std::string rest;
    for (char c : text)
        if (c != '&') rest.push_back(c);
    if (rest.empty()) return std::nullopt;

    bool hex = true;
    for (char c : rest)
        if (!isHexDigit(c)) hex = false;
    std::string_view digits = rest;
    if (!hex && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t v = 0;
    const auto* first = digits.data();
    const auto* last = digits.data() + digits.size();
    const auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
    // Rejects a number that does not fit 32 bits, and one that is followed by characters
    // from_chars did not consume.
    if (ec != std::errc() || end != last) return std::nullopt;

    const double r = double(v & 0xFF) / 255.0;
    const double g = double((v >> 8) & 0xFF) / 255.0;
    const double b = double((v >> 16) & 0xFF) / 255.0;
    // The number of digits, not the value, tells whether alpha was given: "0000FF" is opaque red,
    // while "FF0000FF" is red with opacity 1 - 255/255 = 0.
    const double o = rest.size() >= 7 ? 1.0 - double(v >> 24) / 255.0 : 1.0;
    return SubtitleColor(r, g, b, o);
}

namespace {

// A member added to the struct but left out here would be compared by == yet neither saved,
// repaired nor hashed.
const auto& colorFields() {
    using C = SubtitleColor;
    using coding::field;
    // Read as saved, past 0 to 1 too: the ASS text and every drawing take the share within
    // 0 to 1 (byteValue, drawn()), so a channel of 4 is drawn and burned as full and saved as 4.
    static const auto t = coding::table(field("red", &C::red, 0.0), field("green", &C::green, 0.0),
                                        field("blue", &C::blue, 0.0), field("opacity", &C::opacity, 1.0));
    return t;
}

}  // namespace

nlohmann::ordered_json SubtitleColor::toJson() const { return coding::writeRecord(*this, colorFields()); }

SubtitleColor SubtitleColor::fromJson(const nlohmann::ordered_json& json, const std::string& keyPath) {
    SubtitleColor c;
    coding::readFields(json, c, colorFields(), subtitle_json::FieldReader{keyPath});
    return c;
}

bool repairNonFinite(SubtitleColor& color) { return coding::repairFields(color, colorFields()); }

}  // namespace tavlen

// Stands outside the namespace but needs the table from the unnamed one, so it has to be defined
// in the same source file as colorFields.
std::size_t std::hash<tavlen::SubtitleColor>::operator()(const tavlen::SubtitleColor& c) const noexcept {
    return tavlen::coding::hashFields(c, tavlen::colorFields());
}
