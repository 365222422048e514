#include "platform/capture/pulse/SoundBlocker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace platform::capture::pulse {
namespace {

constexpr int64_t ms = 1'000'000;

struct Blocks {
    std::vector<CaptureSample> got;
    SoundBlocker blocker{48000, 2, [this](CaptureSample sample) { got.push_back(std::move(sample)); }};
    int64_t nextValue = 0;
    int64_t framesAdded = 0;

    // Adds `frames` frames whose values count on, heard at `firstFrameNs` at the latest and read
    // at `readNs` (by default when the last of them was heard).
    void add(int64_t frames, int64_t firstFrameNs, std::optional<int64_t> readNs = std::nullopt) {
        std::vector<float> samples(static_cast<size_t>(frames * 2));
        for (auto& value : samples) value = static_cast<float>(nextValue++);
        blocker.add(samples.data(), frames, firstFrameNs, readNs.value_or(firstFrameNs + frames * 1'000'000'000 / 48000));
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

TEST(SoundBlocker, FirstSecondTakesItsAnchorFromTheTightestReport) {
    Blocks blocks;
    const int64_t start = 10'000 * ms;
    // The reader woke up to 320 ms late for the first half second; later reads are prompt.
    blocks.addFor(0.5, start, 320 * ms);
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

// The stamps of every block, as times since `origin` of the first frame.
int64_t jumpsIn(const std::vector<CaptureSample>& got) {
    int64_t jumps = 0;
    for (size_t i = 1; i < got.size(); ++i)
        jumps += got[i].presentationTimeNs != got[i - 1].presentationTimeNs + got[i - 1].durationNs;
    return jumps;
}

TEST(SoundBlocker, TheFrameCountTimesTheSoundAndTheClockMovesItOnlyPastTheDrift) {
    const int64_t start = 1'000 * ms;
    {
        SCOPED_TRACE("a reader a second late now and then changes nothing");
        Blocks blocks;
        blocks.addFor(1.5, start);
        blocks.addFor(1.0, start, 1'000 * ms);
        blocks.addFor(4.0, start);
        blocks.expectRunOn(0, blocks.got.size());
    }
    {
        SCOPED_TRACE("two seconds at once, each chunk read when it is whole");
        Blocks blocks;
        for (int second = 2; second <= 20; second += 2) {
            // All of it readable at once: the first frame of each chunk at the latest the time
            // of the read less what is still unread.
            const int64_t readAt = start + second * 1'000 * ms;
            const int64_t first = blocks.framesAdded;
            while (blocks.framesAdded - first < 96000)
                blocks.add(4800, readAt - (96000 - (blocks.framesAdded - first)) * 1'000'000'000 / 48000, readAt);
        }
        ASSERT_EQ(blocks.got.size(), 2000u);
        EXPECT_EQ(blocks.got[0].presentationTimeNs, start);
        EXPECT_EQ(jumpsIn(blocks.got), 0);
    }
    {
        SCOPED_TRACE("a burst after a stall longer than the window lands where the stall began");
        Blocks blocks;
        blocks.addFor(4.0, start);
        // Nothing for five seconds, then those five seconds in pieces of 1/6 s read as they come.
        const int64_t burstAt = start + 9'000 * ms;
        for (int i = 0; i < 30; ++i) blocks.add(8000, burstAt + i * ms - 8000 * 1'000'000'000LL / 48000, burstAt + i * ms);
        blocks.addFor(4.0, start);
        EXPECT_EQ(jumpsIn(blocks.got), 0);
        EXPECT_EQ(blocks.got.back().presentationTimeNs, start + (blocks.framesAdded - 480) * 1'000'000'000 / 48000);
    }
    {
        SCOPED_TRACE("sound the source lost: followed once the clock stays ahead over a window");
        Blocks blocks;
        blocks.addFor(1.5, start);
        blocks.addFor(5.0, start, 500 * ms);
        EXPECT_EQ(jumpsIn(blocks.got), 1);
        EXPECT_EQ(blocks.got.back().presentationTimeNs,
                  start + 500 * ms + (blocks.framesAdded - 480) * 1'000'000'000 / 48000);
    }
    {
        SCOPED_TRACE("a little behind the clock for good changes nothing");
        Blocks blocks;
        blocks.addFor(1.5, start);
        blocks.addFor(8.0, start, 150 * ms);
        EXPECT_EQ(jumpsIn(blocks.got), 0);
    }
    {
        SCOPED_TRACE("more sound than the time allows moves the stamps back at once");
        Blocks blocks;
        blocks.addFor(1.5, start);
        const size_t before = blocks.got.size();
        blocks.addFor(0.1, start, -300 * ms);
        ASSERT_GT(blocks.got.size(), before);
        EXPECT_EQ(blocks.got[before].presentationTimeNs, start - 300 * ms + 72000 * 1'000'000'000LL / 48000);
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
}

TEST(SoundBlocker, SoundBeforeTheStartAndFromTheEndOnIsLeftOut) {
    Blocks blocks;
    const int64_t start = 5'000 * ms;
    // A source's backlog: 0.3 s heard before the recording asked for it.
    blocks.blocker.startAt(start + 300 * ms);
    blocks.add(96000, start + 2'000 * ms - 96000 * 1'000'000'000LL / 48000);
    blocks.blocker.endAt(start + 3'005 * ms);
    EXPECT_FALSE(blocks.blocker.reachedEnd());
    blocks.add(96000, start + 4'000 * ms - 96000 * 1'000'000'000LL / 48000);
    EXPECT_TRUE(blocks.blocker.reachedEnd());
    ASSERT_FALSE(blocks.got.empty());
    EXPECT_EQ(blocks.got[0].presentationTimeNs, start + 300 * ms);
    EXPECT_EQ(blocks.got[0].sound->samples.front(), 14400.0f * 2) << "the first frame kept is the one heard at the start";
    blocks.blocker.flush();
    blocks.expectRunOn(0, blocks.got.size());
    const auto& last = blocks.got.back();
    EXPECT_EQ(last.presentationTimeNs + last.durationNs, start + 3'005 * ms);
}

// A sine source renders two seconds ahead the moment a stream starts and every two seconds
// after: its first hand-over is the recording's first two seconds (before, it was taken for
// sound heard before the start and left out, and the sound ran two seconds behind the clock),
// and each block goes out as the clock reaches it, not with the next hand-over.
TEST(SoundBlocker, SoundRenderedAheadStartsAtTheStartAndGoesOutWithTheClock) {
    Blocks blocks;
    const int64_t start = 7'000 * ms;
    blocks.blocker.startAt(start);
    const auto handOver = [&blocks](int64_t readAt) {
        // Two seconds at once, in four chunks read a millisecond apart as the server passes them
        // on, each reported as heard before its read.
        for (int chunk = 0; chunk < 4; ++chunk)
            blocks.add(24000, readAt + chunk * ms - 500 * ms, readAt + chunk * ms);
    };
    handOver(start + 4 * ms);
    blocks.blocker.releaseUntil(start + 900 * ms);
    EXPECT_TRUE(blocks.got.empty()) << "the first second is held back";
    blocks.blocker.releaseUntil(start + 1'500 * ms);
    ASSERT_EQ(blocks.got.size(), 150u) << "what lies before the clock, and nothing after it";
    EXPECT_EQ(blocks.got[0].presentationTimeNs, start);
    EXPECT_EQ(blocks.got[0].sound->samples.front(), 0.0f) << "the first frame handed over is kept";
    for (int64_t at = 2'000; at <= 8'000; at += 2'000) {
        handOver(start + at * ms + 6 * ms);
        blocks.blocker.releaseUntil(start + (at + 1'000) * ms);
    }
    ASSERT_EQ(blocks.got.size(), 900u);
    EXPECT_EQ(jumpsIn(blocks.got), 0);
    EXPECT_EQ(blocks.got.back().presentationTimeNs + blocks.got.back().durationNs, start + 9'000 * ms);
    blocks.blocker.endAt(start + 9'500 * ms);
    EXPECT_TRUE(blocks.blocker.reachedEnd());
    blocks.blocker.flush();
    EXPECT_EQ(blocks.got.back().presentationTimeNs + blocks.got.back().durationNs, start + 9'500 * ms);
    EXPECT_EQ(jumpsIn(blocks.got), 0);
}

// A backlog handed over at the start and then sound at the clock's pace: the later reads tell
// the backlog older than the start, and it stays out.
TEST(SoundBlocker, ABacklogFollowedBySoundAtThePaceOfTheClockStaysBeforeTheStart) {
    Blocks blocks;
    const int64_t start = 7'000 * ms;
    blocks.blocker.startAt(start);
    blocks.add(14400, start + 2 * ms - 300 * ms, start + 2 * ms);
    blocks.addFor(2.0, start - 300 * ms);
    ASSERT_FALSE(blocks.got.empty());
    EXPECT_EQ(blocks.got[0].presentationTimeNs, start);
    EXPECT_EQ(blocks.got[0].sound->samples.front(), 14400.0f * 2) << "the first frame kept is the one heard at the start";
    EXPECT_EQ(jumpsIn(blocks.got), 0);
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
