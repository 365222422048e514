// Time stamps and the decoding of subtitle file bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/subtitles/TextDecoding.h"
#include "core/subtitles/Timecode.h"

using namespace tavlen;

// The hours may be missing, but minutes, seconds and a fraction of one to three digits are
// required. Fields are not held below 60: "0:75:90.0" is 75 * 60 + 90 = 4590. The fraction is read
// as decimals, so ".4" is 0.4 and ".05" is 0.05. Spaces and tabs around the stamp are skipped, yet
// a trailing CR makes it invalid.
TEST(SubtitleTimecode, Parse) {
    // No seconds means that the text must be refused.
    struct Case { std::string text; std::optional<double> seconds; };
    const std::vector<Case> cases = {
        {"00:01:02,345", 62.345},
        {"00:01:02.345", 62.345},
        {" 1:02:03.4\t", 3723.4},
        {"\xE3\x80\x80" "01:02.5", 62.5},  // ideographic space is white space
        {"01:02.5", 62.5},
        {"0:75:90.0", 4590},
        {"00:00:05,.5", 5.5},
        {"00:00:05.05", 5.05},
        {"00:00:05.050", 5.05},
        {"+1:00:00.0", 3600},
        {"00:00:05", std::nullopt},
        {"00:00:05,1234", std::nullopt},
        {"00:00:-5,000", std::nullopt},
        {"::05,000", std::nullopt},
        {"1:2:3:4,000", std::nullopt},
        {"00:00:05,000\r", std::nullopt},
        {"00:00:05,000,1", std::nullopt},
        {"00:00:05,a", std::nullopt},
        {"", std::nullopt},
        {"-1:00:00.0", std::nullopt},
        {":00:05.0", std::nullopt},
        {"00:05.", std::nullopt},
        {"999999999999999999999999999999:00:00.0", std::nullopt},  // beyond 64 bits: no value
        {"00:999999999999999999999999:00.0", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = Timecode::parse(c.text);
        // The common form has a quicker reading; it must give the very same value.
        EXPECT_EQ(Timecode::parse(" " + c.text), got) << "'" << c.text << "'";
        if (!c.seconds) {
            EXPECT_FALSE(got.has_value()) << "'" << c.text << "'";
        } else {
            // Stops before the dereference below if no value came back.
            ASSERT_TRUE(got.has_value()) << "'" << c.text << "'";
            EXPECT_DOUBLE_EQ(*got, *c.seconds) << c.text;
        }
    }
    // The largest signed 64-bit hour count is still accepted. Its product with 3600 is far beyond
    // 64 bits, so the seconds have to be computed in floating point.
    EXPECT_DOUBLE_EQ(Timecode::parse("9223372036854775807:00:00.0").value(),
                     9223372036854775807.0 * 3600.0);
}

// Values are rounded to the nearest unit, halves up: 0.0005 gives one millisecond and 0.005 one
// hundredth. Hours grow past two digits instead of wrapping, as 360000 seconds give 100. The clamp
// applies to the count of units, 9223372036854775807 at most, so infinity shows about ten times
// more hours in hundredths than in milliseconds.
TEST(SubtitleTimecode, Format) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double seconds; const char* millis; const char* ass; };
    const std::vector<Case> cases = {
        {3723.4567, "01:02:03,457", "1:02:03.46"},
        {3723.456, "01:02:03,456", "1:02:03.46"},
        {0.0005, "00:00:00,001", "0:00:00.00"},
        {0.005, "00:00:00,005", "0:00:00.01"},
        {-3, "00:00:00,000", "0:00:00.00"},
        {360000, "100:00:00,000", "100:00:00.00"},
        {1.0, "00:00:01,000", "0:00:01.00"},
        // Not a number, infinities and values past the 64-bit range are clamped, never cast.
        {std::nan(""), "00:00:00,000", "0:00:00.00"},
        {-inf, "00:00:00,000", "0:00:00.00"},
        {inf, "2562047788015:12:55,807", "25620477880152:09:18.07"},
        {1e300, "2562047788015:12:55,807", "25620477880152:09:18.07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Timecode::formatMillis(c.seconds, ','), c.millis) << c.seconds;
        EXPECT_EQ(Timecode::formatASS(c.seconds), c.ass) << c.seconds;
    }
    EXPECT_EQ(Timecode::formatMillis(62.5, '.'), "00:01:02.500");
}

// The cases fix the order of the attempts. A byte order mark decides alone, with no fallback when
// the rest is invalid. Without one, valid UTF-8 wins even with zero bytes in it, then comes the
// UTF-16 guess and last GBK.
TEST(SubtitleTextDecoding, ChoosesTheEncoding) {
    using namespace std::string_literals;
    struct Case { std::string what; std::string bytes; std::optional<std::string> text; };
    // The s suffix keeps the zero bytes, where a plain literal would end at the first one.
    // Literals are split before "A" because a hex escape would take it as another digit. In the
    // last case UTF-8 refuses the surrogate, so ED A0 reads as one GBK character and the lone 80
    // as the euro sign.
    const std::vector<Case> cases = {
        {"empty", "", ""s},
        {"utf-8", "caf\xC3\xA9", "caf\xC3\xA9"s},
        {"utf-8 mark", "\xEF\xBB\xBFHi", "Hi"s},
        {"utf-8 mark, invalid rest (no GBK fallback)", "\xEF\xBB\xBF\xC4\xE3\xBA\xC3\xFF", std::nullopt},
        {"utf-16le mark", "\xFF\xFE\x41\x00"s, "A"s},
        {"utf-16be mark", "\xFE\xFF\x00\x41"s, "A"s},
        {"utf-16le mark, odd length", "\xFF\xFE\x41\x00\x42"s, std::nullopt},
        {"utf-16le mark, lone surrogate", "\xFF\xFE\x00\xD8\x41\x00"s, std::nullopt},
        {"little-endian guess", "\xE9\x00\x41\x00"s, "\xC3\xA9" "A"s},
        {"big-endian guess", "\x00\xE9\x00\x41"s, "\xC3\xA9" "A"s},
        {"zero bytes are valid utf-8", "\x41\x00\x42\x00"s, "\x41\x00\x42\x00"s},
        {"GBK", "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"s},
        {"odd length goes to GBK", "\xC4\xE3\xBA\xC3\x41", "\xE4\xBD\xA0\xE5\xA5\xBD" "A"s},
        {"undecodable", "\x81\x20\x81"s, std::nullopt},
        {"truncated GBK pair", "\xC4\xE3\xBA"s, std::nullopt},
        {"an encoded surrogate is no utf-8", "\xED\xA0\x80", "\xE9\xA0\x8E\xE2\x82\xAC"s},
    };
    for (const auto& c : cases) {
        auto got = TextDecoding::decode(c.bytes);
        EXPECT_EQ(got, c.text) << c.what;
        // A temporary must decode to the same text as the named string above.
        EXPECT_EQ(TextDecoding::decode(std::string(c.bytes)), c.text) << c.what << " (bytes given up)";
    }
}

TEST(SubtitleTextDecoding, GuessLooksOnlyAtTheStart) {
    // 8192 bytes of UTF-16LE text, then bytes without zeros: still guessed little-endian, and
    // the whole input decodes in that byte order.
    std::string bytes;
    // E9 00 is not valid UTF-8, which is what lets the UTF-16 guess come into play; the length is
    // given because of the zero byte.
    for (int i = 0; i < 4096; ++i) bytes += std::string("\xE9\x00", 2);
    for (int i = 0; i < 5000; ++i) bytes += "\x41\x42";
    auto text = TextDecoding::decode(bytes);
    ASSERT_TRUE(text.has_value());
    // This settles the byte order: little-endian gives U+00E9, two bytes in UTF-8, while
    // big-endian would give U+E900 with three.
    EXPECT_EQ(text->substr(0, 2), "\xC3\xA9");
    // 8192 bytes from the first part and 15000 from the second make 23192.
    EXPECT_EQ(text->size(), 4096u * 2 + 5000u * 3);  // each "AB" pair reads as one CJK character
}
