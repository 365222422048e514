#pragma once
// Colour of burned-in subtitles: four components in 0...1.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tavlen {

struct SubtitleColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    SubtitleColor() = default;
    // Clamps each component into 0...1; NaN becomes 0.
    constexpr SubtitleColor(double r, double g, double b, double o)
        : red(clampUnit(r)), green(clampUnit(g)), blue(clampUnit(b)), opacity(clampUnit(o)) {}

    static const SubtitleColor white;
    static const SubtitleColor black;
    static const SubtitleColor yellow;
    static const SubtitleColor clear;
    static const SubtitleColor translucentBlack;

    // "&HAABBGGRR" with alpha = 255 - opacity.
    std::string assValue() const;
    // Reads "&HAABBGGRR", "&HBBGGRR", a trailing "&" or a decimal number; nullopt when unreadable.
    static std::optional<SubtitleColor> fromASS(std::string_view text);

    // Saved form: the four keys, read as stored (no clamping).
    nlohmann::ordered_json toJson() const;
    static SubtitleColor fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const SubtitleColor&, const SubtitleColor&) = default;

    // A colour from components taken as they are (used by readers of saved data).
    static SubtitleColor unclamped(double r, double g, double b, double o) {
        SubtitleColor c;
        c.red = r;
        c.green = g;
        c.blue = b;
        c.opacity = o;
        return c;
    }

    // The colour as a picture shows it: each component within 0...1 (NaN gives 0). A saved
    // colour is read as stored and may lie outside.
    SubtitleColor drawn() const { return SubtitleColor(red, green, blue, opacity); }

    // Rounds x * 255 half away from zero, clamped into 0...255 (NaN gives 0) so the cast is defined.
    static int byteValue(double x);

private:
    static constexpr double clampUnit(double v) { return !(v >= 0) ? 0 : (v > 1 ? 1 : v); }
};

inline const SubtitleColor SubtitleColor::white{1, 1, 1, 1};
inline const SubtitleColor SubtitleColor::black{0, 0, 0, 1};
inline const SubtitleColor SubtitleColor::yellow{1, 0.85, 0.1, 1};
inline const SubtitleColor SubtitleColor::clear{0, 0, 0, 0};
inline const SubtitleColor SubtitleColor::translucentBlack{0, 0, 0, 0.6};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(SubtitleColor& color);

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleColor> {
    std::size_t operator()(const tavlen::SubtitleColor& c) const noexcept;
};
