/*
 * Feeds hand-made samples through the waveform reduction and checks the results against values
 * worked out by hand. Interleaved floats go into a ChunkBuilder, whose append hands over full
 * chunks and holds the remainder until finish closes it. The chunks are gathered in a
 * WaveformPeaks, which answers the peak, power, duration and level queries. A level 0 bucket
 * covers 64 frames, a power window 1024 and a chunk 1048576.
 */
#include "Tavlen/media/waveform/WaveformPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;

namespace {

WaveformPeaks build(const std::vector<float>& samples, int channels, bool finish = true) {
    ChunkBuilder b(channels, 0);
    WaveformPeaks p;
    p.sampleRate = 48000;
    p.channelCount = channels;
    b.append(samples.data(), samples.size(), p.chunks);
    if (finish) {
        // finish gives nothing when no frames are pending, as after input that ends exactly on a
        // chunk boundary.
        if (auto c = b.finish()) p.chunks.push_back(c);
    }
    p.isComplete = finish;
    return p;
}

}  // namespace

TEST(WaveformPeaksTest, QuantisationIsSymmetricAndRoundsHalvesAway) {
    const float inf = std::numeric_limits<float>::infinity();
    // 0.5 * 32767 is 16383.5, which goes to 16384, and -0.5 to -16384. Finite values beyond 1
    // clamp to full scale, while infinities and NaN become 0.
    const std::vector<std::pair<float, int>> cases = {{-1.5f, -32767}, {1.5f, 32767}, {-1.0f, -32767}, {inf, 0},
                                                      {-inf, 0},       {NAN, 0},      {0.5f, 16384},   {-0.5f, -16384},
                                                      {0.0f, 0}};
    for (auto [x, q] : cases) EXPECT_EQ(ChunkBuilder::quantise(x), q) << x;
}

TEST(WaveformPeaksTest, PartialBucketsAndWindowsCloseOnFinish) {
    ChunkBuilder b(1, 0);
    // 130 frames are two full buckets of 64 with 2 frames over, far short of a chunk, so append
    // hands over nothing.
    std::vector<float> run(130, 0.5f);
    std::vector<std::shared_ptr<const WaveformChunk>> chunks;
    b.append(run.data(), run.size(), chunks);
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(b.bucketCount, 2);
    EXPECT_EQ(b.framesInBucket, 2);
    auto chunk = b.finish();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->frameCount, 130);
    EXPECT_EQ(chunk->levels[0][0], (std::vector<std::int16_t>{16384, 16384, 16384, 16384, 16384, 16384}));
    EXPECT_EQ(chunk->levels[1][0].size(), 2u);
    EXPECT_EQ(chunk->levels[7][0].size(), 2u);
    ASSERT_EQ(chunk->power[0].size(), 1u);
    // The mean is over the 130 frames present; dividing by a full window of 1024 would give about
    // 0.032.
    EXPECT_FLOAT_EQ(chunk->power[0][0], 0.25f);
    EXPECT_FALSE(b.finish());  // nothing since
}

TEST(WaveformPeaksTest, FullChunksAndTrailingHalfFrames) {
    ChunkBuilder b(1, 0);
    std::vector<float> run(WaveformSizes::framesPerChunk, 0.25f);
    std::vector<std::shared_ptr<const WaveformChunk>> chunks;
    b.append(run.data(), run.size(), chunks);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0]->levels[0][0].size(), 2u * 16384);
    EXPECT_EQ(chunks[0]->levels[7][0].size(), 2u);
    EXPECT_EQ(chunks[0]->power[0].size(), 1024u);
    EXPECT_FALSE(b.finish());

    // 5 samples of stereo are 2 frames; the fifth is ignored.
    WaveformPeaks p = build({0.1f, -0.2f, 0.3f, -0.4f, 0.9f}, 2);
    EXPECT_EQ(p.chunks.at(0)->frameCount, 2);
    // A peak is the lowest value, then the highest; the right channel holds -0.2 and -0.4.
    auto right = p.peak(1, 0, 2, 0);
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->first, -0.4f, 1e-4);
    EXPECT_NEAR(right->second, -0.2f, 1e-4);
}

TEST(WaveformPeaksTest, PeakQueries) {
    // Mono: frames 0..1023 at 0.1, 1024..2047 at -0.8, then 0.3.
    std::vector<float> s(3000, 0.3f);
    std::fill(s.begin(), s.begin() + 1024, 0.1f);
    std::fill(s.begin() + 1024, s.begin() + 2048, -0.8f);
    WaveformPeaks p = build(s, 1);
    struct Case {
        std::optional<std::int64_t> channel;
        std::int64_t from, to;
        int level;
        std::optional<std::pair<float, float>> expected;
    };
    // At level 0 the range 1000..1100 touches the buckets from 960 to 1151, which lie on both
    // sides of the step at 1024, hence both values.
    const std::vector<Case> cases = {
        {std::nullopt, 100, 101, 2, std::pair{0.1f, 0.1f}},  // the whole first 1024-frame bucket
        {std::nullopt, 1000, 1100, 0, std::pair{-0.8f, 0.1f}},
        {0, 2100, 3000, 0, std::pair{0.3f, 0.3f}},
        {std::nullopt, 0, 3000, 7, std::pair{-0.8f, 0.3f}},
        {std::nullopt, 5, 5, 0, std::nullopt},   // empty range
        {std::nullopt, 5, 10, 8, std::nullopt},  // no such level
        {1, 0, 100, 0, std::nullopt},            // no such channel
        {std::nullopt, 4000, 5000, 0, std::nullopt},  // past the decoded end
    };
    for (const auto& c : cases) {
        auto got = p.peak(c.channel, c.from, c.to, c.level);
        // Ends the test on a mismatch, since the lines below read expected without checking it.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.from << ".." << c.to << " level " << c.level;
        if (got) {
            EXPECT_NEAR(got->first, c.expected->first, 1e-4);
            EXPECT_NEAR(got->second, c.expected->second, 1e-4);
        }
    }
    EXPECT_FALSE(WaveformPeaks{}.peak(std::nullopt, 0, 10, 0));
}

TEST(WaveformPeaksTest, MeanPowerWeighsFramesInsideTheRange) {
    std::vector<float> s(2048, 0.5f);
    std::fill(s.begin() + 1024, s.end(), 1.0f);
    WaveformPeaks p = build(s, 1);
    EXPECT_NEAR(*p.meanPower(std::nullopt, 10, 20), 0.25, 1e-6);
    // 24 frames of the first window, 76 of the second.
    EXPECT_NEAR(*p.meanPower(0, 1000, 1100), (24 * 0.25 + 76 * 1.0) / 100, 1e-6);
    EXPECT_FALSE(p.meanPower(std::nullopt, 20, 10));
    EXPECT_FALSE(WaveformPeaks{}.meanPower(std::nullopt, 0, 10));
}

TEST(WaveformPeaksTest, DurationAndLevels) {
    WaveformPeaks p = build(std::vector<float>(48000, 0.f), 1);
    EXPECT_DOUBLE_EQ(p.duration(), 1.0);
    p.sampleRate = 0;
    EXPECT_EQ(p.duration(), 0);
    // Level n has buckets of 64 * 4^n frames, and the answer is the coarsest level whose bucket
    // fits the count: 1023 holds 256 but not 1024, so level 1. Counts below 256 and NaN give 0,
    // and huge ones stop at 7.
    const std::vector<std::pair<double, int>> levels = {{255.9, 0}, {NAN, 0},      {256, 1},       {1023, 1},
                                                        {1024, 2},  {65536, 5},    {1048575, 6},   {1048576, 7},
                                                        {1e12, 7}};
    for (auto [frames, level] : levels) EXPECT_EQ(WaveformPeaks::level(frames), level) << frames;
}
