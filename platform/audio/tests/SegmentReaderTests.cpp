#include "platform/audio/AudioSegmentReader.h"

#include "AudioTestFiles.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <vector>

using namespace platform::audio;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(AudioSegmentReader, ReadsMonoStereoAndOtherRatesAsEngineFrames) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char* name;
        int rate, channels;
        int expectedChannels;
    };
    const Case cases[] = {{"48 kHz stereo", 48000, 2, 2}, {"48 kHz mono", 48000, 1, 1}, {"44.1 kHz mono", 44100, 1, 1},
                          {"44.1 kHz stereo", 44100, 2, 2}, {"six channels", 48000, 6, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = audiotest::sound("r" + std::to_string(c.rate) + "-" + std::to_string(c.channels) + ".wav",
                                           "sine=frequency=500:duration=1", c.rate, c.channels);
        auto reader = AudioSegmentReader::open(file, 1.0);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->channels(), c.expectedChannels);
        EXPECT_FALSE(reader->stretches());
        std::vector<float> l(4096, 9.0f), r(4096, 9.0f);
        ASSERT_EQ(reader->read(4096, l.data(), r.data(), 0.25), 4096);
        // 0.25 s into a 500 Hz tone: the source's own phase at every engine frame.
        const double peak = c.channels == 6 ? 0.0 : 0.125;
        if (peak > 0) {
            for (int i = 100; i < 4096; i += 397)
                EXPECT_NEAR(l[std::size_t(i)], peak * std::sin(2 * kPi * 500 * (12000 + i) / 48000.0), 2e-3) << i;
        }
        EXPECT_EQ(r[0] == 9.0f, c.expectedChannels == 1);  // mono writes the left buffer only
    }
}

TEST(AudioSegmentReader, SeeksOnlyWhenTheAskedTimeJumps) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("ramp.wav", "aevalsrc=t:d=2");
    auto reader = AudioSegmentReader::open(file, 1.0);
    ASSERT_TRUE(reader);
    std::vector<float> l(1000), r(1000);
    ASSERT_EQ(reader->read(1000, l.data(), r.data(), 0.5), 1000);
    EXPECT_NEAR(l[0], 0.5f, 1e-4);
    // One engine frame off the sequential position continues; two or more seek.
    ASSERT_EQ(reader->read(10, l.data(), r.data(), (24000 + 1000 + 1) / 48000.0), 10);
    EXPECT_NEAR(l[0], 25000 / 48000.0f, 1e-4);
    ASSERT_EQ(reader->read(10, l.data(), r.data(), (25010 + 2) / 48000.0), 10);
    EXPECT_NEAR(l[0], 25012 / 48000.0f, 1e-4);
    // Past the end: nothing, and the sequential read goes on where it was.
    EXPECT_EQ(reader->read(10, l.data(), r.data(), 5.0), 0);
    ASSERT_EQ(reader->read(10, l.data(), r.data(), 25022 / 48000.0), 10);
    EXPECT_NEAR(l[0], 25022 / 48000.0f, 1e-4);
    EXPECT_EQ(reader->read(0, l.data(), r.data(), 0.5), 0);
}

TEST(AudioSegmentReader, StretchesOnlyAwayFromSpeedOne) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto file = audiotest::sound("s440.wav", "sine=frequency=440:duration=4");
    struct Case {
        double speed, expected;
        bool stretches;
    };
    for (const Case& c : {Case{0.02, 0.05, true}, Case{1.0005, 1.0005, false}, Case{2.0, 2.0, true}}) {
        auto reader = AudioSegmentReader::open(file, c.speed);
        ASSERT_TRUE(reader);
        EXPECT_DOUBLE_EQ(reader->speed(), c.expected);
        EXPECT_EQ(reader->stretches(), c.stretches);
    }
    EXPECT_FALSE(AudioSegmentReader::open(audiotest::folder() / "missing.wav", 1.0));
    EXPECT_FALSE(AudioSegmentReader::open(audiotest::folder() / "missing.wav", 2.0));

    // A stretched read after a jump starts at the new time, free of the stretcher's latency, and
    // keeps the pitch: a tone of 440 Hz still crosses zero 880 times a second, also below half
    // speed (a chain of steps) and with a locale that writes a decimal comma.
    for (const double speed : {2.0, 1.25, 0.3}) {
        SCOPED_TRACE(speed);
        const bool comma = speed != 2.0 && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        auto stretched = AudioSegmentReader::open(file, speed);
        if (comma) std::setlocale(LC_ALL, "C");
        ASSERT_TRUE(stretched);
        std::vector<float> l(8192), r(8192);
        std::int64_t got = 0;
        while (got < 4800) {
            const std::int64_t n = stretched->read(4800 - got, l.data() + got, r.data() + got, 1.0 + speed * got / 48000.0);
            ASSERT_GT(n, 0);
            got += n;
        }
        int crossings = 0;
        for (int i = 1; i < 4800; ++i) crossings += (l[std::size_t(i - 1)] < 0) != (l[std::size_t(i)] < 0);
        EXPECT_NEAR(crossings, 88, 3);
        EXPECT_GT(std::fabs(l[10]) + std::fabs(l[20]) + std::fabs(l[30]), 0.01f);  // sound from the first frames on
    }
}
