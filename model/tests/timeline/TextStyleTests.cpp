/*
 * Fixes the starting values of a text style, its JSON form and the limits that normalize() holds
 * it to. Reading forgives missing keys, nulls and unknown names, but raises a DecodingError for a
 * value of the wrong kind. Stroke, shadow and background are optional: absent ones are not
 * written, and normalizing does not create them. The last test asks fontconfig whether the default
 * face is installed, so its result depends on the machine it runs on.
 */
#include "model/timeline/TextStyle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/system/tests/JudgeRequirement.h"

#include <cstdio>
#include <string>

using tavlen::SubtitleColor;
using tavlen::TextBackground;
using tavlen::TextBlockAlignment;
using tavlen::TextFill;
using tavlen::TextShadow;
using tavlen::TextStroke;
using tavlen::TextStyle;
using tavlen::json::DecodingError;
using tavlen::json::Json;

namespace {
// A DecodingError passes through to the caller, which the tests of bad input rely on.
TextStyle read(const char* text) { return TextStyle::fromJson(Json::parse(text)); }
}  // namespace

TEST(TextStyleTests, DefaultConstants) {
    // This is a const reference; tests that change a style work on a copy.
    const TextStyle& d = TextStyle::defaultValue();
    EXPECT_EQ(d.fontName, "Noto Sans CJK SC");
    EXPECT_EQ(d.fontSize, 96);
    EXPECT_TRUE(d.bold);
    EXPECT_FALSE(d.italic);
    EXPECT_EQ(d.fill, TextFill::solid(SubtitleColor::white));
    EXPECT_FALSE(d.stroke);
    ASSERT_TRUE(d.shadow);
    EXPECT_EQ(*d.shadow, (TextShadow{SubtitleColor::translucentBlack, 0, 4, 10}));
    EXPECT_FALSE(d.background);
    EXPECT_EQ(d.alignment, TextBlockAlignment::center);
    EXPECT_EQ(d.lineSpacing, 1);
    EXPECT_EQ(d.letterSpacing, 0);

    EXPECT_EQ(TextStroke::defaultValue(), (TextStroke{SubtitleColor::black, 4}));
    EXPECT_EQ(TextShadow::defaultValue(), (TextShadow{SubtitleColor::translucentBlack, 0, 6, 12}));
    EXPECT_EQ(TextBackground::defaultValue(), (TextBackground{SubtitleColor::translucentBlack, 12, 28, 14}));
    // A new style's shadow is softer than the one switched on in the inspector.
    EXPECT_NE(*d.shadow, TextShadow::defaultValue());
}

TEST(TextStyleTests, ReadsMissingKeysAsDefaults) {
    TextStyle empty = read("{}");
    TextStyle expected = TextStyle::defaultValue();
    expected.shadow.reset();  // a missing shadow is none
    EXPECT_EQ(empty, expected);

    TextStyle s = read(R"({"shadow": {}, "background": {}, "stroke": {}})");
    // An empty object still switches the part on. Shadow and background then read their missing
    // numbers as 0, not as the 0, 6, 12 and 12, 28, 14 of their defaultValue(), while a stroke
    // gets its default width of 4.
    EXPECT_EQ(s.shadow, (TextShadow{SubtitleColor::translucentBlack, 0, 0, 0}));
    EXPECT_EQ(s.background, (TextBackground{SubtitleColor::translucentBlack, 0, 0, 0}));
    EXPECT_EQ(s.stroke, (TextStroke{SubtitleColor::black, 4}));

    // A null counts as a missing key, so this equals the style read from an empty object.
    EXPECT_EQ(read(R"({"fontName": null, "bold": null})"), expected);
}

TEST(TextStyleTests, ReadsFillsByKind) {
    struct Case {
        const char* json;
        TextFill expected;
    };
    SubtitleColor red{1, 0, 0, 1}, blue{0, 0, 1, 0.5};
    // The kind decides which keys count. A missing or unknown kind means solid, which takes only
    // "color", so the "from" beside "sparkle" is ignored and the fill is white. A gradient takes
    // "from", "to" and the angle, ignores "color", and without any of them runs from white to
    // white at 90 degrees.
    const Case cases[] = {
        {R"({"fill": {"kind": "sparkle", "from": {"red":1,"green":0,"blue":0,"opacity":1}}})",
         TextFill::solid(SubtitleColor::white)},
        {R"({"fill": {"kind": "gradient"}})",
         TextFill::gradient(SubtitleColor::white, SubtitleColor::white, 90)},
        {R"({"fill": {}})", TextFill::solid(SubtitleColor::white)},
        {R"({"fill": {"color": {"red":1,"green":0,"blue":0,"opacity":1}}})", TextFill::solid(red)},
        {R"({"fill": {"kind": "gradient", "from": {"red":1,"green":0,"blue":0,"opacity":1},
                      "to": {"red":0,"green":0,"blue":1,"opacity":0.5}, "angleDegrees": 45,
                      "color": {"red":0,"green":0,"blue":0,"opacity":1}}})",
         TextFill::gradient(red, blue, 45)},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.json).fill, c.expected) << c.json;
}

TEST(TextStyleTests, AlignmentIsLenientOnNamesOnly) {
    EXPECT_EQ(read(R"({"alignment": "justified"})").alignment, TextBlockAlignment::center);
    EXPECT_EQ(read(R"({"alignment": "trailing"})").alignment, TextBlockAlignment::trailing);
    // An unknown name falls back to center, but a number is not a name and fails.
    EXPECT_THROW(read(R"({"alignment": 2})"), DecodingError);
}

TEST(TextStyleTests, WrongKindsFailTheRead) {
    // Nothing is converted: the string "4" is not accepted as a width. The channels of a colour
    // have no defaults either, so a colour without opacity fails the whole read.
    const char* bad[] = {
        R"({"fontSize": "big"})",
        R"({"italic": "yes"})",
        R"({"fill": {"kind": 1}})",
        R"({"fill": "white"})",
        R"({"stroke": {"width": "4"}})",
        R"({"shadow": {"color": {"red": 0, "green": 0, "blue": 0}}})",  // lacks opacity
        R"({"background": []})",
    };
    for (const char* text : bad) EXPECT_THROW(read(text), DecodingError) << text;

    try {
        read(R"({"shadow": {"blur": true}})");
        FAIL();
    } catch (const DecodingError& e) {
        // The path joins the keys from the outside in, so the message can point into a nested
        // part.
        EXPECT_EQ(e.keyPath(), "shadow.blur");
    }
}

TEST(TextStyleTests, WritesOptionalPartsOnlyWhenPresent) {
    TextStyle s = TextStyle::defaultValue();
    s.shadow.reset();
    Json j = s.toJson();
    // An absent part has no key at all, not a null. The round trip below works because a missing
    // shadow is read as none.
    for (const char* key : {"stroke", "shadow", "background"}) EXPECT_FALSE(j.contains(key)) << key;
    EXPECT_EQ(j["alignment"], "center");
    EXPECT_EQ(j["fill"]["kind"], "solid");
    EXPECT_EQ(TextStyle::fromJson(j), s);

    s.stroke = TextStroke::defaultValue();
    s.shadow = TextShadow::defaultValue();
    s.background = TextBackground::defaultValue();
    s.fill = TextFill::gradient(SubtitleColor::yellow, SubtitleColor::black, -30);
    s.alignment = TextBlockAlignment::leading;
    s.italic = true;
    s.fontName = "Noto Sans";
    EXPECT_EQ(TextStyle::fromJson(s.toJson()), s);

    // A size that is not a number is written as the default style's size.
    s.fontSize = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(s.toJson()["fontSize"], 96.0);
    // Only the size is compared: s still holds NaN, which is unequal even to itself, so comparing
    // the whole styles would fail.
    EXPECT_EQ(TextStyle::fromJson(s.toJson()).fontSize, 96);
}

TEST(TextStyleTests, NormalizeClampsSizesAndSpacings) {
    struct Case {
        const char* name;
        // Plain function pointers, so the lambdas in the table cannot capture anything and must
        // work on the style they are given.
        void (*change)(TextStyle&);
        void (*check)(const TextStyle&);
    };
    // Limits shown here: font size 12 to 1000, line spacing 0.6 to 3, letter spacing -20 to 80,
    // stroke width 0.5 to 24. Shadow offsets are held within 60 either way and blur within 0 to
    // 60, so -100, 100, -1 becomes -60, 60, 0. The three background numbers have limits of their
    // own: 500, -3, 200 becomes 120, 0, 160.
    const Case cases[] = {
        {"small font", [](TextStyle& s) { s.fontSize = 5; }, [](const TextStyle& s) { EXPECT_EQ(s.fontSize, 12); }},
        {"huge font", [](TextStyle& s) { s.fontSize = 4000; }, [](const TextStyle& s) { EXPECT_EQ(s.fontSize, 1000); }},
        {"tight lines", [](TextStyle& s) { s.lineSpacing = 0.1; }, [](const TextStyle& s) { EXPECT_EQ(s.lineSpacing, 0.6); }},
        {"wide lines", [](TextStyle& s) { s.lineSpacing = 9; }, [](const TextStyle& s) { EXPECT_EQ(s.lineSpacing, 3); }},
        {"tight letters", [](TextStyle& s) { s.letterSpacing = -50; }, [](const TextStyle& s) { EXPECT_EQ(s.letterSpacing, -20); }},
        {"wide letters", [](TextStyle& s) { s.letterSpacing = 81; }, [](const TextStyle& s) { EXPECT_EQ(s.letterSpacing, 80); }},
        {"wide stroke", [](TextStyle& s) { s.stroke = TextStroke{SubtitleColor::black, 30}; },
         [](const TextStyle& s) { EXPECT_EQ(s.stroke->width, 24); }},
        {"thin stroke", [](TextStyle& s) { s.stroke = TextStroke{SubtitleColor::black, 0}; },
         [](const TextStyle& s) { EXPECT_EQ(s.stroke->width, 0.5); }},
        {"far shadow", [](TextStyle& s) { s.shadow = TextShadow{SubtitleColor::black, -100, 100, -1}; },
         [](const TextStyle& s) { EXPECT_EQ(*s.shadow, (TextShadow{SubtitleColor::black, -60, 60, 0})); }},
        {"blurry shadow", [](TextStyle& s) { s.shadow->blur = 99; }, [](const TextStyle& s) { EXPECT_EQ(s.shadow->blur, 60); }},
        {"box", [](TextStyle& s) { s.background = TextBackground{SubtitleColor::white, 500, -3, 200}; },
         [](const TextStyle& s) { EXPECT_EQ(*s.background, (TextBackground{SubtitleColor::white, 120, 0, 160})); }},
        {"absent parts stay absent", [](TextStyle& s) { s.shadow.reset(); },
         [](const TextStyle& s) { EXPECT_FALSE(s.shadow || s.stroke || s.background); }},
        {"in range", [](TextStyle& s) { s.fontSize = 40; }, [](const TextStyle& s) { EXPECT_EQ(s.fontSize, 40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The default style has a shadow but no stroke or background. The blurry shadow case
        // depends on that, since it writes through s.shadow without setting it first.
        TextStyle s = TextStyle::defaultValue();
        c.change(s);
        s.normalize();
        c.check(s);
    }

    // Colours, fill angle, flags and alignment are left alone.
    TextStyle s = TextStyle::defaultValue();
    // 720 is two full turns and is kept as it is: a fill angle is not wrapped the way an overlay's
    // rotation is.
    s.fill = TextFill::gradient(SubtitleColor::white, SubtitleColor::black, 720);
    s.alignment = TextBlockAlignment::trailing;
    TextStyle before = s;
    s.normalize();
    EXPECT_EQ(s, before);
}

TEST(TextStyleTests, EqualityAndHashing) {
    TextStyle a = TextStyle::defaultValue();
    TextStyle b = a;
    b.fill = TextFill::gradient(SubtitleColor::white, SubtitleColor::white, 90);
    EXPECT_NE(a, b);  // a solid fill and a gradient with the same first colour differ
    TextStyle c = b;
    c.fill = TextFill::gradient(SubtitleColor::white, SubtitleColor::white, 91);
    EXPECT_NE(b, c);  // only the angle differs

    TextStyle zero = a, negativeZero = a;
    zero.letterSpacing = 0.0;
    negativeZero.letterSpacing = -0.0;
    EXPECT_EQ(zero, negativeZero);
    // Styles that compare equal must hash alike, so the sign of a zero may not reach the hash.
    EXPECT_EQ(std::hash<TextStyle>{}(zero), std::hash<TextStyle>{}(negativeZero));
}

namespace {

// The families fontconfig lists on this machine, one a line.
std::string textStyleInstalledFamilies() {
    std::string out;
    // The pattern ":" matches every font and "family" limits the output to family names. If the
    // pipe cannot be opened, the result is an empty string.
    if (FILE* pipe = ::popen("fc-list : family", "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace

// A new text is set in a face that is installed here; a stored text naming another face (one
// of another system) reads and writes back with that face.
TEST(TextStyleTests, NewTextsUseAnInstalledFaceAndStoredFacesAreKept) {
    // This has to come first: without fc-list the family list would be empty, and the search below
    // would fail as if the face were not installed.
    ORVIK_REQUIRE_TOOL("fc-list");
    const std::string families = textStyleInstalledFamilies();
    // A substring search, because fc-list may put several names of one font on the same line,
    // separated by commas.
    EXPECT_NE(families.find(TextStyle::defaultValue().fontName), std::string::npos)
        << TextStyle::defaultValue().fontName << " is not among the installed families";
    // These faces need not be installed, as the name is only carried through and not looked up.
    for (const char* stored : {"PingFang SC", "Helvetica Neue", "Comic Sans MS"}) {
        // The joined string is a temporary that lives until the end of this statement, so its
        // c_str() stays valid while read() parses it.
        const TextStyle style = read((std::string(R"({"fontName":")") + stored + "\"}").c_str());
        EXPECT_EQ(style.fontName, stored);
        EXPECT_EQ(style.toJson()["fontName"], stored);
    }
}
