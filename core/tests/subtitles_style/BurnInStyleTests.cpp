/*
 * Pins down the values behind a burnt-in style: colours to ASS text and back, positions, presets,
 * the ASS style derived from a style and an optional layout, script resolution, number text and
 * JSON. Constructors pull chosen fields into range, while the JSON readers mostly keep
 * out-of-range numbers as saved; a colour, for example, is clamped when it is written as ASS text
 * or drawn. A required key that is missing or mistyped makes the read fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleDecodingError.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleStyle.h"
#include "core/subtitles/SubtitleWordHighlight.h"

using namespace tavlen;
using Json = nlohmann::ordered_json;

TEST(SubtitleColor, InitialiserClampsEveryComponent) {
    const SubtitleColor c(-0.5, 2, std::nan(""), 0.5);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 1);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(c.opacity, 0.5);
}

TEST(SubtitleColor, AssValueTable) {
    struct Case {
        SubtitleColor color;
        const char* text;
    };
    // The text is alpha, blue, green, red, two hex digits each, and alpha is inverted: 00 is
    // opaque, FF invisible. Opacity 0.75 gives 0.25 * 255 = 63.75, rounded to 64, or 40 in hex.
    // Yellow's 1A, D9 and FF are its blue, green and red.
    const Case cases[] = {
        {SubtitleColor::white, "&H00FFFFFF"},
        {SubtitleColor::black, "&H00000000"},
        {SubtitleColor::yellow, "&H001AD9FF"},
        {SubtitleColor::clear, "&HFF000000"},
        {SubtitleColor::translucentBlack, "&H66000000"},
        {SubtitleColor(0, 0, 0, 0.75), "&H40000000"},
        {SubtitleColor(0, 0, 0, 0.5), "&H80000000"},  // 127.5 rounds up
        // Saved colours are not clamped; bytes are, and NaN gives 0.
        {SubtitleColor::unclamped(7, -3, std::nan(""), 1), "&H000000FF"},
        {SubtitleColor::unclamped(std::numeric_limits<double>::infinity(), 0, 0, -1e300), "&HFF0000FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.color.assValue(), c.text) << c.text;
}

TEST(SubtitleColor, FromASSTable) {
    struct Case {
        const char* text;
        std::optional<SubtitleColor> expected;
    };
    // Surrounding blanks, a closing & and a lower-case h are accepted, and six digits mean alpha
    // 00, fully opaque. Without a &H prefix, bare digits are still read as hex, but a leading plus
    // makes the number decimal: +16711680 is FF0000, so blue is 1. The low byte is red, as 0x255
    // shows with 55 in red and 02 in green.
    const Case cases[] = {
        {"&H00FFFFFF", SubtitleColor::white},
        {"&HFFFFFF", SubtitleColor::white},
        {"&H80000000&", SubtitleColor(0, 0, 0, 1 - 128.0 / 255)},
        {"  &h0000ff\t", SubtitleColor(1, 0, 0, 1)},
        {"", std::nullopt},
        {"&H", std::nullopt},
        {"&HGG0000", std::nullopt},
        {"&H1FFFFFFFF", std::nullopt},  // wider than 32 bits
        {"255", SubtitleColor(0x55 / 255.0, 2 / 255.0, 0, 1)},  // all hexadecimal digits: 0x255
        {"+16711680", SubtitleColor(0, 0, 1, 1)},
        {"-5", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = SubtitleColor::fromASS(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (!got) continue;
        EXPECT_NEAR(got->red, c.expected->red, 1e-12) << c.text;
        EXPECT_NEAR(got->green, c.expected->green, 1e-12) << c.text;
        EXPECT_NEAR(got->blue, c.expected->blue, 1e-12) << c.text;
        EXPECT_NEAR(got->opacity, c.expected->opacity, 1e-12) << c.text;
    }
}

TEST(SubtitlePosition, RowsColumnsAndRawValues) {
    for (auto p : allSubtitlePositions) {
        EXPECT_EQ(subtitlePositionFromRaw(rawValue(p)), p);
        EXPECT_EQ(isVerticallyCentered(p), row(p) == 1);
    }
    // Rows count from the bottom and columns from the left, both from 0, like a numeric keypad:
    // top right is 2 * 3 + 2 + 1 = 9.
    EXPECT_EQ(row(SubtitlePosition::topRight), 2);
    EXPECT_EQ(column(SubtitlePosition::topRight), 2);
    EXPECT_EQ(assAlignment(SubtitlePosition::topRight), 9);
    EXPECT_EQ(column(SubtitlePosition::bottomLeft), 0);
    EXPECT_TRUE(isVerticallyCentered(SubtitlePosition::middleLeft));
    EXPECT_FALSE(subtitlePositionFromRaw(0));
    EXPECT_FALSE(subtitlePositionFromRaw(10));
    EXPECT_EQ(subtitleBorderStyleFromRaw(3), SubtitleBorderStyle::box);
    EXPECT_FALSE(subtitleBorderStyleFromRaw(2));
    EXPECT_TRUE(usesOutlineColorAsBox(SubtitleBorderStyle::box));
    EXPECT_FALSE(usesOutlineColorAsBox(SubtitleBorderStyle::outline));
}

TEST(BurnInStyle, PresetsAndDefault) {
    // The order of the presets is fixed here: the first doubles as the default, and other tests
    // pick presets by index.
    const auto& presets = BurnInStyle::builtInPresets();
    ASSERT_EQ(presets.size(), 5u);
    EXPECT_EQ(presets[0].id.toString(), "5B1E0001-0000-4000-A000-000000000001");
    EXPECT_EQ(presets[4].name, "White text on translucent bar");
    EXPECT_EQ(presets[4].borderStyle, SubtitleBorderStyle::box);
    EXPECT_EQ(presets[4].outlineColor, SubtitleColor::translucentBlack);
    EXPECT_EQ(presets[3].shadowColor.assValue(), "&H40000000");
    for (const auto& p : presets) {
        EXPECT_TRUE(p.isBuiltIn);
        EXPECT_EQ(p.fontName, "Helvetica");
        EXPECT_EQ(p.position, SubtitlePosition::bottomCenter);
    }
    BurnInStyle d = BurnInStyle::defaultStyle();
    // A default-constructed style equals the first preset, its id included. Equality compares ids
    // as well, so a fresh id below is enough to make two otherwise equal styles differ.
    EXPECT_EQ(d, presets[0]);
    EXPECT_EQ(BurnInStyle(), presets[0]);
    EXPECT_EQ(std::hash<BurnInStyle>{}(d), std::hash<BurnInStyle>{}(presets[0]));
    d.id = platform::Uuid::random();
    EXPECT_NE(d, presets[0]);
}

TEST(BurnInStyle, InitialiserClampsOnlyLineSpacing) {
    // The lambda feeds in values far outside normal use, such as an outline width of -4 and a
    // margin of -7, to show that they are stored as given while lineSpacing is held to 1 to 2. A
    // spacing of NaN falls to 1, which adds no extra space.
    auto make = [](double spacing) {
        return BurnInStyle(platform::Uuid::random(), "n", "F", 500, false, true, SubtitleColor::white,
                           SubtitleColor::black, -4, SubtitleColor::clear, 99, SubtitleBorderStyle::outline,
                           SubtitlePosition::topLeft, -7, 9000, 1, spacing, false);
    };
    EXPECT_EQ(make(0.5).lineSpacing, 1);
    EXPECT_EQ(make(3).lineSpacing, 2);
    EXPECT_EQ(make(std::nan("")).lineSpacing, 1);
    EXPECT_EQ(make(1.5).lineSpacing, 1.5);
    const auto s = make(1.5);
    EXPECT_EQ(s.fontSize, 500);
    EXPECT_EQ(s.outlineWidth, -4);
    EXPECT_EQ(s.marginVertical, -7);
}

TEST(BurnInStyle, AssStyleOfPresetAndLayout) {
    BurnInStyle s = BurnInStyle::builtInPresets()[4];
    s.position = SubtitlePosition::topRight;
    const SubtitleStyle a = s.assStyle();
    EXPECT_EQ(a.name, "Tavlen");
    EXPECT_EQ(a.primaryColour, "&H00FFFFFF");
    EXPECT_EQ(a.secondaryColour, "&H00FFFFFF");
    EXPECT_EQ(a.outlineColour, "&H66000000");
    EXPECT_EQ(a.backColour, "&HFF000000");
    EXPECT_EQ(a.borderStyle, 3);
    EXPECT_EQ(a.alignment, 9);
    EXPECT_EQ(a.marginL, 80);
    EXPECT_EQ(a.marginR, 80);
    EXPECT_EQ(a.marginV, 60);
    EXPECT_EQ(a.encoding, 1);
    EXPECT_EQ(s.assStyle(std::nullopt), a);
    const SubtitleStyle l = s.assStyle(SubtitleLayout(40, 30, 200, 0.75));
    // A layout replaces the alignment with bottom centre, swaps in its own margins and multiplies
    // the font size: 52 * 0.75 = 39.
    EXPECT_EQ(l.alignment, 2);
    EXPECT_EQ(l.marginL, 40);
    EXPECT_EQ(l.marginR, 30);
    EXPECT_EQ(l.marginV, 200);
    EXPECT_EQ(l.fontSize, 52 * 0.75);
}

TEST(BurnInStyle, PlayResolutionTable) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double ratio;
        int width;
    };
    // Width is 1080 times the ratio, brought to an even number: 9/16 gives 607.5 and so 608.
    // Ratios that make no usable picture fall back to 1920, among them 0.1, which would be just
    // 108 wide. 1e300 is finite, so it is capped instead, at the largest even int; casting it
    // directly would be undefined.
    const Case cases[] = {
        {16.0 / 9, 1920}, {9.0 / 16, 608}, {4.0 / 3, 1440}, {1, 1080}, {2.35, 2538}, {21.0 / 9, 2520},
        {0, 1920},        {-1, 1920},      {0.1, 1920},     {std::nan(""), 1920}, {inf, 1920},
        {1e300, 2147483646},  // clamped before the cast
    };
    for (const auto& c : cases) {
        const auto r = BurnInStyle::playResolution(c.ratio);
        EXPECT_EQ(r.width, c.width) << c.ratio;
        EXPECT_EQ(r.height, 1080);
        EXPECT_EQ(r.width % 2, 0);
    }
}

TEST(BurnInStyle, NumbersAndLineSpacer) {
    struct Case {
        double value;
        const char* text;
    };
    // At most two decimals are written and trailing zeros go, so 1/3 becomes 0.33 and 28 has no
    // point; 100.005 ends as 100.
    for (const auto& c : {Case{28, "28"}, Case{10, "10"}, Case{1.5, "1.5"}, Case{1.0 / 3, "0.33"}, Case{0, "0"},
                          Case{0.56, "0.56"}, Case{100.005, "100"}})
        EXPECT_EQ(BurnInStyle::assNumber(c.value), c.text) << c.value;
    EXPECT_EQ(BurnInStyle::lineSpacer(56, 1.5), "{\\fs28}\\h{\\fs56}");
    EXPECT_EQ(BurnInStyle::lineSpacer(56, 1.01), "{\\fs0.56}\\h{\\fs56}");
    // An excess of 0.01 still gives a spacer of 0.56, but 0.005 is too little and yields none, as
    // does a font size that is not a number.
    EXPECT_EQ(BurnInStyle::lineSpacer(56, 1.005), std::nullopt);
    EXPECT_EQ(BurnInStyle::lineSpacer(56, 1), std::nullopt);
    EXPECT_EQ(BurnInStyle::lineSpacer(std::nan(""), 1.5), std::nullopt);
}

TEST(BurnInStyle, JsonRoundTripAndStrictReading) {
    BurnInStyle s = BurnInStyle::builtInPresets()[3];
    s.name = "Mine";
    s.isBuiltIn = false;
    s.lineSpacing = 1.25;
    const Json j = s.toJson();
    // Eighteen keys, one per constructor argument. ordered_json keeps insertion order, which is
    // why the first key can be checked; the default json type would sort them.
    ASSERT_EQ(j.size(), 18u);
    EXPECT_EQ(j.begin().key(), "id");
    EXPECT_EQ(BurnInStyle::fromJson(Json::parse(j.dump())), s);

    struct Spacing {
        Json value;
        double expected;
    };
    // A null Json in this table means that the key is erased. Spacing is the one optional key:
    // absent, or null as tested below, it reads as 1, and values outside 1 to 2 are pulled in.
    for (const auto& c : {Spacing{Json(), 1}, Spacing{0.5, 1}, Spacing{3, 2}, Spacing{1.75, 1.75}}) {
        Json k = j;
        if (c.value.is_null())
            k.erase("lineSpacing");
        else
            k["lineSpacing"] = c.value;
        EXPECT_EQ(BurnInStyle::fromJson(k).lineSpacing, c.expected);
    }
    Json nullSpacing = j;
    nullSpacing["lineSpacing"] = nullptr;
    EXPECT_EQ(BurnInStyle::fromJson(nullSpacing).lineSpacing, 1);

    // Every other key is required; bad enumeration numbers and mistyped values fail.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "lineSpacing") continue;
        // The key is erased from a copy, since erasing from j itself would upset the iterator of
        // this loop.
        Json k = j;
        k.erase(it.key());
        EXPECT_THROW(BurnInStyle::fromJson(k), SubtitleDecodingError) << it.key();
    }
    struct Bad {
        const char* key;
        Json value;
        const char* path;
    };
    // Values are not converted: 1 is no boolean and "56" no number. The path is a JSON pointer
    // that follows nesting, so a colour without opacity is reported as /fillColor/opacity.
    const Bad bad[] = {
        {"position", 0, "/position"},
        {"borderStyle", 2, "/borderStyle"},
        {"id", "not-a-uuid", "/id"},
        {"bold", 1, "/bold"},
        {"fontSize", "56", "/fontSize"},
        {"fillColor", Json{{"red", 1}, {"green", 1}, {"blue", 1}}, "/fillColor/opacity"},
    };
    for (const auto& b : bad) {
        Json k = j;
        k[b.key] = b.value;
        try {
            BurnInStyle::fromJson(k);
            ADD_FAILURE() << b.key;
        } catch (const SubtitleDecodingError& e) {
            EXPECT_EQ(e.keyPath(), b.path);
        }
    }
    // A colour is read as saved, past 0 to 1 too; the ASS text burns it within 0 to 1, and it
    // is saved back as it came.
    struct Colour {
        const char* channel;
        double saved;
        const char* ass;
    };
    for (const Colour& c : {Colour{"red", 4, "&H00FFFFFF"}, Colour{"blue", -0.5, "&H0000FFFF"}, Colour{"opacity", 2, "&H00FFFFFF"},
                            Colour{"opacity", -1, "&HFFFFFFFF"}, Colour{"green", 1e308, "&H00FFFFFF"}}) {
        SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.saved));
        Json loud = j;
        // The colour starts as opaque white, so one channel alone is off. Blue at -0.5 is written
        // as 00, giving &H0000FFFF; opacity -1 becomes alpha FF, fully transparent, while toJson
        // still returns the saved -1.
        loud["fillColor"] = {{"red", 1}, {"green", 1}, {"blue", 1}, {"opacity", 1}};
        loud["fillColor"][c.channel] = c.saved;
        const BurnInStyle read = BurnInStyle::fromJson(loud);
        EXPECT_EQ(read.fillColor.toJson()[c.channel].get<double>(), c.saved);
        EXPECT_EQ(read.fillColor.assValue(), c.ass);
        EXPECT_EQ(BurnInStyle::fromJson(Json::parse(read.toJson().dump())), read);
        const SubtitleColor drawn = read.fillColor.drawn();
        for (double v : {drawn.red, drawn.green, drawn.blue, drawn.opacity}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
    }

    // Sizes are read as saved, below zero too; only one past ten frames either way is brought back.
    struct Size {
        const char* key;
        double saved, read;
    };
    // A frame is 1080 lines high, so ten frames are 10800. The cap works on the magnitude and
    // keeps the sign: -20000 becomes -10800, and -30 is untouched.
    for (const Size& c : {Size{"fontSize", -30, -30}, Size{"outlineWidth", -2, -2}, Size{"fontSize", 1e308, 10800},
                          Size{"fontSize", -1e308, -10800}, Size{"outlineWidth", -20000, -10800}}) {
        Json k = j;
        k[c.key] = c.saved;
        const BurnInStyle read = BurnInStyle::fromJson(k);
        EXPECT_EQ(std::string(c.key) == "fontSize" ? read.fontSize : read.outlineWidth, c.read) << c.key << " " << c.saved;
    }

    // A shadow offset and a letter spacing are read as saved at any distance, either way: libass
    // and the preview draw them so (SubtitleLibassJudge.ShadowAndSpacingAtAnyDistanceAreDrawn).
    for (const char* key : {"shadowOffset", "letterSpacing"})
        for (const double saved : {-3.0, 20000.0, -20000.0, 1e300, -1e308}) {
            Json k = j;
            k[key] = saved;
            const BurnInStyle read = BurnInStyle::fromJson(k);
            EXPECT_EQ(std::string(key) == "shadowOffset" ? read.shadowOffset : read.letterSpacing, saved) << key << " " << saved;
            EXPECT_EQ(BurnInStyle::fromJson(Json::parse(read.toJson().dump())), read) << key << " " << saved;
        }

    // A margin is a whole number: any that fits is read as saved; one that is no whole number of
    // that range fails the whole read.
    for (const char* key : {"marginVertical", "marginHorizontal"}) {
        for (const std::int64_t saved : {std::int64_t{-40}, std::int64_t{5000}, std::numeric_limits<std::int64_t>::max()}) {
            Json k = j;
            k[key] = saved;
            const BurnInStyle read = BurnInStyle::fromJson(k);
            EXPECT_EQ(std::string(key) == "marginVertical" ? read.marginVertical : read.marginHorizontal, saved) << key;
        }
        // A fraction, a number too large for 64 bits and a quoted number each fail; nothing is
        // rounded or truncated. The check is wide: any std::exception will do here, not just
        // SubtitleDecodingError.
        for (const Json& mistyped : {Json(1e300), Json(-1e300), Json(60.5), Json("60")}) {
            Json k = j;
            k[key] = mistyped;
            EXPECT_THROW(BurnInStyle::fromJson(k), std::exception) << key << " " << mistyped.dump();
        }
    }
}

TEST(SubtitleLayout, InitialiserClampsAndReaderKeepsWhatWasSaved) {
    // Built directly, negative margins rise to 0 and the scale is held to 0.3 to 3, so 5 becomes
    // 3. NaN is kept as NaN, unlike the line spacing of BurnInStyle.
    const SubtitleLayout l(-10, 20, -1, 5);
    EXPECT_EQ(l, SubtitleLayout::fromJson(Json{{"marginLeft", 0}, {"marginRight", 20}, {"marginBottom", 0}, {"fontScale", 3}}));
    EXPECT_EQ(SubtitleLayout(0, 0, 0, 0.1).fontScale, 0.3);
    EXPECT_TRUE(std::isnan(SubtitleLayout(0, 0, 0, std::nan("")).fontScale));

    struct Case {
        Json saved;
        std::int64_t left, right, bottom;
        double scale;
    };
    // Unlike a BurnInStyle margin, which fails the read when it does not fit, an oversized margin
    // here reads as 0 and the other fields survive. The scale is limited to 10 either way with its
    // sign kept: -1e9 becomes -10, while -0.5 stays.
    const Case cases[] = {
        // Past the initialiser's range: read back as saved.
        {Json{{"marginLeft", -5}, {"marginRight", 1}, {"marginBottom", -2}, {"fontScale", 10}}, -5, 1, -2, 10},
        {Json{{"marginLeft", 0}, {"marginRight", 0}, {"marginBottom", 0}, {"fontScale", 0.1}}, 0, 0, 0, 0.1},
        {Json{{"marginLeft", 0}, {"marginRight", 0}, {"marginBottom", 0}, {"fontScale", -1}}, 0, 0, 0, -1},
        {Json{{"marginLeft", 0}, {"marginRight", 0}, {"marginBottom", 0}, {"fontScale", -0.5}}, 0, 0, 0, -0.5},
        // Damage: a whole number past the integer range reads as 0, a scale no picture could draw as 10.
        {Json{{"marginLeft", 1e308}, {"marginRight", 1}, {"marginBottom", 2}, {"fontScale", 1e9}}, 0, 1, 2, 10},
        {Json{{"marginLeft", 0}, {"marginRight", 0}, {"marginBottom", 0}, {"fontScale", -1e9}}, 0, 0, 0, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.dump());
        const SubtitleLayout read = SubtitleLayout::fromJson(c.saved);
        EXPECT_EQ(read.marginLeft, c.left);
        EXPECT_EQ(read.marginRight, c.right);
        EXPECT_EQ(read.marginBottom, c.bottom);
        EXPECT_EQ(read.fontScale, c.scale);
    }

    const Json wild{{"marginLeft", -5}, {"marginRight", 1}, {"marginBottom", 2}, {"fontScale", 10}};
    Json missing = wild;
    missing.erase("fontScale");
    EXPECT_THROW(SubtitleLayout::fromJson(missing), SubtitleDecodingError);
    Json typed = wild;
    typed["marginLeft"] = "5";
    EXPECT_THROW(SubtitleLayout::fromJson(typed), SubtitleDecodingError);
}
