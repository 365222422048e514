#include "platform/capture/pulse/SoundBlocker.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::capture::pulse {
namespace {

constexpr int64_t ms = 1'000'000;

struct Blocks {
    std::vector<CaptureSample> got;
    SoundBlocker blocker{48000, 2, [this](CaptureSample sample) { got.push_back(std::move(sample)); }};
    int64_t nextValue = 0;
    int64_t framesAdded = 0;

    // Adds `frames` frames whose values count on, reported as heard at `firstFrameNs`.
    void add(int64_t frames, int64_t firstFrameNs) {
        std::vector<float> samples(static_cast<size_t>(frames * 2));
        for (auto& value : samples) value = static_cast<float>(nextValue++);
        blocker.add(samples.data(), frames, firstFrameNs);
        framesAdded += frames;
    }
    // Adds `seconds` of sound in 10 ms chunks whose reports put frame 0 at `origin` (plus `skew`).
    void addFor(double seconds, int64_t origin, int64_t skew = 0) {
        const auto chunks = static_cast<int>(seconds * 100);
        for (int i = 0; i < chunks; ++i) add(480, origin + framesAdded * 1'000'000'000 / 48000 + skew);
    }
    // Every block follows the one before without gap or overlap.
    void expectRunOn(size_t from, size_t to) const {
        for (size_t i = from + 1; i < to; ++i)
            EXPECT_EQ(got[i].presentationTimeNs, got[i - 1].presentationTimeNs + got[i - 1].durationNs) << "block " << i;
    }
};

TEST(SoundBlocker, ChunksOfAnySizeBecomeTenMillisecondBlocksThatRunOn) {
    Blocks blocks;
    const int64_t start = 5'000 * ms;
    // Chunk sizes that do not divide a block, reported with a jitter of a few milliseconds.
    const int64_t sizes[] = {100, 700, 333, 1200, 47, 480, 960, 1};
    const int64_t jitter[] = {0, 3 * ms, -2 * ms, 4 * ms, -5 * ms, 1 * ms, 0, 2 * ms};
    for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < std::size(sizes); ++i)
            blocks.add(sizes[i], start + blocks.framesAdded * 1'000'000'000 / 48000 + jitter[i]);
    ASSERT_EQ(static_cast<int64_t>(blocks.got.size()), blocks.framesAdded / 480);
    EXPECT_NEAR(static_cast<double>(blocks.got[0].presentationTimeNs), static_cast<double>(start), 5e6);
    blocks.expectRunOn(0, blocks.got.size());
    float expectedValue = 0;
    for (const auto& block : blocks.got) {
        EXPECT_EQ(block.durationNs, 10 * ms);
        ASSERT_TRUE(block.sound);
        EXPECT_EQ(block.sound->sampleRate, 48000);
        EXPECT_EQ(block.sound->channels, 2);
        ASSERT_EQ(block.sound->frameCount(), 480);
        for (float value : block.sound->samples) ASSERT_EQ(value, expectedValue++);
    }
    blocks.blocker.flush();
    EXPECT_EQ(blocks.got.back().sound->frameCount(), blocks.framesAdded % 480);
}

TEST(SoundBlocker, FirstSecondTakesItsStampFromTheLastReport) {
    Blocks blocks;
    const int64_t start = 10'000 * ms;
    // The source's first reports put the sound 320 ms too early; then they settle.
    blocks.addFor(0.5, start - 320 * ms);
    blocks.addFor(0.4, start);
    EXPECT_TRUE(blocks.got.empty()) << "the first second is held back";
    blocks.addFor(1.1, start);
    ASSERT_EQ(blocks.got.size(), 200u);
    EXPECT_EQ(blocks.got[0].presentationTimeNs, start);
    blocks.expectRunOn(0, blocks.got.size());
}

TEST(SoundBlocker, ShortCaptureIsHandedOnWhenItEnds) {
    Blocks blocks;
    blocks.addFor(0.25, 3'000 * ms);
    blocks.add(100, 3'250 * ms);
    EXPECT_TRUE(blocks.got.empty());
    blocks.blocker.flush();
    ASSERT_EQ(blocks.got.size(), 26u);
    EXPECT_EQ(blocks.got[0].presentationTimeNs, 3'000 * ms);
    EXPECT_EQ(blocks.got.back().durationNs, 100 * 1'000'000'000LL / 48000);
    blocks.expectRunOn(0, blocks.got.size());
}

TEST(SoundBlocker, MeasuredTimeWinsOnlyWhenItStaysAway) {
    const int64_t start = 1'000 * ms;
    {
        SCOPED_TRACE("a second of reports 100 ms off changes nothing");
        Blocks blocks;
        blocks.addFor(1.5, start);
        blocks.addFor(1.0, start, 100 * ms);
        blocks.addFor(1.0, start);
        blocks.expectRunOn(0, blocks.got.size());
    }
    {
        SCOPED_TRACE("a clock that stays 100 ms away is followed after two seconds");
        Blocks blocks;
        blocks.addFor(1.5, start);
        const size_t before = blocks.got.size();
        blocks.addFor(3.0, start, 100 * ms);
        ASSERT_GT(blocks.got.size(), before + 250);
        const auto& last = blocks.got.back();
        EXPECT_EQ(last.presentationTimeNs, start + 100 * ms + (blocks.framesAdded - 480) * 1'000'000'000 / 48000);
        size_t jumps = 0;
        for (size_t i = 1; i < blocks.got.size(); ++i)
            if (blocks.got[i].presentationTimeNs != blocks.got[i - 1].presentationTimeNs + blocks.got[i - 1].durationNs) ++jumps;
        EXPECT_EQ(jumps, 1u);
    }
    {
        SCOPED_TRACE("after an overflow the next report counts at once");
        Blocks blocks;
        blocks.addFor(1.5, start);
        blocks.blocker.overflowed();
        const size_t before = blocks.got.size();
        blocks.add(480, start + 1'700 * ms);
        ASSERT_EQ(blocks.got.size(), before + 1);
        EXPECT_EQ(blocks.got.back().presentationTimeNs, start + 1'700 * ms);
    }
    {
        SCOPED_TRACE("a report behind the last stamp never makes the stamps go back");
        Blocks blocks;
        blocks.addFor(1.5, start);
        blocks.blocker.overflowed();
        blocks.add(480, start);
        ASSERT_GE(blocks.got.size(), 2u);
        EXPECT_GT(blocks.got.back().presentationTimeNs, blocks.got[blocks.got.size() - 2].presentationTimeNs);
    }
}

TEST(SoundBlocker, LostFramesMoveTheNextStampOn) {
    Blocks blocks;
    blocks.addFor(1.0, 2'000 * ms);
    blocks.add(240, 3'000 * ms);
    blocks.blocker.gap(480);
    blocks.add(480, 3'015 * ms);
    ASSERT_EQ(blocks.got.size(), 102u);
    EXPECT_EQ(blocks.got[100].presentationTimeNs, 3'000 * ms);
    EXPECT_EQ(blocks.got[100].durationNs, 5 * ms);
    EXPECT_EQ(blocks.got[101].presentationTimeNs, 3'015 * ms);
}

}  // namespace
}  // namespace platform::capture::pulse
