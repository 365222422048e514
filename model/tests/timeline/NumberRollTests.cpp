/*
 * Checks a number that rolls from one value to another: its formatting, its value over time, its
 * widest text, its limits and its saved form. The shown text comes from two steps, the value at a
 * time and then the formatting of that value, so both have to cope with NaN, infinity and ends up
 * to the largest double. Bringing fields into range is the work of normalize, while the fromJson
 * checks cover defaults and wrong kinds.
 */
#include "model/timeline/NumberRoll.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using tavlen::NumberRoll;
using tavlen::NumberRollStyle;
using tavlen::json::Json;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(NumberRollTests, FormatsNumbers) {
    struct Case {
        double x;
        int digits;
        bool group;
        const char* expected;
    };
    // Halves round away from zero, and the sign is taken before rounding, so -0.4 gives -0 while
    // -0.0, which is not below zero, gives 0. Digit counts are held to 0...8, and what is not
    // finite shows as 0. At 1e19 the digits no longer fit and only the sign, if there is one,
    // remains.
    const Case cases[] = {
        {1234.5, 2, true, "1,234.50"},
        {1234.5, 2, false, "1234.50"},
        {999, 0, true, "999"},
        {1000, 0, true, "1,000"},
        {123456, 0, true, "123,456"},
        {-1234567, 0, true, "-1,234,567"},
        {2.5, 0, false, "3"},
        {-2.5, 0, false, "-3"},
        {-0.4, 0, false, "-0"},
        {-0.0, 0, false, "0"},
        {0.001, 2, false, "0.00"},
        {0.05, 2, false, "0.05"},
        {3.14159, 3, false, "3.142"},
        {1, 12, false, "1.00000000"},
        {12.7, -1, false, "13"},
        {0, 0, true, "0"},
        {kInf, 2, true, "0"},
        {-kInf, 0, true, "0"},
        {kNaN, 0, true, "0"},
        {1e19, 0, false, ""},
        {-1e19, 0, false, "-"},
        {8.9e18, 0, true, "8,900,000,000,000,000,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " digits " + std::to_string(c.digits));
        EXPECT_EQ(NumberRoll::formatNumber(c.x, c.digits, c.group), c.expected);
    }
}

TEST(NumberRollTests, FormatIgnoresTheProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // A copy is needed, as a later setlocale call may overwrite the text the pointer refers to.
    std::string saved = old ? old : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    // German writes this number as 1.234,50, so output that followed the locale would differ in
    // both separators.
    std::string text = NumberRoll::formatNumber(1234.5, 2, true);
    NumberRoll roll;
    roll.from = 0.5;
    roll.to = 1234.25;
    std::string json = roll.toJson().dump();
    // Put back before the checks, because the locale belongs to the whole process and other tests
    // share it.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "1,234.50");
    EXPECT_NE(json.find("\"to\":1234.25"), std::string::npos) << json;
}

TEST(NumberRollTests, WidestTextOfTheTwoEnds) {
    struct Case {
        double from, to;
        int digits;
        bool group;
        const char* expected;
    };
    // The longer digits are joined with a minus sign if either end is negative. From -5 to 10 that
    // gives -10, a text the roll never reaches but one with room for both ends.
    const Case cases[] = {
        {-5, 10, 0, false, "-10"},
        {100, 5, 0, false, "100"},
        {0, 1000, 0, true, "1,000"},
        {-12, 34, 0, false, "-12"},  // equal lengths keep the start's digits
        {3, -3, 1, false, "-3.0"},
        {0, 1200, 0, true, "1,200"},
    };
    for (const auto& c : cases) {
        NumberRoll r;
        r.from = c.from;
        r.to = c.to;
        r.fractionDigits = c.digits;
        r.groupsThousands = c.group;
        EXPECT_EQ(r.widestText(), c.expected) << c.from << " to " << c.to;
    }
}

TEST(NumberRollTests, ValueAtTimesBeforeDuringAndAfterTheRoll) {
    NumberRoll r;
    r.from = 100;
    r.to = 200;
    r.duration = 2;
    r.delay = 1;
    struct Case {
        double t;
        double expected;
    };
    // At t = 2 half the roll is done: (2 - 1) / 2 = 0.5, eased to 1 - 0.5^3 = 0.875, so the value
    // is 187.5. A NaN time counts as before the start.
    const Case cases[] = {
        {-5, 100}, {0.5, 100}, {1, 100}, {2, 100 + 0.875 * 100}, {3, 200}, {50, 200},
        {kInf, 200}, {kNaN, 100},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(r.value(c.t), c.expected) << "t = " << c.t;

    // Without a positive length the roll jumps at the delay.
    for (double d : {0.0, -1.0, kNaN}) {
        NumberRoll jump = r;
        jump.duration = d;
        EXPECT_EQ(jump.value(0.99), 100) << d;
        // The delay itself already belongs to the end here; with a positive duration the value at
        // 1 is still 100.
        EXPECT_EQ(jump.value(1), 200) << d;
    }
}

TEST(NumberRollTests, CountTextAtTimes) {
    // What the renderer shows of a count roll: prefix + formatted value + suffix.
    struct Case {
        const char* name;
        double from, to;
        int digits;
        bool group;
        const char* prefix;
        const char* suffix;
        double duration, delay;
        double t;
        const char* shown;
    };
    // Half-way in time is 0.875 of the distance: 10 to -10 gives 10 - 20 * 0.875 = -7.5, and 0 to
    // 25000 gives 21875.
    const Case cases[] = {
        {"before the delay", 0, 1000, 1, true, "$", " k", 1, 0.5, 0.2, "$0.0 k"},
        {"half-way", 0, 1000, 1, true, "$", " k", 1, 0.5, 1, "$875.0 k"},
        {"at the end", 0, 1000, 1, true, "$", " k", 1, 0.5, 1.5, "$1,000.0 k"},
        {"after the end", 0, 1000, 1, true, "$", " k", 1, 0.5, 9, "$1,000.0 k"},
        {"no grouping", 0, 25000, 0, false, "", " views", 2, 0, 1, "21875 views"},
        {"counting down", 10, -10, 2, false, "", "\u00B0C", 4, 0, 2, "-7.50\u00B0C"},
        {"no delay, start", 1, 2, 3, true, "x", "", 1.5, 0, 0, "x1.000"},
        {"large with decimals", 1e6, 2e6, 2, true, "", "", 1, 0, 1, "2,000,000.00"},
    };
    for (const auto& c : cases) {
        NumberRoll r;
        r.from = c.from;
        r.to = c.to;
        r.fractionDigits = c.digits;
        r.groupsThousands = c.group;
        r.prefix = c.prefix;
        r.suffix = c.suffix;
        r.duration = c.duration;
        r.delay = c.delay;
        // The sign belongs to the formatted number, so it comes after the prefix: a prefix of $
        // and a value of -5 would read $-5.
        std::string shown = r.prefix + NumberRoll::formatNumber(r.value(c.t), r.fractionDigits, r.groupsThousands) +
                            r.suffix;
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// An end of any size is kept; one whose text is too long to write in full shows its sign alone,
// in the count, the widest text and so in the odometer's layout, and the value never overflows.
TEST(NumberRollTests, EndsOfAnySizeDrawTheirSignAlone) {
    constexpr double kMost = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        double from, to;
        int digits;
        const char* widest;
        const char* atStart;
        const char* halfWay;  // t = 0.5 of a 1 s roll: progress 0.875
        const char* atEnd;
    };
    // How large a value fits depends on the fraction digits: 1e16 is written in full with none and
    // vanishes with twelve. From 1e16 to -1e19 the half-way value is 1e16 - 0.875 * 1.001e19 =
    // -8.74875e18, still writable, though the end is not. The widest text skips an end without
    // digits but keeps its sign, hence the minus before 10,000,000,000,000,000.
    const Case cases[] = {
        {"2e15 in full", 0, 2e15, 0, "2,000,000,000,000,000", "0", "1,750,000,000,000,000", "2,000,000,000,000,000"},
        {"1e16 and -1e19, twelve digits", 1e16, -1e19, 12, "-", "", "-", "-"},
        {"1e16 and -1e19, no digits", 1e16, -1e19, 0, "-10,000,000,000,000,000", "10,000,000,000,000,000",
         "-8,748,750,000,000,000,000", "-"},
        {"-1e300 to 1e300", -1e300, 1e300, 2, "-", "-", "", ""},
        {"largest doubles", -kMost, kMost, 0, "-", "-", "", ""},
        {"largest down to 0", kMost, 0, 4, "0.0000", "", "", "0.0000"},
    };
    for (const auto& c : cases) {
        NumberRoll r;
        r.from = c.from;
        r.to = c.to;
        r.fractionDigits = c.digits;
        r.duration = 1;
        // A copy is normalized, since that would cut twelve fraction digits to 4 and change what
        // the checks below see.
        NumberRoll kept = r;
        kept.normalize();
        EXPECT_EQ(kept.from, c.from) << c.name;
        EXPECT_EQ(kept.to, c.to) << c.name;
        EXPECT_EQ(r.widestText(), c.widest) << c.name;
        // Between the largest doubles to - from is infinite, so a value built on that difference
        // would fail here.
        for (double t : {0.0, 0.5, 1.0}) EXPECT_TRUE(std::isfinite(r.value(t))) << c.name << " at " << t;
        EXPECT_EQ(NumberRoll::formatNumber(r.value(0), r.fractionDigits, true), c.atStart) << c.name;
        EXPECT_EQ(NumberRoll::formatNumber(r.value(0.5), r.fractionDigits, true), c.halfWay) << c.name;
        EXPECT_EQ(NumberRoll::formatNumber(r.value(1), r.fractionDigits, true), c.atEnd) << c.name;
    }
}

TEST(NumberRollTests, NormalizeBringsFieldsIntoRange) {
    struct Case {
        const char* name;
        NumberRoll in;
        NumberRoll expected;
    };
    auto roll = [](int digits, double duration, double delay, double from, double to) {
        NumberRoll r;
        r.fractionDigits = digits;
        r.duration = duration;
        r.delay = delay;
        r.from = from;
        r.to = to;
        return r;
    };
    // Ranges are 0...4 digits, 0.1...20 s of duration and 0...60 s of delay. A delay that is not
    // finite becomes 0, not the upper limit of 60. Four digits is tighter than the eight
    // formatNumber accepts.
    const Case cases[] = {
        {"in range", roll(2, 3, 1, -5, 5), roll(2, 3, 1, -5, 5)},
        {"too many digits", roll(7, 1.5, 0, 0, 0), roll(4, 1.5, 0, 0, 0)},
        {"negative digits", roll(-2, 1.5, 0, 0, 0), roll(0, 1.5, 0, 0, 0)},
        {"zero duration", roll(0, 0, 0, 0, 0), roll(0, 0.1, 0, 0, 0)},
        {"long duration", roll(0, 100, 0, 0, 0), roll(0, 20, 0, 0, 0)},
        {"negative delay", roll(0, 1.5, -1, 0, 0), roll(0, 1.5, 0, 0, 0)},
        {"long delay", roll(0, 1.5, 100, 0, 0), roll(0, 1.5, 60, 0, 0)},
        {"infinite delay", roll(0, 1.5, kInf, 0, 0), roll(0, 1.5, 0, 0, 0)},
        {"NaN delay", roll(0, 1.5, kNaN, 0, 0), roll(0, 1.5, 0, 0, 0)},
        {"bad ends", roll(0, 1.5, 0, kNaN, -kInf), roll(0, 1.5, 0, 0, 0)},
        // Finite ends of any size stay as given.
        {"huge ends", roll(0, 1.5, 0, -1e300, 1.5e15), roll(0, 1.5, 0, -1e300, 1.5e15)},
        {"largest ends", roll(0, 1.5, 0, 1.7976931348623157e308, -1e19),
         roll(0, 1.5, 0, 1.7976931348623157e308, -1e19)},
    };
    for (const auto& c : cases) {
        NumberRoll r = c.in;
        r.normalize();
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

TEST(NumberRollTests, ReadsMissingKeysAsDefaultsAndWritesDelayOnlyWhenPositive) {
    NumberRoll r = NumberRoll::fromJson(Json::object());
    EXPECT_EQ(r, NumberRoll{});
    EXPECT_EQ(r.from, 0);
    EXPECT_EQ(r.to, 0);
    EXPECT_EQ(r.fractionDigits, 0);
    EXPECT_TRUE(r.groupsThousands);
    EXPECT_EQ(r.prefix, "");
    EXPECT_EQ(r.style, NumberRollStyle::count);
    EXPECT_EQ(r.duration, 1.5);
    EXPECT_EQ(r.delay, 0);

    Json written = r.toJson();
    // Leaving out a delay of 0 loses nothing, because a missing key reads as 0.
    EXPECT_FALSE(written.contains("delay"));
    for (const char* key : {"from", "to", "fractionDigits", "groupsThousands", "prefix", "suffix", "style", "duration"})
        EXPECT_TRUE(written.contains(key)) << key;

    r.delay = 0.25;
    r.style = NumberRollStyle::odometer;
    r.prefix = "€";
    EXPECT_EQ(r.toJson()["delay"], 0.25);
    EXPECT_EQ(NumberRoll::fromJson(r.toJson()), r);
}

TEST(NumberRollTests, ReadingIsLenientOnStyleNamesButNotOnKinds) {
    // An unknown name falls back to count, so a file with a style this code lacks still reads; a
    // number in its place throws.
    EXPECT_EQ(NumberRoll::fromJson(Json::parse(R"({"style": "slot"})")).style, NumberRollStyle::count);
    EXPECT_EQ(NumberRoll::fromJson(Json::parse(R"({"style": null, "to": null})")), NumberRoll{});
    for (const char* bad : {R"({"style": 1})", R"({"from": "3"})", R"({"groupsThousands": 1})",
                            R"({"prefix": 5})", R"({"fractionDigits": "2"})"}) {
        EXPECT_THROW(NumberRoll::fromJson(Json::parse(bad)), tavlen::json::DecodingError) << bad;
    }
}

TEST(NumberRollTests, EqualRollsHashAlike) {
    NumberRoll a, b;
    // 0.0 and -0.0 are equal but differ in their bits, so a hash over the raw bytes would break
    // the rule that equal keys hash alike.
    a.from = 0.0;
    b.from = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<NumberRoll>{}(a), std::hash<NumberRoll>{}(b));
    b.suffix = "%";
    EXPECT_NE(a, b);
}
