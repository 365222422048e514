#include "platform/audio/AudioPublished.h"
#include "platform/audio/AudioRing.h"
#include "platform/audio/MeterSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace platform::audio;

namespace {

// Writes frames whose left sample is their timeline position and right sample its negative.
void writePositions(AudioRing& ring, std::int64_t from, std::int64_t count) {
    std::vector<float> l(static_cast<std::size_t>(count)), r(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        l[static_cast<std::size_t>(i)] = static_cast<float>(from + i);
        r[static_cast<std::size_t>(i)] = -static_cast<float>(from + i);
    }
    ring.write(l.data(), r.data(), count);
}

}  // namespace

TEST(AudioRing, MixPlacesFramesByTimelinePosition) {
    struct Case {
        const char* name;
        std::int64_t ringStart, written, at, frames;
        std::int64_t delivered, firstTouched;  // output index of the first frame added
    };
    const Case cases[] = {
        {"empty ring", 100, 0, 100, 16, 0, -1},
        {"in step", 100, 32, 100, 16, 16, 0},
        {"ring starts later inside the block", 105, 32, 100, 16, 11, 5},
        {"ring starts at or after the block's end", 116, 32, 100, 16, 0, -1},
        {"older frames are dropped first", 90, 32, 100, 16, 16, 0},
        {"all frames older than the block", 10, 32, 100, 16, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRing ring(64);
        ring.restart(c.ringStart);
        writePositions(ring, c.ringStart, c.written);
        std::vector<float> l(static_cast<std::size_t>(c.frames), 0.5f), r(static_cast<std::size_t>(c.frames), 0.5f);
        EXPECT_EQ(ring.mix(c.at, c.frames, l.data(), r.data()), c.delivered);
        for (std::int64_t i = 0; i < c.frames; ++i) {
            const bool touched = c.firstTouched >= 0 && i >= c.firstTouched && i < c.firstTouched + c.delivered;
            // Frames are added to what the outputs held, never overwritten.
            EXPECT_FLOAT_EQ(l[static_cast<std::size_t>(i)], touched ? 0.5f + static_cast<float>(c.at + i) : 0.5f) << i;
            EXPECT_FLOAT_EQ(r[static_cast<std::size_t>(i)], touched ? 0.5f - static_cast<float>(c.at + i) : 0.5f) << i;
        }
    }
}

TEST(AudioRing, WrapsAroundAndRestartDropsEarlierFrames) {
    AudioRing ring(10);
    ring.restart(0);
    writePositions(ring, 0, 8);
    std::vector<float> l(8), r(8);
    EXPECT_EQ(ring.mix(0, 6, l.data(), r.data()), 6);
    writePositions(ring, 8, 8);  // wraps past index 9
    EXPECT_EQ(ring.freeSpace(), 0);
    std::fill(l.begin(), l.end(), 0.0f);
    EXPECT_EQ(ring.mix(6, 8, l.data(), r.data()), 8);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(l[static_cast<std::size_t>(i)], static_cast<float>(6 + i));

    // Frames written before a restart are dropped even where they cover the asked positions.
    writePositions(ring, 16, 4);
    ring.restart(16);
    EXPECT_TRUE(ring.restartPending());
    writePositions(ring, 1000, 4);
    std::fill(l.begin(), l.end(), 0.0f);
    EXPECT_EQ(ring.mix(16, 4, l.data(), r.data()), 4);
    EXPECT_FLOAT_EQ(l[0], 1000.0f);
    EXPECT_FALSE(ring.restartPending());
}

TEST(AudioRing, IdleConsumerAdoptsARestartAndFreesTheRing) {
    AudioRing ring(16);
    ring.restart(0);
    writePositions(ring, 0, 16);
    EXPECT_EQ(ring.freeSpace(), 0);
    ring.restart(500);
    EXPECT_EQ(ring.freeSpace(), 0);  // still counted until the consumer takes notice
    EXPECT_TRUE(ring.adoptRestart());
    EXPECT_FALSE(ring.adoptRestart());
    EXPECT_EQ(ring.freeSpace(), 16);
    EXPECT_EQ(ring.bufferedFrom(500), 500);
}

TEST(AudioPublished, KeepsTheLastEightValuesAlive) {
    AudioPublished<int> cell;
    EXPECT_EQ(cell.load(), nullptr);
    std::weak_ptr<const int> first;
    for (int i = 0; i < 9; ++i) {
        auto value = std::make_shared<const int>(i);
        if (i == 0) first = value;
        cell.publish(std::move(value));
        EXPECT_EQ(*cell.load(), i);
        if (i == 7) {
            EXPECT_FALSE(first.expired());
        }
    }
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(cell.retainedCount(), 8u);
}

TEST(AudioPublished, FreesAReplacedValueOnceARenderCallHasEndedSince) {
    auto ended = std::make_shared<EndedRenderCalls>(0);
    AudioPublished<int> cell(ended);
    std::vector<std::weak_ptr<const int>> published;
    auto publish = [&](int i) {
        auto value = std::make_shared<const int>(i);
        published.push_back(value);
        cell.publish(std::move(value));
    };
    publish(0);
    publish(1);
    // No call has ended since 0 was replaced: one that began before may still read it.
    EXPECT_FALSE(published[0].expired());
    ended->fetch_add(1);
    cell.releaseReplaced();
    EXPECT_TRUE(published[0].expired());
    EXPECT_EQ(*cell.load(), 1);
    // A call ending between every two publications keeps at most the value it may still read.
    for (int i = 2; i < 40; ++i) {
        publish(i);
        ended->fetch_add(1);
        EXPECT_LE(cell.retainedCount(), 2u);
    }
    cell.releaseReplaced();
    EXPECT_EQ(cell.retainedCount(), 1u);
    EXPECT_EQ(*cell.load(), 39);
    EXPECT_FALSE(published[39].expired());
    // Without calls ending the last eight stay, as in a cell that counts none.
    for (int i = 40; i < 60; ++i) publish(i);
    EXPECT_EQ(cell.retainedCount(), 8u);
    EXPECT_FALSE(published[52].expired());
}

TEST(MeterSlot, RaisesOnlyUpwardAndIgnoresNaN) {
    MeterSlot slot;
    slot.raise(0.5f, 0.25f);
    slot.raise(0.25f, 0.75f);
    EXPECT_FLOAT_EQ(slot.left.load(), 0.5f);
    EXPECT_FLOAT_EQ(slot.right.load(), 0.75f);
    const float samples[] = {0.1f, std::numeric_limits<float>::quiet_NaN(), -0.6f, 0.2f};
    EXPECT_FLOAT_EQ(peakOf(samples, 4), 0.6f);
    EXPECT_FLOAT_EQ(peakOf(samples, 0), 0.0f);
}

// Buffers long enough for the peak to be found in the vector lanes, in the short tail, or by a
// sample that beats the lanes only after they are combined.
TEST(MeterSlot, PeakOfLongBuffers) {
    struct Case {
        long frames;
        long at;
        float value;
    };
    for (const Case c : {Case{4096, 0, -0.9f}, Case{4096, 4095, 0.8f}, Case{4099, 4098, -0.7f},
                         Case{4099, 1234, 0.95f}, Case{9, 8, 0.5f}, Case{16, 7, -1.5f}}) {
        std::vector<float> samples(static_cast<std::size_t>(c.frames));
        for (long i = 0; i < c.frames; ++i) samples[static_cast<std::size_t>(i)] = (i % 2 ? -0.25f : 0.125f);
        samples[static_cast<std::size_t>(c.at)] = c.value;
        if (c.at != 1) samples[1] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FLOAT_EQ(peakOf(samples.data(), c.frames), std::fabs(c.value)) << c.frames << " at " << c.at;
    }
}
