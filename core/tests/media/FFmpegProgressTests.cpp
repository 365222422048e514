/*
 * Checks the parser that turns ffmpeg's "key=value" progress output into numbers, and the fraction
 * and remaining time worked out from them. Text arrives in chunks of any length; complete lines
 * update the progress, and the unfinished rest waits in a buffer for the next chunk. A chunk that
 * completes a valid "progress=" line makes consume return true, which tells the caller that a
 * report is complete.
 */
#include "core/media/FFmpegProgress.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

using tavlen::FFmpegProgress;
using tavlen::FFmpegProgressParser;

// The first chunk ends inside "speed", so "spe" stays in the buffer while the finished line before
// it already counts: 1500000 microseconds are 1.5 seconds.
TEST(FFmpegProgressParser, LineSplitAcrossChunksIsHandledWhenCompleted) {
    FFmpegProgressParser p;
    EXPECT_FALSE(p.consume("out_time_us=1500000\nspe"));
    EXPECT_EQ(p.progress().outTimeSeconds, 1.5);
    EXPECT_FALSE(p.progress().speed);
    EXPECT_EQ(p.buffer(), "spe");
    EXPECT_TRUE(p.consume("ed=2.0x\nprogress=continue\n"));
    EXPECT_EQ(p.progress().speed, 2.0);
    EXPECT_FALSE(p.progress().finished);
    EXPECT_EQ(p.buffer(), "");
}

TEST(FFmpegProgressParser, KeysAndValues) {
    struct Case {
        const char* input;
        std::optional<double> outTime;
        std::optional<double> speed;
        std::optional<std::int64_t> totalSize;
        std::optional<std::int64_t> frame;
    };
    // A value that does not parse in full leaves its field empty, as "12a" does, instead of
    // yielding a partial number. Blanks around key and value are ignored, but a carriage return is
    // not, so "2x\r" gives no speed.
    const Case cases[] = {
        {"out_time_ms=2000000\n", 2.0, {}, {}, {}},               // microseconds under either key
        {"out_time=00:00:03.500000\n", 3.5, {}, {}, {}},
        {"out_time_us=1000000\nout_time=00:00:09.000000\n", 1.0, {}, {}, {}},  // ignored after us
        {"frame = 42\n", {}, {}, {}, 42},
        {"frame=\t42 \n", {}, {}, {}, 42},
        {"total_size=12a\n", {}, {}, {}, {}},
        {"total_size=+77\n", {}, {}, 77, {}},
        {"total_size=-\n", {}, {}, {}, {}},
        {"total_size=99999999999999999999\n", {}, {}, {}, {}},    // overflow
        {"speed=1.25x\n", {}, 1.25, {}, {}},
        {"speed=N/A\n", {}, {}, {}, {}},
        {"speed=2x\r\n", {}, {}, {}, {}},                          // carriage return is kept
        {"speed=1,5x\n", {}, {}, {}, {}},                          // no locale decimal comma
        {"no equals sign\n", {}, {}, {}, {}},
        {"bitrate=100kbits/s\n", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        FFmpegProgressParser p;
        p.consume(c.input);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(p.progress().outTimeSeconds, c.outTime);
        EXPECT_EQ(p.progress().speed, c.speed);
        EXPECT_EQ(p.progress().totalSize, c.totalSize);
        EXPECT_EQ(p.progress().frame, c.frame);
    }
}

TEST(FFmpegProgressParser, ValuesPersistAndEndIsSticky) {
    FFmpegProgressParser p;
    EXPECT_TRUE(p.consume("speed=3x\ntotal_size=100\nprogress=continue\n"));
    // "N/A" does not clear a known value, so speed stays 3 and size 100. The end still counts as a
    // report.
    EXPECT_TRUE(p.consume("speed=N/A\ntotal_size=N/A\nprogress=end\n"));
    EXPECT_EQ(p.progress().speed, 3.0);
    EXPECT_EQ(p.progress().totalSize, 100);
    EXPECT_TRUE(p.progress().finished);
    // A later "continue" is reported too but cannot undo finished.
    EXPECT_TRUE(p.consume("progress=continue\n"));
    EXPECT_TRUE(p.progress().finished);
    EXPECT_FALSE(p.consume("progress=N/A\n"));
}

// Even "progress=end" has no effect until its line break arrives, since more of the value could
// follow.
TEST(FFmpegProgressParser, ChunkWithoutNewlineOnlyBuffers) {
    FFmpegProgressParser p;
    EXPECT_FALSE(p.consume("progress=end"));
    EXPECT_EQ(p.progress(), FFmpegProgress());
    EXPECT_EQ(p.buffer(), "progress=end");
}

TEST(FFmpegProgressParser, EndlessLineIsDroppedInsteadOfKept) {
    FFmpegProgressParser p;
    std::string junk(FFmpegProgressParser::kMaxPendingBytes, 'x');
    // Eight full-size chunks without a line break would grow the buffer to eight times the limit
    // if it simply collected them.
    for (int i = 0; i < 8; ++i) p.consume(junk);
    EXPECT_LE(p.buffer().size(), FFmpegProgressParser::kMaxPendingBytes);
    // The overlong line is dropped whole, and the next line parses normally.
    EXPECT_FALSE(p.consume("=1\nframe=5\n"));
    EXPECT_EQ(p.progress().frame, 5);
}

// With 4 of 10 seconds done at speed 2, the fraction is 0.4 and (10 - 4) / 2 = 3 seconds remain. A
// zero or NaN duration gives no fraction, and a speed of 0.01 is too slow for an estimate. Times
// outside the duration are clamped: 12 gives 1.0 with nothing remaining, and -1 gives 0.0.
TEST(FFmpegProgress, FractionAndRemaining) {
    FFmpegProgress p;
    EXPECT_FALSE(p.fraction(10));
    p.outTimeSeconds = 4;
    p.speed = 2;
    EXPECT_EQ(p.fraction(10), 0.4);
    EXPECT_FALSE(p.fraction(0));
    EXPECT_FALSE(p.fraction(std::nan("")));
    EXPECT_EQ(p.remainingSeconds(10), 3.0);
    p.speed = 0.01;
    EXPECT_FALSE(p.remainingSeconds(10));
    p.speed = 2;
    p.outTimeSeconds = 12;
    EXPECT_EQ(p.remainingSeconds(10), 0.0);
    EXPECT_EQ(p.fraction(10), 1.0);
    p.outTimeSeconds = -1;
    EXPECT_EQ(p.fraction(10), 0.0);
    // What the encode queue and the export show: never a fraction that is not a number.
    p.outTimeSeconds = std::numeric_limits<double>::infinity();
    // Infinity divided by infinity is NaN, which must come out as 0.
    EXPECT_EQ(p.fraction(std::numeric_limits<double>::infinity()), 0.0);
}
