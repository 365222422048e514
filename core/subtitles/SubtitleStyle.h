#pragma once
// One ASS V4+ style. Colours stay the text the file holds.
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavlen {

struct SubtitleStyle {
    std::string name = "Default";
    std::string fontName = "Arial";
    double fontSize = 48;
    std::string primaryColour = "&H00FFFFFF";
    std::string secondaryColour = "&H000000FF";
    std::string outlineColour = "&H00000000";
    std::string backColour = "&H00000000";
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    double scaleX = 100;
    double scaleY = 100;
    double spacing = 0;
    double angle = 0;
    std::int64_t borderStyle = 1;
    double outline = 2;
    double shadow = 0;
    std::int64_t alignment = 2;
    std::int64_t marginL = 10;
    std::int64_t marginR = 10;
    std::int64_t marginV = 10;
    std::int64_t encoding = 1;

    // The style every document made without styles receives (the member defaults above).
    static SubtitleStyle defaultStyle() { return SubtitleStyle{}; }

    nlohmann::ordered_json toJson() const;
    // Strict: all 23 keys must be present with their types; throws SubtitleDecodingError.
    static SubtitleStyle fromJson(const nlohmann::ordered_json& json,
                                         const std::string& keyPath = {});

    friend bool operator==(const SubtitleStyle&, const SubtitleStyle&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(SubtitleStyle& style);
bool hasNonFinite(const SubtitleStyle& style);

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleStyle> {
    std::size_t operator()(const tavlen::SubtitleStyle& s) const noexcept;
};
