/*
 * Checks the text made from a length in seconds: minutes without an upper wrap, two-digit seconds
 * and one decimal, with negative, NaN and infinite input giving "0:00.0", and the same point under
 * a locale that writes a comma.
 */
#include "Tavlen/cloud/upscale/ui/CompareTime.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace tavlen;

TEST(FormatCompareTime, MinutesAndTenthsOfASecond) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {75.34, "1:15.3"},
        {5, "0:05.0"},
        {-2, "0:00.0"},
        {600, "10:00.0"},
        {0, "0:00.0"},
        {0.04, "0:00.0"},
        {0.05, "0:00.1"},
        // Rounded before the split: never "0:60.0".
        {59.96, "1:00.0"},
        {119.94, "1:59.9"},
        {3600, "60:00.0"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00.0"},
        {-std::numeric_limits<double>::infinity(), "0:00.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatCompareTime(c.seconds), c.text) << c.seconds;
}

TEST(FormatCompareTime, AGermanLocaleKeepsThePoint) {
    // Copied into a string because a later setlocale call may overwrite what the returned pointer
    // refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const std::string text = formatCompareTime(75.34);
    // Restored before the check, so the rest of the run formats as before.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(text, "1:15.3");
}
