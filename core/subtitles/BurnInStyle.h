#pragma once
// The look with which subtitles are burned into a video, shared by the burn-in
// tool, the encode queue, the timeline export, the preview and the AI tools.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/subtitles/SubtitleColor.h"
#include "core/subtitles/SubtitleValueRange.h"
#include "platform/system/Uuid.h"

namespace tavlen {

struct SubtitleStyle;
struct SubtitleLayout;
struct SubtitleCue;
struct SubtitleRenderBlock;
struct SubtitleFontOverride;

// Anchor on the frame; raw values are the ASS numeric-keypad alignments.
enum class SubtitlePosition : int {
    bottomLeft = 1,
    bottomCenter = 2,
    bottomRight = 3,
    middleLeft = 4,
    middleCenter = 5,
    middleRight = 6,
    topLeft = 7,
    topCenter = 8,
    topRight = 9,
};

inline constexpr std::array<SubtitlePosition, 9> allSubtitlePositions{
    SubtitlePosition::bottomLeft,  SubtitlePosition::bottomCenter, SubtitlePosition::bottomRight,
    SubtitlePosition::middleLeft,  SubtitlePosition::middleCenter, SubtitlePosition::middleRight,
    SubtitlePosition::topLeft,     SubtitlePosition::topCenter,    SubtitlePosition::topRight,
};

constexpr int rawValue(SubtitlePosition p) { return static_cast<int>(p); }
constexpr int assAlignment(SubtitlePosition p) { return rawValue(p); }
// 0 bottom, 1 middle, 2 top.
constexpr int row(SubtitlePosition p) { return (rawValue(p) - 1) / 3; }
// 0 left, 1 centre, 2 right.
constexpr int column(SubtitlePosition p) { return (rawValue(p) - 1) % 3; }
constexpr bool isVerticallyCentered(SubtitlePosition p) { return row(p) == 1; }
constexpr std::optional<SubtitlePosition> subtitlePositionFromRaw(std::int64_t raw) {
    if (raw < 1 || raw > 9) return std::nullopt;
    return static_cast<SubtitlePosition>(raw);
}

// Raw values are the ASS BorderStyle numbers.
enum class SubtitleBorderStyle : int {
    outline = 1,  // outline and drop shadow
    box = 3,      // opaque box in the outline colour
};

inline constexpr std::array<SubtitleBorderStyle, 2> allSubtitleBorderStyles{
    SubtitleBorderStyle::outline, SubtitleBorderStyle::box};

constexpr int rawValue(SubtitleBorderStyle b) { return static_cast<int>(b); }
constexpr bool usesOutlineColorAsBox(SubtitleBorderStyle b) { return b == SubtitleBorderStyle::box; }
constexpr std::optional<SubtitleBorderStyle> subtitleBorderStyleFromRaw(std::int64_t raw) {
    if (raw == 1) return SubtitleBorderStyle::outline;
    if (raw == 3) return SubtitleBorderStyle::box;
    return std::nullopt;
}

struct BurnInStyle {
    platform::Uuid id;
    std::string name;
    std::string fontName;
    double fontSize = 56;
    bool bold = true;
    bool italic = false;
    SubtitleColor fillColor;
    SubtitleColor outlineColor;
    double outlineWidth = 3;
    SubtitleColor shadowColor;
    double shadowOffset = 0;
    SubtitleBorderStyle borderStyle = SubtitleBorderStyle::outline;
    SubtitlePosition position = SubtitlePosition::bottomCenter;
    std::int64_t marginVertical = 60;
    std::int64_t marginHorizontal = 80;
    double letterSpacing = 0;
    double lineSpacing = 1;
    bool isBuiltIn = false;

    static constexpr int referenceHeight = 1080;
    static constexpr SubtitleValueRange<double> fontSizeRange{20, 140};
    static constexpr SubtitleValueRange<double> outlineWidthRange{0, 12};
    static constexpr SubtitleValueRange<double> shadowOffsetRange{0, 12};
    static constexpr SubtitleValueRange<std::int64_t> marginRange{0, 400};
    static constexpr SubtitleValueRange<double> lineSpacingRange{1, 2};
    static constexpr const char* assStyleName = "Tavlen";

    // A copy of the default style.
    BurnInStyle();
    // Stores every argument as given, except lineSpacing, which is clamped into 1...2.
    BurnInStyle(platform::Uuid id, std::string name, std::string fontName, double fontSize, bool bold,
                bool italic, SubtitleColor fillColor, SubtitleColor outlineColor, double outlineWidth,
                SubtitleColor shadowColor, double shadowOffset, SubtitleBorderStyle borderStyle,
                SubtitlePosition position, std::int64_t marginVertical, std::int64_t marginHorizontal,
                double letterSpacing, double lineSpacing, bool isBuiltIn);

    // The five built-in presets, built once.
    static const std::vector<BurnInStyle>& builtInPresets();
    // A copy of the first preset ("White text, black outline").
    static BurnInStyle defaultStyle();

    // The style as one ASS V4+ style named "Tavlen".
    SubtitleStyle assStyle() const;
    // The style of one block: with a layout, bottom centre with the layout's margins and scaled size.
    SubtitleStyle assStyle(const std::optional<SubtitleLayout>& layout) const;

    using FontOverrides = std::function<std::vector<SubtitleFontOverride>(const std::string& plainText)>;

    // The whole ASS file that libass draws over the video.
    std::string assDocument(const std::vector<SubtitleRenderBlock>& blocks, double aspectRatio,
                            const std::string& title, const FontOverrides& fontOverrides,
                            bool prewrapped) const;
    // One block of cues, no highlight, no font runs, not prewrapped.
    std::string assDocument(const std::vector<SubtitleCue>& cues, double aspectRatio,
                            const std::string& title,
                            const std::optional<SubtitleLayout>& layout) const;

    struct PlayResolution {
        int width;
        int height;
        friend bool operator==(const PlayResolution&, const PlayResolution&) = default;
    };
    // Always 1080 high; the width follows the aspect ratio and is even.
    static PlayResolution playResolution(double aspectRatio);
    // The nearly empty line that widens a line gap, or nullopt when the extra height is below 0.5.
    static std::optional<std::string> lineSpacer(double fontSize, double lineSpacing);
    // Two decimals with trailing zeros and a trailing point removed ("28", "1.5", "0.33").
    static std::string assNumber(double value);

    nlohmann::ordered_json toJson() const;
    // Strict: every key but "lineSpacing" is required.
    static BurnInStyle fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const BurnInStyle&, const BurnInStyle&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(BurnInStyle& style);

}  // namespace tavlen

template <>
struct std::hash<tavlen::BurnInStyle> {
    std::size_t operator()(const tavlen::BurnInStyle& s) const noexcept;
};
