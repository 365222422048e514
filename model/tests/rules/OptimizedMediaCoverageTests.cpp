// Which clips the preview may show from optimized chunks: only those whose whole source window
// is covered, and then exactly the chunks that window touches.
#include "model/rules/OptimizedMediaCoverage.h"
#include "RulesFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen {
namespace {

using test::clip;
namespace Coverage = OptimizedMediaCoverage;

// Gives the clip probed facts with a file length of 60 s, which limits the window whatever the
// clip itself asks for.
EditClip sixtySeconds(double sourceStart, double sourceDuration) {
    EditClip c = clip(0, sourceStart, sourceDuration, "gop");
    MediaInfo info;
    info.duration = 60;
    info.frameRate = 30;
    info.videoCodec = "h264";
    c.info = info;
    return c;
}

// Files the chunks under the clip's own source URL, the key the lookup goes by, and puts the index
// in each file name so that a test can tell them apart.
Coverage::ReadyMap readyOf(const EditClip& c, std::initializer_list<std::int64_t> chunks) {
    Coverage::ReadyMap ready;
    for (std::int64_t n : chunks) ready[c.sourceURL.get()][n] = "file:///cache/chunk-" + std::to_string(n) + ".mov";
    return ready;
}

// Gives an empty list both for no result and for a result without chunks, so a caller that needs
// the difference must check the optional as well.
std::vector<std::int64_t> indices(const std::optional<Coverage::ChunkFiles>& files) {
    std::vector<std::int64_t> out;
    if (files)
        for (const auto& [n, f] : *files) out.push_back(n);
    return out;
}

TEST(OptimizedMediaCoverage, AllOrNothingPerClip) {
    struct Case {
        const char* what;
        // Holds count in timeline seconds; times the speed they give the source seconds taken off
        // the window.
        double sourceStart, sourceDuration, speed, holdHead, holdTail;
        std::initializer_list<std::int64_t> ready;
        std::vector<std::int64_t> expected;  // empty: nothing
    };
    // A chunk covers 10 s, so 25 to 37.5 s touches chunks 2 and 3. A window of 50 to 80 s is cut
    // at the file's 60 s and needs chunk 5 alone. Holding 6 s at the head turns 5 to 25 s into 11
    // to 25 s, and at the tail into 5 to 19 s. In the NaN case the window still starts at 5 s, so
    // the missing chunk 0 rules the clip out.
    const Case cases[] = {
        {"25 s to 37.5 s needs chunks 2 and 3", 25, 12.5, 1, 0, 0, {0, 1, 2, 3, 4}, {2, 3}},
        {"with only chunk 2 it plays from the original", 25, 12.5, 1, 0, 0, {2}, {}},
        {"a window ending on the grid does not need the next chunk", 0, 20, 1, 0, 0, {0, 1}, {0, 1}},
        {"the last chunk of the file ends the range", 50, 30, 1, 0, 0, {5}, {5}},
        {"held frames narrow the window", 5, 20, 1, 6, 0, {1, 2}, {1, 2}},
        {"held tail frames too", 5, 20, 1, 0, 6, {0, 1}, {0, 1}},
        // Speed 0 reads as 0.05: 100 s of hold at the head take only 5 source seconds.
        {"speed 0 is computed with 0.05", 0, 30, 0, 100, 0, {0, 1, 2}, {0, 1, 2}},
        {"speed NaN is computed with 0.05", 0, 30, NAN, 100, 0, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        EditClip k = sixtySeconds(c.sourceStart, c.sourceDuration);
        k.speed = c.speed;
        k.renderHoldHead = c.holdHead;
        k.renderHoldTail = c.holdTail;
        const auto got = Coverage::readyChunks(k, readyOf(k, c.ready));
        EXPECT_EQ(indices(got), c.expected) << c.what;
        EXPECT_EQ(got.has_value(), !c.expected.empty()) << c.what;
    }
}

TEST(OptimizedMediaCoverage, TheFilesComeWithTheirIndices) {
    const EditClip k = sixtySeconds(25, 12.5);
    // Chunk 4 is ready too, but it starts at 40 s, past the window's end, so it must not be
    // returned.
    const auto got = Coverage::readyChunks(k, readyOf(k, {2, 3, 4}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->at(3), "file:///cache/chunk-3.mov");
    EXPECT_EQ(got->size(), 2u);
}

TEST(OptimizedMediaCoverage, NoEntryOrTheEmptyMapGivesNothing) {
    const EditClip k = sixtySeconds(0, 5);
    EXPECT_FALSE(Coverage::readyChunks(k, Coverage::emptyReady()));
    Coverage::ReadyMap other;
    other["file:///media/other.mov"][0] = "file:///cache/chunk-0.mov";
    EXPECT_FALSE(Coverage::readyChunks(k, other));
    Coverage::ReadyMap emptyEntry;
    // The source is known here but has no chunk yet, which counts the same as no entry.
    emptyEntry[k.sourceURL.get()] = {};
    EXPECT_FALSE(Coverage::readyChunks(k, emptyEntry));
}

TEST(OptimizedMediaCoverage, MediaDurationFallsBackToTheAudioAssetThenTheClip) {
    // Without probed facts the file's length is the audio asset's, else the clip's own.
    EditClip k = clip(0, 15, 30, "gop");
    // The clip asks for 15 to 45 s; cut at 18 s, that leaves chunk 1 alone.
    k.audioAssetDuration = 18;
    EXPECT_EQ(indices(Coverage::readyChunks(k, readyOf(k, {1}))), (std::vector<std::int64_t>{1}));
    k.audioAssetDuration.reset();
    // Now the length is the clip's own 30 s, so the window is 15 to 30 s. Its end lies on the grid
    // and chunk 3 is not needed.
    EXPECT_EQ(indices(Coverage::readyChunks(k, readyOf(k, {1, 2}))), (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
}  // namespace tavlen
