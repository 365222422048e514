/*
 * Pins down how a text overlay is clamped, titled, placed in rows and stored as JSON. The tests
 * set fields directly, out of range where needed, and normalize() then pulls them back, reaching
 * into the style, animation and number as well. Saving leaves out optional parts that carry
 * nothing, reading fills missing keys with defaults, and a value of the wrong kind raises a
 * DecodingError that knows the path of its key. Row assignment works on a whole list of overlays
 * and answers in the order of that list.
 */
#include "model/timeline/TextOverlay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>

using platform::Uuid;
using tavlen::ClipMarker;
using tavlen::MarkerColor;
using tavlen::NumberRoll;
using tavlen::TextAnimation;
using tavlen::TextAnimationKind;
using tavlen::TextEmphasisKind;
using tavlen::TextOverlay;
using tavlen::TextStyle;
using tavlen::json::DecodingError;
using tavlen::json::Json;

namespace {
// Non-finite inputs for the clamping and sorting tests. NaN compares false with every number, so a
// plain "less than the minimum" check would let it through.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Without an id the overlay keeps the one it was built with. A given id must be valid UUID text,
// because the parsed result is dereferenced at once.
TextOverlay overlay(double start, double duration, const char* id = nullptr) {
    TextOverlay o;
    o.timelineStart = start;
    o.duration = duration;
    if (id) o.id = *Uuid::fromString(id);
    return o;
}
}  // namespace

TEST(TextOverlayTests, NormalizesRotationIntoTheHalfOpenTurn) {
    struct Case {
        double in, out;
    };
    // The range is above -180 up to and including 180, so -180 turns into 180. Whole turns are
    // taken off: 190 - 360 = -170, and 725 - 2 * 360 = 5. Infinity and NaN have no angle to wrap
    // and become 0.
    const Case cases[] = {{190, -170}, {-190, 170}, {180, 180}, {-180, 180}, {540, 180},
                          {725, 5},    {0, 0},      {-45, -45}, {kInf, 0},   {kNaN, 0}};
    for (const auto& c : cases) {
        TextOverlay o;
        o.rotationDegrees = c.in;
        o.normalize();
        EXPECT_EQ(o.rotationDegrees, c.out) << c.in;
    }
}

TEST(TextOverlayTests, NormalizesPlacementAndTiming) {
    struct Case {
        const char* name;
        double start, duration, cx, cy, box;
        double outStart, outDuration, outCx, outCy, outBox;
    };
    // Start is at least 0, duration at least 0.2, the centre 0 to 1 on each axis by itself, and
    // the box width 0.05 to 1. NaN ends up at the lower limit: 0 for a start, 0.2 for a duration.
    // The last row shows that values in range, such as a duration of 0.25, come through unchanged.
    const Case cases[] = {
        {"negative start", -2, 3, 0.5, 0.5, 0.8, 0, 3, 0.5, 0.5, 0.8},
        {"NaN start", kNaN, 3, 0.5, 0.5, 0.8, 0, 3, 0.5, 0.5, 0.8},
        {"zero duration", 1, 0, 0.5, 0.5, 0.8, 1, 0.2, 0.5, 0.5, 0.8},
        {"NaN duration", 1, kNaN, 0.5, 0.5, 0.8, 1, 0.2, 0.5, 0.5, 0.8},
        {"narrow box", 0, 3, 0.5, 0.5, 0, 0, 3, 0.5, 0.5, 0.05},
        {"wide box", 0, 3, 0.5, 0.5, 1.4, 0, 3, 0.5, 0.5, 1},
        {"centre off canvas", 0, 3, -0.3, 1.5, 0.8, 0, 3, 0, 1, 0.8},
        {"in range", 4.5, 0.25, 0.1, 0.9, 0.5, 4.5, 0.25, 0.1, 0.9, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextOverlay o;
        o.timelineStart = c.start;
        o.duration = c.duration;
        o.centerX = c.cx;
        o.centerY = c.cy;
        o.boxWidth = c.box;
        o.normalize();
        EXPECT_EQ(o.timelineStart, c.outStart);
        EXPECT_EQ(o.duration, c.outDuration);
        EXPECT_EQ(o.centerX, c.outCx);
        EXPECT_EQ(o.centerY, c.outCy);
        EXPECT_EQ(o.boxWidth, c.outBox);
    }
}

TEST(TextOverlayTests, NormalizeReachesStyleAnimationAndNumber) {
    TextOverlay o;
    o.style.fontSize = 2;
    o.animation.entranceDuration = 9;
    o.animation.intensity = -1;
    o.number = NumberRoll{};
    o.number->fractionDigits = 9;
    // One call on the overlay has to reach the nested parts too, each with its own limits: a font
    // size of 2 rises to 12, and 9 fraction digits drop to 4.
    o.normalize();
    EXPECT_EQ(o.style.fontSize, 12);
    EXPECT_EQ(o.animation.entranceDuration, 5);
    EXPECT_EQ(o.animation.intensity, 0);
    EXPECT_EQ(o.number->fractionDigits, 4);
}

TEST(TextOverlayTests, AnimatedAndBlank) {
    struct Case {
        const char* name;
        const char* text;
        TextAnimationKind entrance, exit;
        TextEmphasisKind emphasis;
        bool withNumber;
        bool animated, blank;
    };
    using K = TextAnimationKind;
    using E = TextEmphasisKind;
    // Any one of entrance, exit, emphasis or a number makes the overlay animated. Blank means
    // nothing but white space, including the ideographic space U+3000 and the line separator
    // U+2028. A number is shown in place of the text, so an overlay with a number is not blank
    // even when its text is empty.
    const Case cases[] = {
        {"plain", "Hello", K::none, K::none, E::none, false, false, false},
        {"white space only", " \n\t\u3000\u2028", K::none, K::none, E::none, false, false, true},
        {"empty", "", K::none, K::none, E::none, false, false, true},
        // Overlong forms of a space and a line feed are not UTF-8, so not white space.
        {"overlong space", "\xC0\xA0\xC0\x8A", K::none, K::none, E::none, false, false, false},
        {"number with empty text", "", K::none, K::none, E::none, true, true, false},
        {"entrance", "a", K::typewriter, K::none, E::none, false, true, false},
        {"exit", "a", K::none, K::fade, E::none, false, true, false},
        {"emphasis", "a", K::none, K::none, E::breathe, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextOverlay o;
        o.text = c.text;
        o.animation.entrance = c.entrance;
        o.animation.exit = c.exit;
        o.animation.emphasis = c.emphasis;
        // A default number is enough: its presence decides both answers, whatever its values.
        if (c.withNumber) o.number = NumberRoll{};
        EXPECT_EQ(o.isAnimated(), c.animated);
        EXPECT_EQ(o.isBlank(), c.blank);
    }
}

TEST(TextOverlayTests, DisplayTitle) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The title is the first line with something other than white space, cut to 24 characters with
    // an ellipsis added. Characters are counted as a reader sees them: 23 letters and a family
    // emoji of five code points make 24, so only the "b" is cut. In UTF-8 the line break NEL is
    // the two bytes C2 85, so a lone 85 stays in the line. That literal is written in two pieces
    // because "\x85B" would read B as another hex digit.
    const Case cases[] = {
        {"first non-empty line", "   \n\nFirst line of words\nsecond line", "First line of words"},
        {"carriage returns", "\r\n\r\nOne\r\nTwo", "One"},
        {"unicode line separators", "A\u2028B\u0085C", "A"},
        {"thirty characters", "abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwx\u2026"},
        {"exactly twenty-four", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
        {"combined emoji count once",
         std::string(23, 'a') + "\U0001F468\u200D\U0001F469\u200D\U0001F467" + "b",
         std::string(23, 'a') + "\U0001F468\u200D\U0001F469\u200D\U0001F467" + "\u2026"},
        {"spaces only", "    ", "Empty text"},
        {"a lone NEL byte is no line break", "A\x85" "B\nC", "A\x85" "B"},
    };
    for (const auto& c : cases) {
        TextOverlay o;
        o.text = c.text;
        EXPECT_EQ(o.displayTitle(), c.expected) << c.name;
    }

    TextOverlay blank;
    blank.text = " \n ";
    // The placeholder goes through the function passed in, so a caller can replace its wording;
    // the brackets prove that it was called.
    EXPECT_EQ(blank.displayTitle([](std::string_view s) { return "[" + std::string(s) + "]"; }), "[Empty text]");

    TextOverlay money;
    money.text = "ignored while the number shows";
    money.number = NumberRoll{};
    money.number->to = 1200;
    money.number->prefix = "$";
    // With a number the title is built from its target value, with prefix and thousands separator,
    // and the text is not used.
    EXPECT_EQ(money.displayTitle(), "$1,200");
}

TEST(TextOverlayTests, AssignsRowsWithoutOverlap) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> spans;  // start, duration
        std::vector<int> rows;
    };
    // Overlays are taken by start time, and each gets the lowest row that is free by then, with a
    // millisecond of overlap allowed: 4.9995 may follow an end at 5, 4.998 may not. In the
    // unsorted case the overlay from 0 to 20 takes row 0, the one from 1 to 2 takes row 1, and the
    // one at 10 finds row 1 free again. The answer follows the input order: 1, 0, 1.
    const Case cases[] = {
        {"overlap", {{0, 5}, {4, 2}}, {0, 1}},
        {"touching", {{0, 5}, {5, 2}}, {0, 0}},
        {"within a millisecond", {{0, 5}, {4.9995, 1.0005}}, {0, 0}},
        {"just over a millisecond", {{0, 5}, {4.998, 1}}, {0, 1}},
        {"unsorted input", {{10, 2}, {0, 20}, {1, 1}}, {1, 0, 1}},
        {"reuses the first free row", {{0, 10}, {0.5, 2}, {3, 1}}, {0, 1, 1}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextOverlay> list;
        // The starts within a case all differ, so the ids, which settle ties, have no effect on
        // these rows.
        for (auto [s, d] : c.spans) list.push_back(overlay(s, d));
        EXPECT_EQ(TextOverlay::assignRows(list), c.rows);
    }
}

TEST(TextOverlayTests, EqualStartsAreOrderedByIdText) {
    std::vector<TextOverlay> list = {
        overlay(2, 3, "C0000000-0000-4000-8000-000000000000"),
        overlay(2, 3, "A0000000-0000-4000-8000-000000000000"),
        overlay(2, 3, "B0000000-0000-4000-8000-000000000000"),
    };
    // All three overlap and need a row each. Ordered by id text, A gets 0, B gets 1 and C gets 2,
    // which in input order reads 2, 0, 1.
    EXPECT_EQ(TextOverlay::assignRows(list), (std::vector<int>{2, 0, 1}));

    // A NaN start neither crashes the sort nor takes a row that others could share.
    list.push_back(overlay(kNaN, 1));
    // Comparing NaN directly would break the strict ordering that a sort depends on. What is
    // checked is that each of the four overlays still gets an answer.
    EXPECT_EQ(TextOverlay::assignRows(list).size(), 4u);
}

TEST(TextOverlayTests, WritesOnlyWhatItMust) {
    TextOverlay o;
    o.text = "Hi";
    o.row = 2;
    o.animation.intensity = 0.9;  // no kind set: not written
    Json j = o.toJson();
    for (const char* key : {"id", "text", "timelineStart", "duration", "centerX", "centerY", "boxWidth",
                            "rotationDegrees", "style", "row"})
        EXPECT_TRUE(j.contains(key)) << key;
    for (const char* key : {"animation", "number", "isHidden", "markers"}) EXPECT_FALSE(j.contains(key)) << key;
    EXPECT_EQ(j["id"], o.id.toString());

    TextOverlay back = TextOverlay::fromJson(j);
    EXPECT_EQ(back.animation, TextAnimation{});
    // The 0.9 set above was never written, so reading gives the default 0.6. An idle animation
    // does not survive a save with its settings.
    EXPECT_EQ(back.animation.intensity, 0.6);

    o.isHidden = true;
    o.animation.exit = TextAnimationKind::strokeDraw;
    o.number = NumberRoll{};
    o.markers.push_back(ClipMarker{Uuid::random(), 0.5, MarkerColor::blue, "cue"});
    j = o.toJson();
    EXPECT_EQ(j["isHidden"], true);
    EXPECT_EQ(j["animation"]["exit"], "strokeDraw");
    EXPECT_TRUE(j.contains("number"));
    EXPECT_EQ(j["markers"].size(), 1u);
    // One animation kind is enough for the whole animation to be written, so this time the
    // intensity of 0.9 comes back as well and the overlays are equal.
    EXPECT_EQ(TextOverlay::fromJson(j), o);
}

TEST(TextOverlayTests, ReadsAHandWrittenOverlayWithDefaults) {
    // Most keys left out, an unknown animation kind and alignment, a partial style.
    const char* fixture = R"({
        "text": "Sale ends Friday",
        "timelineStart": 4,
        "style": {"fontSize": 64, "alignment": "justify", "stroke": {"width": 2}},
        "animation": {"entrance": "spiral", "exit": "fade", "emphasis": "wobble"},
        "number": {"to": 50, "suffix": "%", "style": "flip"},
        "isHidden": null
    })";
    TextOverlay o = TextOverlay::fromJson(Json::parse(fixture));
    // A missing id is replaced by a new one and not left nil.
    EXPECT_FALSE(o.id.isNil());
    EXPECT_EQ(o.text, "Sale ends Friday");
    EXPECT_EQ(o.timelineStart, 4);
    EXPECT_EQ(o.duration, 3);
    EXPECT_EQ(o.centerX, 0.5);
    EXPECT_EQ(o.centerY, 0.5);
    EXPECT_EQ(o.boxWidth, 0.8);
    EXPECT_EQ(o.rotationDegrees, 0);
    EXPECT_EQ(o.style.fontSize, 64);
    EXPECT_EQ(o.style.fontName, "Noto Sans CJK SC");
    EXPECT_EQ(o.style.alignment, tavlen::TextBlockAlignment::center);
    EXPECT_EQ(o.style.stroke, (tavlen::TextStroke{tavlen::SubtitleColor::black, 2}));
    // The default style has a shadow, but a stored style without the key has none.
    EXPECT_FALSE(o.style.shadow);
    EXPECT_EQ(o.animation.entrance, TextAnimationKind::none);
    EXPECT_EQ(o.animation.exit, TextAnimationKind::fade);
    EXPECT_EQ(o.animation.emphasis, TextEmphasisKind::none);
    EXPECT_EQ(o.animation.entranceDuration, 0.6);
    ASSERT_TRUE(o.number);
    EXPECT_EQ(o.number->style, tavlen::NumberRollStyle::count);
    EXPECT_EQ(o.number->to, 50);
    EXPECT_EQ(o.row, -1);
    EXPECT_FALSE(o.isHidden);
    EXPECT_TRUE(o.markers.empty());

    // Saving again writes the full form, and it reads back as the same overlay.
    Json saved = o.toJson();
    std::vector<std::string> keys;
    for (const auto& [k, v] : saved.items()) keys.push_back(k);
    // Comparing vectors fixes the order of the keys as well as their names. isHidden and markers
    // are absent because they are false and empty.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "text", "timelineStart", "duration", "centerX", "centerY",
                                              "boxWidth", "rotationDegrees", "style", "animation", "number",
                                              "row"}));
    std::vector<std::string> styleKeys;
    for (const auto& [k, v] : saved["style"].items()) styleKeys.push_back(k);
    EXPECT_EQ(styleKeys, (std::vector<std::string>{"fontName", "fontSize", "bold", "italic", "fill", "stroke",
                                                   "alignment", "lineSpacing", "letterSpacing"}));
    EXPECT_EQ(saved["animation"].size(), 6u);  // no focus side: no focus start opacity
    // A number is written in full, though the fixture gave only three of its keys.
    EXPECT_EQ(saved["number"].size(), 8u);
    EXPECT_EQ(TextOverlay::fromJson(saved), o);
}

TEST(TextOverlayTests, ReadingFailuresNameTheKey) {
    struct Case {
        const char* json;
        const char* keyPath;
    };
    // Keys the overlay may leave out still fail when their value has the wrong kind. Some nested
    // values are stricter: a marker must have its sourceTime, and a colour needs more than red.
    // focusStartOpacity is checked even when neither side is a focus.
    const Case cases[] = {
        {R"({"id": "not-a-uuid"})", "id"},
        {R"({"text": 5})", "text"},
        {R"({"row": "first"})", "row"},
        {R"({"style": {"fill": {"color": {"red": 1}}}})", "style.fill.color"},
        {R"({"number": {"style": true}})", "number.style"},
        {R"({"markers": [{"id": "8A3C2A45-93D4-4F8E-9C0B-4A3E0E6F7A11"}]})", "markers[0].sourceTime"},
        {R"({"animation": {"entrance": 3}})", "animation.entrance"},
        {R"({"animation": {"intensity": "strong"}})", "animation.intensity"},
        {R"({"animation": {"focusStartOpacity": true}})", "animation.focusStartOpacity"},
        {R"({"animation": "fade"})", "animation"},
    };
    for (const auto& c : cases) {
        try {
            TextOverlay::fromJson(Json::parse(c.json));
            ADD_FAILURE() << "read " << c.json;
        } catch (const DecodingError& e) {
            // rfind with position 0 tests for a prefix, so the reported path may go deeper than
            // the one listed, for example to a single colour channel.
            EXPECT_EQ(e.keyPath().rfind(c.keyPath, 0), 0u) << c.json << " -> " << e.what();
        }
    }
}

TEST(TextOverlayTests, FocusStartOpacityIsWrittenOnlyForAFocusSide) {
    using K = TextAnimationKind;
    struct Case {
        K entrance, exit;
        bool written;
    };
    const Case cases[] = {
        {K::focus, K::none, true}, {K::none, K::focus, true}, {K::focus, K::focus, true},
        {K::fade, K::blur, false}, {K::none, K::none, false},
    };
    for (const Case& c : cases) {
        TextAnimation a;
        a.entrance = c.entrance;
        a.exit = c.exit;
        // The emphasis is set in every case to show that it does not bring in the focus key by
        // itself.
        a.emphasis = TextEmphasisKind::breathe;
        a.focusStartOpacity = 0.7;
        const Json j = a.toJson();
        std::vector<std::string> keys;
        for (const auto& [k, v] : j.items()) keys.push_back(k);
        std::vector<std::string> expected{"entrance", "exit", "entranceDuration", "exitDuration", "emphasis", "intensity"};
        if (c.written) expected.push_back("focusStartOpacity");
        EXPECT_EQ(keys, expected) << tavlen::rawValue(c.entrance) << "/" << tavlen::rawValue(c.exit);
        const TextAnimation back = TextAnimation::fromJson(j);
        // Where the key was left out, the 0.7 is lost and reading gives the default 0.35.
        EXPECT_EQ(back.focusStartOpacity, c.written ? 0.7 : 0.35);
    }
}

TEST(TextOverlayTests, IdsAndEquality) {
    Json noId = Json::parse(R"({"text": "x"})");
    // Each read without an id makes a new one, so the same JSON read twice gives two different
    // overlays.
    EXPECT_NE(TextOverlay::fromJson(noId).id, TextOverlay::fromJson(noId).id);

    TextOverlay a;
    TextOverlay b = a;
    b.rotationDegrees = -0.0;
    EXPECT_EQ(a, b);
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bytes would
    // break the rule that equal values hash alike.
    EXPECT_EQ(std::hash<TextOverlay>{}(a), std::hash<TextOverlay>{}(b));
    b.markers.push_back(ClipMarker{});
    EXPECT_NE(a, b);
    TextOverlay c = a;
    // Equality has no tolerance: even a difference of 1e-9 counts.
    c.style.letterSpacing = 1e-9;
    EXPECT_NE(a, c);
}
