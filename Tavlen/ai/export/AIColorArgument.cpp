/*
 * Turns colour text from AI tool arguments into SubtitleColor values and writes colour components
 * back as hex. Input is trimmed and lowercased, then tried in turn as a word for no colour, a name
 * from a shared constant table, and hex digits; text that fits none of them throws. Output goes
 * component by component through a clamp to one byte and then to two hex digits.
 */
#include "Tavlen/ai/export/AIColorArgument.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tavlen {

namespace {

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Maps 0...1 to 0...255, so 0.5 gives 127.5 and rounds to 128. NaN is replaced first because clamp
// would pass it on, and converting it to int is undefined.
int byte(double component) {
    return static_cast<int>(std::round(std::clamp(std::isnan(component) ? 0.0 : component, 0.0, 1.0) * 255));
}

void appendHex(std::string& out, int value) {
    constexpr const char* digits = "0123456789ABCDEF";
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
}

}  // namespace

const std::map<std::string, SubtitleColor, std::less<>>& namedColors() {
    static const std::map<std::string, SubtitleColor, std::less<>> table{
        {"white", SubtitleColor::white},
        {"black", SubtitleColor::black},
        {"yellow", SubtitleColor::yellow},
        {"red", SubtitleColor(0.95, 0.2, 0.2, 1)},
        {"orange", SubtitleColor(1, 0.55, 0.1, 1)},
        {"green", SubtitleColor(0.2, 0.8, 0.35, 1)},
        {"blue", SubtitleColor(0.2, 0.45, 1, 1)},
        {"cyan", SubtitleColor(0.1, 0.85, 0.95, 1)},
        {"purple", SubtitleColor(0.6, 0.3, 0.95, 1)},
        {"pink", SubtitleColor(1, 0.45, 0.7, 1)},
        {"gray", SubtitleColor(0.5, 0.5, 0.5, 1)},
        {"grey", SubtitleColor(0.5, 0.5, 0.5, 1)},
    };
    return table;
}

std::optional<SubtitleColor> parseColorArgument(std::string_view text) {
    std::string word = lower(trimmed(text));
    if (word.empty() || word == "none" || word == "transparent" || word == "clear") return std::nullopt;
    const auto& names = namedColors();
    if (auto it = names.find(word); it != names.end()) return it->second;
    std::string_view hex = word;
    if (hex.starts_with('#')) hex.remove_prefix(1);
    std::uint32_t value = 0;
    const bool allHex = std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    // allHex is needed because from_chars stops at the first bad character and still succeeds:
    // "12345g" would read as 0x12345.
    if ((hex.size() == 6 || hex.size() == 8) && allHex &&
        std::from_chars(hex.data(), hex.data() + hex.size(), value, 16).ec == std::errc()) {
        // Opacity is read before the shift drops its byte: "#FF800080" gives 0x80 / 255, about
        // 0.5, and leaves 0xFF8000 for red, green and blue.
        const double opacity = hex.size() == 8 ? static_cast<double>(value & 0xFF) / 255 : 1.0;
        if (hex.size() == 8) value >>= 8;
        return SubtitleColor(static_cast<double>((value >> 16) & 0xFF) / 255, static_cast<double>((value >> 8) & 0xFF) / 255,
                             static_cast<double>(value & 0xFF) / 255, opacity);
    }
    throw AIToolError("Colour \"" + std::string(text) + "\" is not #RRGGBB, #RRGGBBAA or a colour name.");
}

std::string hexColorString(double red, double green, double blue, double alpha) {
    std::string out = "#";
    appendHex(out, byte(red));
    appendHex(out, byte(green));
    appendHex(out, byte(blue));
    // 254 / 255 is about 0.996, so a byte just below full opacity is still written.
    if (alpha < 0.999) appendHex(out, byte(alpha));
    return out;
}

}  // namespace tavlen
