/*
 * Pins the helpers that trim horizontal space and turn text into numbers and back: a parse takes
 * the whole string or yields nothing, and formatting keeps six significant digits.
 */
#include "core/media/TextScan.h"
#include "platform/text/Spaces.h"

#include <gtest/gtest.h>

using namespace tavlen;

// ffmpeg's progress keys and values are trimmed of Unicode space but keep line breaks.
TEST(TextScan, TrimHorizontalKeepsLineBreaks) {
    using platform::text::trimHorizontalSpace;
    EXPECT_EQ(trimHorizontalSpace(" \t\xC2\xA0x y\xE3\x80\x80 "), "x y");
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter a is one.
    EXPECT_EQ(trimHorizontalSpace("\xE2\x80\x83" "a\xE2\x80\xAF"), "a");
    EXPECT_EQ(trimHorizontalSpace("a\r"), "a\r");
    EXPECT_EQ(trimHorizontalSpace("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero-width: not a space
    EXPECT_EQ(trimHorizontalSpace("   "), "");
}

TEST(TextScan, Numbers) {
    EXPECT_EQ(TextScan::parseDouble("+1.5"), 1.5);
    EXPECT_EQ(TextScan::parseDouble("-2"), -2.0);
    EXPECT_FALSE(TextScan::parseDouble(" 1"));
    EXPECT_FALSE(TextScan::parseDouble("1,5"));
    EXPECT_FALSE(TextScan::parseDouble("+-1"));
    EXPECT_EQ(TextScan::parseInt64("-9223372036854775808"), INT64_MIN);
    // One past the largest 64-bit value fails instead of wrapping or being held at the limit.
    EXPECT_FALSE(TextScan::parseInt64("9223372036854775808"));
    EXPECT_FALSE(TextScan::parseInt64("+"));
    EXPECT_EQ(TextScan::formatNumber(60), "60");
    EXPECT_EQ(TextScan::formatNumber(12.5), "12.5");
    EXPECT_EQ(TextScan::formatNumber(3723.456), "3723.46");
}
