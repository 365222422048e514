#pragma once
// The look of a text overlay. Lengths are reference points: points on a canvas 1080
// pixels high, scaled by the renderer with the canvas height.

#include "model/timeline/JsonCoding.h"
#include "core/subtitles/SubtitleColor.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavlen {

struct TextFill {
    struct Solid {
        SubtitleColor color = SubtitleColor::white;
        friend bool operator==(const Solid&, const Solid&) = default;
    };
    struct Gradient {
        SubtitleColor from = SubtitleColor::white;
        SubtitleColor to = SubtitleColor::white;
        double angleDegrees = 90;
        friend bool operator==(const Gradient&, const Gradient&) = default;
    };

    std::variant<Solid, Gradient> value;

    static TextFill solid(SubtitleColor c) { return {Solid{c}}; }
    static TextFill gradient(SubtitleColor from, SubtitleColor to, double angleDegrees) {
        return {Gradient{from, to, angleDegrees}};
    }
    bool isGradient() const { return std::holds_alternative<Gradient>(value); }

    json::Json toJson() const;
    static TextFill fromJson(const json::Json& j);

    friend bool operator==(const TextFill&, const TextFill&) = default;
};

struct TextStroke {
    SubtitleColor color = SubtitleColor::black;
    double width = 4;

    // The outline a style takes when it is switched on.
    static const TextStroke& defaultValue();

    json::Json toJson() const;
    static TextStroke fromJson(const json::Json& j);

    friend bool operator==(const TextStroke&, const TextStroke&) = default;
};

struct TextShadow {
    SubtitleColor color = SubtitleColor::translucentBlack;
    double offsetX = 0;
    double offsetY = 6;
    double blur = 12;

    // The shadow a style takes when it is switched on (stronger than a new style's).
    static const TextShadow& defaultValue();

    json::Json toJson() const;
    static TextShadow fromJson(const json::Json& j);

    friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

struct TextBackground {
    SubtitleColor color = SubtitleColor::translucentBlack;
    double cornerRadius = 12;
    double paddingX = 28;
    double paddingY = 14;

    // The box a style takes when it is switched on.
    static const TextBackground& defaultValue();

    json::Json toJson() const;
    static TextBackground fromJson(const json::Json& j);

    friend bool operator==(const TextBackground&, const TextBackground&) = default;
};

enum class TextBlockAlignment { leading, center, trailing };

inline constexpr std::array<TextBlockAlignment, 3> kAllTextBlockAlignments{
    TextBlockAlignment::leading, TextBlockAlignment::center, TextBlockAlignment::trailing};

std::string_view rawValue(TextBlockAlignment a);

// The face a new text is set in: the Chinese-and-Latin sans family a Debian desktop installs
// (fonts-noto-cjk), so that what is saved is a face fontconfig lists here. A stored text keeps
// whatever face it names.
inline constexpr const char* kDefaultTextFontName = "Noto Sans CJK SC";

struct TextStyle {
    std::string fontName = kDefaultTextFontName;
    double fontSize = 96;
    bool bold = true;
    bool italic = false;
    TextFill fill = TextFill::solid(SubtitleColor::white);
    std::optional<TextStroke> stroke;
    std::optional<TextShadow> shadow = TextShadow{SubtitleColor::translucentBlack, 0, 4, 10};
    std::optional<TextBackground> background;
    TextBlockAlignment alignment = TextBlockAlignment::center;
    double lineSpacing = 1;    // multiple of the font's line height
    double letterSpacing = 0;  // extra reference points between letters

    // The style of a new text overlay (a softer shadow than TextShadow::defaultValue()).
    static const TextStyle& defaultValue();

    // Clamps sizes and spacings into their ranges; colours, font, flags, fill and
    // alignment are left alone.
    void normalize();

    json::Json toJson() const;
    // Missing keys take the default style's values, except that a missing shadow is none.
    static TextStyle fromJson(const json::Json& j);

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Put each field's default in place of a number that is not finite.
bool repairNonFinite(TextFill& fill);
bool repairNonFinite(TextStroke& stroke);
bool repairNonFinite(TextShadow& shadow);
bool repairNonFinite(TextBackground& background);
bool repairNonFinite(TextStyle& style);

}  // namespace tavlen

template <>
std::optional<tavlen::TextBlockAlignment> tavlen::json::fromRaw<tavlen::TextBlockAlignment>(
    std::string_view raw);

template <>
struct std::hash<tavlen::TextStyle> {
    std::size_t operator()(const tavlen::TextStyle& s) const noexcept;
};

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::TextBlockAlignment> {
    static constexpr tavlen::TextBlockAlignment fallbackCase = tavlen::TextBlockAlignment::center;
    static std::optional<tavlen::TextBlockAlignment> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::TextBlockAlignment>(raw);
    }
};
