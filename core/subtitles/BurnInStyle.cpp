/*
 * Turns a burn-in look into the ASS style that the renderer reads, and moves the same look to and
 * from JSON. The built-in presets are the root: the default constructor copies the first one, and
 * reading JSON starts from that copy before the fields are filled in. A single field table drives
 * writing, reading, repairing and hashing, so these four agree on what a style consists of. Line
 * spacing is held to its range both in the full constructor and in that table. The small number
 * and spacer helpers produce text for the ASS document built from the style.
 */
#include "core/subtitles/BurnInStyle.h"
#include "core/coding/SavedBounds.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/coding/FieldTableJson.h"
#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleJsonRead.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleStyle.h"

namespace tavlen {

namespace {

double clampLineSpacing(double v) {
    // The negated comparison is also true for NaN, which therefore becomes 1. Likewise 0.5 gives 1
    // and 2.7 gives 2.
    if (!(v > BurnInStyle::lineSpacingRange.lowerBound)) return BurnInStyle::lineSpacingRange.lowerBound;
    if (v > BurnInStyle::lineSpacingRange.upperBound) return BurnInStyle::lineSpacingRange.upperBound;
    return v;
}

BurnInStyle preset(const char* id, const char* name, double fontSize, bool bold, SubtitleColor fill,
                   SubtitleColor outline, double outlineWidth, SubtitleColor shadow, double shadowOffset,
                   SubtitleBorderStyle border) {
    // The id is dereferenced unchecked, so it must be a literal that parses as a UUID. The
    // trailing numbers are the vertical and horizontal margins, letter spacing and line spacing.
    return BurnInStyle(*platform::Uuid::fromString(id), name, "Helvetica", fontSize, bold, false, fill,
                       outline, outlineWidth, shadow, shadowOffset, border, SubtitlePosition::bottomCenter,
                       60, 80, 0, 1, true);
}

}  // namespace

// Copies the id and the built-in flag along with the look, so a caller making a new style has to
// set both. The member initialisers in the class do not apply here. The presets must be built with
// the full constructor, since default-constructing one would re-enter their own initialisation.
BurnInStyle::BurnInStyle() : BurnInStyle(builtInPresets().front()) {}

BurnInStyle::BurnInStyle(platform::Uuid id_, std::string name_, std::string fontName_, double fontSize_,
                         bool bold_, bool italic_, SubtitleColor fillColor_, SubtitleColor outlineColor_,
                         double outlineWidth_, SubtitleColor shadowColor_, double shadowOffset_,
                         SubtitleBorderStyle borderStyle_, SubtitlePosition position_,
                         std::int64_t marginVertical_, std::int64_t marginHorizontal_,
                         double letterSpacing_, double lineSpacing_, bool isBuiltIn_)
    : id(id_),
      name(std::move(name_)),
      fontName(std::move(fontName_)),
      fontSize(fontSize_),
      bold(bold_),
      italic(italic_),
      fillColor(fillColor_),
      outlineColor(outlineColor_),
      outlineWidth(outlineWidth_),
      shadowColor(shadowColor_),
      shadowOffset(shadowOffset_),
      borderStyle(borderStyle_),
      position(position_),
      marginVertical(marginVertical_),
      marginHorizontal(marginHorizontal_),
      letterSpacing(letterSpacing_),
      lineSpacing(clampLineSpacing(lineSpacing_)),
      isBuiltIn(isBuiltIn_) {}

const std::vector<BurnInStyle>& BurnInStyle::builtInPresets() {
    using C = SubtitleColor;
    // The order matters because the first entry is the default style. The vector is built on first
    // use and lives until the program ends, so the returned reference stays valid. In the last
    // preset the outline colour paints the bar, as the box border style asks.
    static const std::vector<BurnInStyle> presets{
        preset("5B1E0001-0000-4000-A000-000000000001", "White text, black outline", 56, true, C::white,
               C::black, 3, C::clear, 0, SubtitleBorderStyle::outline),
        preset("5B1E0002-0000-4000-A000-000000000002", "Black text, white outline", 56, true, C::black,
               C::white, 3, C::clear, 0, SubtitleBorderStyle::outline),
        preset("5B1E0003-0000-4000-A000-000000000003", "Yellow text, black outline", 56, true, C::yellow,
               C::black, 3, C::clear, 0, SubtitleBorderStyle::outline),
        preset("5B1E0004-0000-4000-A000-000000000004", "White text, drop shadow", 56, true, C::white,
               C::black, 1.5, C(0, 0, 0, 0.75), 3, SubtitleBorderStyle::outline),
        preset("5B1E0005-0000-4000-A000-000000000005", "White text on translucent bar", 52, false,
               C::white, C::translucentBlack, 6, C::clear, 0, SubtitleBorderStyle::box),
    };
    return presets;
}

BurnInStyle BurnInStyle::defaultStyle() { return builtInPresets().front(); }

SubtitleStyle BurnInStyle::assStyle() const {
    SubtitleStyle s;
    s.name = assStyleName;
    s.fontName = fontName;
    s.fontSize = fontSize;
    s.primaryColour = fillColor.assValue();
    // In ASS the secondary colour is what karaoke text shows before it is sung; giving it the fill
    // colour keeps the two alike.
    s.secondaryColour = fillColor.assValue();
    s.outlineColour = outlineColor.assValue();
    s.backColour = shadowColor.assValue();
    s.bold = bold;
    s.italic = italic;
    s.underline = false;
    s.strikeOut = false;
    s.scaleX = 100;
    s.scaleY = 100;
    s.spacing = letterSpacing;
    s.angle = 0;
    s.borderStyle = rawValue(borderStyle);
    s.outline = outlineWidth;
    s.shadow = shadowOffset;
    s.alignment = assAlignment(position);
    // One horizontal margin serves both sides, so centred text stays centred on the frame.
    s.marginL = marginHorizontal;
    s.marginR = marginHorizontal;
    s.marginV = marginVertical;
    s.encoding = 1;
    return s;
}

SubtitleStyle BurnInStyle::assStyle(const std::optional<SubtitleLayout>& layout) const {
    SubtitleStyle s = assStyle();
    if (!layout) return s;
    // The layout gives left, right and bottom margins, which only make sense with a bottom anchor,
    // so the style's own position is dropped. The font size is multiplied by the layout's scale,
    // 56 at 0.5 giving 28, while outline, shadow and letter spacing keep their values.
    s.alignment = assAlignment(SubtitlePosition::bottomCenter);
    s.marginL = layout->marginLeft;
    s.marginR = layout->marginRight;
    s.marginV = layout->marginBottom;
    s.fontSize = fontSize * layout->fontScale;
    return s;
}

BurnInStyle::PlayResolution BurnInStyle::playResolution(double aspectRatio) {
    // Half the width is rounded so the full width stays even; clamped before the cast so an
    // absurd ratio cannot overflow.
    long long half = 960;
    // NaN, infinity and ratios of 0.1 or less keep the preset half of 960, giving 1920 x 1080.
    if (std::isfinite(aspectRatio) && aspectRatio > 0.1) {
        // A ratio of 4:3 gives 720 and a width of 1440; 2.39 gives 1290.6, rounded to 1291, and a
        // width of 2582.
        const double w = std::round(aspectRatio * referenceHeight * 0.5);
        half = w > double(INT_MAX / 2) ? INT_MAX / 2 : static_cast<long long>(w);
    }
    const long long width = std::max(2LL, 2 * half);
    return {static_cast<int>(width), referenceHeight};
}

std::string BurnInStyle::assNumber(double value) {
    // The largest double has 309 digits before the point, so sign, point and two decimals still
    // fit.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
    // Zeros may be stripped only after a decimal point: the fallback "0" would otherwise end up
    // empty. 28 goes from "28.00" to "28." to "28".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::optional<std::string> BurnInStyle::lineSpacer(double fontSize, double lineSpacing) {
    const double extra = (lineSpacing - 1) * fontSize;
    // Written as a negation so that NaN also yields no spacer. Size 56 at spacing 1.5 gives an
    // extra 28 and the text "{\fs28}\h{\fs56}"; spacing 1 gives 0 and no spacer.
    if (!(extra >= 0.5)) return std::nullopt;
    // The hard space gives the line something to take its height from, and the second size tag
    // restores the font size for the text that follows.
    return "{\\fs" + assNumber(extra) + "}\\h{\\fs" + assNumber(fontSize) + "}";
}

namespace {

// Border style and position are saved as their numbers; a number that names no case fails.
struct BurnInReader : subtitle_json::FieldReader {
    // The unnamed last parameter serves just to deduce which enum is read.
    template <class E>
    E enumeration(const nlohmann::ordered_json& v, std::string_view key, E) const {
        const std::int64_t raw = subtitle_json::asInt(v, subtitle_json::child(path, key));
        std::optional<E> e;
        if constexpr (std::is_same_v<E, SubtitlePosition>) e = subtitlePositionFromRaw(raw);
        else e = subtitleBorderStyleFromRaw(raw);
        // fail() must not return, because the empty optional would be dereferenced next. A saved
        // border style of 2 ends here, since 1 and 3 are the numbers that exist.
        if (!e) fail(key, std::is_same_v<E, SubtitlePosition> ? "unknown position" : "unknown border style");
        return *e;
    }
};

// A new member of the style has to be added here as well. Without an entry it would be missing
// from the JSON and the hash, while operator== would still compare it, so a saved style could come
// back unequal.
const auto& burnInFields() {
    using B = BurnInStyle;
    using coding::field;
    // A saved font size or outline width is taken as stored, below zero too; only its magnitude is
    // bounded (the renderer draws a negative one as its positive one): libass took 7.5 GB for one
    // frame at a size of 168,000 and 22 GB at an outline of 20,000.
    static const auto t = coding::table(
        field("id", &B::id), field("name", &B::name), field("fontName", &B::fontName),
        field("fontSize", &B::fontSize, 56.0).clampedBy(offsetWithinTenFrames), field("bold", &B::bold, true), field("italic", &B::italic),
        field("fillColor", &B::fillColor), field("outlineColor", &B::outlineColor),
        field("outlineWidth", &B::outlineWidth, 3.0).clampedBy(offsetWithinTenFrames), field("shadowColor", &B::shadowColor),
        field("shadowOffset", &B::shadowOffset), field("borderStyle", &B::borderStyle, SubtitleBorderStyle::outline),
        field("position", &B::position, SubtitlePosition::bottomCenter),
        field("marginVertical", &B::marginVertical, std::int64_t{60}),
        field("marginHorizontal", &B::marginHorizontal, std::int64_t{80}),
        field("letterSpacing", &B::letterSpacing),
        // Older styles have no line spacing: they read as single spacing.
        field("lineSpacing", &B::lineSpacing, 1.0).mayBeAbsent().clampedBy(clampLineSpacing),
        field("isBuiltIn", &B::isBuiltIn));
    return t;
}

}  // namespace

nlohmann::ordered_json BurnInStyle::toJson() const { return coding::writeRecord(*this, burnInFields()); }

BurnInStyle BurnInStyle::fromJson(const nlohmann::ordered_json& json, const std::string& keyPath) {
    // Starts as the default preset, so a member without a table entry would keep that preset's
    // value.
    BurnInStyle s;
    // The key path goes into the reader so that nested keys are named from the root of the
    // enclosing JSON.
    coding::readFields(json, s, burnInFields(), BurnInReader{{keyPath}});
    return s;
}

bool repairNonFinite(BurnInStyle& style) { return coding::repairFields(style, burnInFields()); }

}  // namespace tavlen

std::size_t std::hash<tavlen::BurnInStyle>::operator()(const tavlen::BurnInStyle& s) const noexcept {
    return tavlen::coding::hashFields(s, tavlen::burnInFields());
}
