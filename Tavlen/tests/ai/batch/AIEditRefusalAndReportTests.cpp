/*
 * Checks what an AI tool call is told when its values cannot be taken as given: a refusal that
 * names the allowed range and a usable value, or a report of where the applied result differs from
 * the request. The first tests fix the refusal's words and details and the table of edit limits.
 * The later ones follow a request through normalising, matching, reporting and merging into an
 * answer; numeric strings become numbers before they are compared. Two tests switch the
 * process-wide locale and put it back at the end.
 */
#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

const double inf = std::numeric_limits<double>::infinity();
// Within this namespace the name stands for this constant and hides the function of the same name
// that the math header may declare globally.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AIInvalidParameter, RefusalTable) {
    struct Case {
        const char* parameter;
        // An absent bound reads as "unbounded" in the message and is left out of "allowed" in the
        // details.
        std::optional<double> minimum, maximum;
        // The suggested value is the request brought into the range: 12 against 0.1 to 8 gives 8.
        // The requests here that are not finite get 0. When the minimum lies above the maximum, as
        // with 0.1 and 0.04, no number fits and a sentence takes its place.
        double requested;
        // Whole numbers are written with ".0" in the message, while the details hold them as plain
        // JSON numbers.
        const char* message;
        // JSON has no number for infinity or not-a-number, so such a request is held as a string.
        const char* details;  // the whole details object
    } cases[] = {
        {"speed", 0.1, 8, 12, "speed must be 0.1 to 8.0; requested 12.0. Use 8.0. Nothing was applied.",
         R"({"allowed":{"maximum":8,"minimum":0.1},"parameter":"speed","requested":12,"retryable":false,"status":"invalid_parameter","suggested":8})"},
        {"start", 0, std::nullopt, -1, "start must be 0.0 to unbounded; requested -1.0. Use 0.0. Nothing was applied.",
         R"({"allowed":{"minimum":0},"parameter":"start","requested":-1,"retryable":false,"status":"invalid_parameter","suggested":0})"},
        {"volume_db", std::nullopt, std::nullopt, nan,
         "volume_db must be unbounded to unbounded; requested nan. Use 0.0. Nothing was applied.",
         R"({"allowed":{},"parameter":"volume_db","requested":"nan","retryable":false,"status":"invalid_parameter","suggested":0})"},
        {"x", std::nullopt, std::nullopt, -inf, "x must be unbounded to unbounded; requested -inf. Use 0.0. Nothing was applied.",
         R"({"allowed":{},"parameter":"x","requested":"-inf","retryable":false,"status":"invalid_parameter","suggested":0})"},
        {"x", 0, std::nullopt, inf, "x must be 0.0 to unbounded; requested inf. Use 0.0. Nothing was applied.",
         R"({"allowed":{"minimum":0},"parameter":"x","requested":"inf","retryable":false,"status":"invalid_parameter","suggested":0})"},
        {"source_in", 0.1, 0.04, 5,
         "source_in must be 0.1 to 0.04; requested 5.0. No valid source window remains; use a longer source or an "
         "earlier source_in. Nothing was applied.",
         R"({"allowed":{"maximum":0.04,"minimum":0.1},"parameter":"source_in","requested":5,"retryable":false,"status":"invalid_parameter","suggestion":"No valid source window remains; use a longer source or an earlier source_in."})"},
        {"crop.left", 0, 0.45, 0.6, "crop.left must be 0.0 to 0.45; requested 0.6. Use 0.45. Nothing was applied.",
         R"({"allowed":{"maximum":0.45,"minimum":0},"parameter":"crop.left","requested":0.6,"retryable":false,"status":"invalid_parameter","suggested":0.45,"suggestion":"Use region to select a rectangle beyond manual crop edge limits."})"},
        {"scale", 0.05, 6, 3, "scale must be 0.05 to 6.0; requested 3.0. Use 3.0. Nothing was applied.",
         R"({"allowed":{"maximum":6,"minimum":0.05},"parameter":"scale","requested":3,"retryable":false,"status":"invalid_parameter","suggested":3})"},
    };
    for (const Case& c : cases) {
        // The function words the refusal but does not judge whether one is due: a scale of 3 lies
        // within 0.05 to 6 and still gives an error that suggests 3. Deciding is up to the caller.
        const AIToolError e = invalidParameterError(c.parameter, c.minimum, c.maximum, c.requested);
        EXPECT_EQ(e.message(), c.message);
        ASSERT_TRUE(e.details);
        EXPECT_EQ(*e.details, JSONValue::decode(c.details)) << e.details->encodedString();
    }
}

TEST(AIInvalidParameter, MessageNumbersIgnoreTheLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied before the locale changes, because a later setlocale call may overwrite
    // the string it returned.
    const std::string saved = old ? old : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    // German writes 8.5 as "8,5". The message must keep the point, whatever locale the process
    // runs in.
    EXPECT_EQ(invalidParameterError("speed", 0.1, 8, 8.5).message(),
              "speed must be 0.1 to 8.0; requested 8.5. Use 8.0. Nothing was applied.");
    // The locale belongs to the whole process, so tests that run afterwards would otherwise
    // inherit the German one.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(AIInvalidParameter, EditLimits) {
    const JSONValue limits = editLimitsJSON();
    ASSERT_TRUE(limits.isObject());
    // The checks below name all 13 members, so a new limit fails here until it is added to them.
    EXPECT_EQ(limits.objectValue()->size(), 13u);
    EXPECT_EQ(*limits["source_window_minimum"], JSONValue(0.1));
    EXPECT_EQ(*limits["source_boundary_tolerance"], JSONValue(0.05));
    // The policy tells the caller what happens outside the range: a speed is refused, while a
    // volume is brought to the nearest limit.
    EXPECT_EQ(*limits["speed"], JSONValue::decode(R"({"minimum":0.1,"maximum":8,"policy":"reject"})"));
    EXPECT_EQ(*limits["volume_db"], JSONValue::decode(R"({"minimum":-60,"maximum":6.020599913279624,"policy":"clamp"})"));
    // The upper limit is a doubled amplitude in decibels, about 6.02. The comparison allows for
    // rounding in the last digits.
    EXPECT_DOUBLE_EQ(*(*limits["volume_db"])["maximum"]->doubleValue(), 20 * std::log10(2.0));
    // The longest fade depends on the clip, so its maximum is given in words instead of a number.
    EXPECT_EQ(*(*limits["fade_duration"])["maximum"]->stringValue(), "clip timeline duration");
    for (const char* key : {"image_source_duration", "crop", "x", "y", "scale", "keyframe_scale", "rotation", "opacity"})
        EXPECT_TRUE((*limits[key])["policy"]) << key;
    EXPECT_EQ(limitPolicyJSON("clamp", -inf, 1), JSONValue::decode(R"({"minimum":"-inf","maximum":1,"policy":"clamp"})"));
}

TEST(AIEditReport, MatchesAndNormalises) {
    struct Case {
        // Both columns are JSON text, so inner quotes matter: the first row asks with the string
        // "1.50" and gets the number 1.5.
        const char* requested;
        const char* applied;
        // Judged after normalising. The tolerance grows with the size of the number: 0.0000005 off
        // passes at 1000, but 0.0000001 off fails at 0.1. An applied object may hold more members
        // than were asked for, while lists must have the same length. A boolean never equals a
        // number here.
        bool matches;
        // A string becomes a number only where the applied value in the same place is a number and
        // the whole string reads as a finite one; a space at either end prevents it. "0x1.8p1" is
        // 1.5 times 2, so 3. In the list row the third string has no counterpart and stays a
        // string.
        const char* normalised;  // null: unchanged
    } cases[] = {
        {R"("1.50")", "1.5", true, "1.5"},
        {R"(" 1.5")", "1.5", false, nullptr},
        {R"("1.5 ")", "1.5", false, nullptr},
        {R"("0x1.8p1")", "3", true, "3"},
        {R"("+2e1")", "20", true, "20"},
        {R"("inf")", "1", false, nullptr},
        {R"("nan")", "1", false, nullptr},
        {R"("1.5")", R"("1.5")", true, nullptr},
        {"1000.0000005", "1000", true, nullptr},
        {"0.0000000005", "0", true, nullptr},
        {"0.1", "0.1000001", false, nullptr},
        {"true", "1", false, nullptr},
        {R"({"left": 0.1})", R"({"left": 0.1, "right": 0, "top": 0, "bottom": 0})", true, nullptr},
        {R"({"left": 0.1, "middle": 1})", R"({"left": 0.1, "right": 0})", false, nullptr},
        {R"({"left": "0.25"})", R"({"left": 0.25, "right": 0})", true, R"({"left": 0.25})"},
        {R"([{"t": 0}, {"t": 1}])", R"([{"t": 0}, {"t": 1}, {"t": 2}])", false, nullptr},
        {R"(["1", "2", "3"])", "[1, 2]", false, R"([1, 2, "3"])"},
        {"null", "null", true, nullptr},
    };
    for (const Case& c : cases) {
        const JSONValue requested = JSONValue::decode(c.requested);
        const JSONValue applied = JSONValue::decode(c.applied);
        const JSONValue normal = AIEditReport::normalized(requested, applied);
        EXPECT_EQ(normal, c.normalised ? JSONValue::decode(c.normalised) : requested) << c.requested;
        EXPECT_EQ(AIEditReport::matches(normal, applied), c.matches) << c.requested << " vs " << c.applied;
    }
}

TEST(AIEditReport, NumericStringsReadInTheCLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    EXPECT_EQ(AIEditReport::normalized(JSONValue("1.5"), JSONValue(1.5)), JSONValue(1.5));
    // With the comma taken as a decimal sign this would become 1.5. It stays a string, so the same
    // request is read alike on every system.
    EXPECT_EQ(AIEditReport::normalized(JSONValue("1,5"), JSONValue(1.5)), JSONValue("1,5"));
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(AIEditReport, Report) {
    // "muted" is applied but never requested, and the request below asks for "start", which is not
    // applied. Neither may show up in the report.
    const AIEditReport::Map applied{{"volume_db", -6.0}, {"fade_in", 0.5}, {"speed", 2.0}, {"muted", false}};
    auto report = AIEditReport::make(JSONValue::decode(R"({"volume_db": 9, "fade_in": 3, "speed": "2", "start": 1})"),
                                     applied, {{"volume_db", "volume_limit"}});
    ASSERT_EQ(report.size(), 4u);
    // The speed came as the string "2" and is reported as the number it was read as.
    EXPECT_EQ(report["requested"], JSONValue::decode(R"({"fade_in": 3, "speed": 2, "volume_db": 9})"));
    EXPECT_EQ(report["applied"], JSONValue::decode(R"({"fade_in": 0.5, "speed": 2, "volume_db": -6})"));
    // The speed matches once it is a number, so it needs no entry. The volume carries the reason
    // passed in, and the fade, for which none was given, gets the general one.
    EXPECT_EQ(report["adjustments"], JSONValue::decode(R"([
        {"parameter": "fade_in", "requested": 3, "applied": 0.5,
         "reason": "final_timeline_settlement; see magnet/linkage or later entries in this batch"},
        {"parameter": "volume_db", "requested": 9, "applied": -6, "reason": "volume_limit"}])"));
    // Only edit limits of reported parameters; fade_in has none of its own.
    EXPECT_EQ(report["limits"].objectValue()->size(), 2u);
    EXPECT_TRUE(report["limits"]["speed"]);
    EXPECT_TRUE(report["limits"]["volume_db"]);

    // Nothing reportable: no keys at all, so an answer gains none.
    EXPECT_TRUE(AIEditReport::make(JSONValue::decode(R"({"keyframes": [], "start": 1})"), applied, {}).empty());
    // Null counts as not asked for, even though a speed was applied.
    EXPECT_TRUE(AIEditReport::make(JSONValue::decode(R"({"speed": null})"), applied, {}).empty());
    EXPECT_TRUE(AIEditReport::make(JSONValue::decode("[1]"), applied, {}).empty());

    // False is a real value, unlike null, so it is reported. It matches and has no limit, which
    // leaves both of those members present but empty.
    report = AIEditReport::make(JSONValue::decode(R"({"muted": false})"), applied, {});
    EXPECT_EQ(report["limits"], JSONValue(JSONValue::Object{}));
    EXPECT_EQ(report["adjustments"], JSONValue(JSONValue::Array{}));

    JSONValue::Object answer{{"applied", "old"}, {"clip_id", "c1"}};
    AIEditReport::merge(report, answer);
    // The report's four members replace the old "applied" and leave "clip_id" alone, which makes
    // five.
    EXPECT_EQ(answer.size(), 5u);
    EXPECT_EQ(answer["applied"], JSONValue::decode(R"({"muted": false})"));
}

}  // namespace
}  // namespace tavlen
