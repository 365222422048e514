// Which sources are slow to seek in, and which chunks of them are made in which order.
#include "model/rules/OptimizedMediaPlan.h"
#include "RulesFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using test::clip;
namespace Plan = OptimizedMediaPlan;

// A clip of a long-GOP movie: 30 fps, a keyframe every 2 s, 60 s long.
EditClip heavy(double start, double sourceStart, double sourceDuration, const std::string& file = "a",
               const std::string& codec = "h264", std::optional<double> interval = 2.0, double duration = 60) {
    EditClip c = clip(start, sourceStart, sourceDuration, file);
    MediaInfo info;
    info.duration = duration;
    info.frameRate = 30;
    info.videoCodec = codec;
    // Empty stands for a source whose keyframe spacing is not known yet.
    info.keyframeInterval = interval;
    c.info = info;
    return c;
}

// Shortens each job to its file name and chunk and keeps the order, so the expected lists check
// the order as well. A URL without a slash would stay whole, since npos + 1 is 0.
std::vector<std::pair<std::string, std::int64_t>> pairs(const std::vector<Plan::Job>& jobs) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& j : jobs) out.emplace_back(j.url.substr(j.url.rfind('/') + 1), j.chunk);
    return out;
}

TEST(OptimizedMediaPlan, SeekCostAgainstTwoFrameDurations) {
    TimelineState s;
    // At 240 a keyframe every 2 s costs 30 * 2 / 240 = 0.25 s, above the limit of two frames, 2/30
    // or about 0.067 s. With a keyframe on every frame the cost is only 1/240 s.
    s.mainClips = {heavy(0, 0, 10, "gop"), heavy(10, 0, 10, "allkeys", "h264", 1.0 / 30)};
    const auto needed = Plan::sourcesNeedingOptimization(s, 240);
    EXPECT_EQ(needed, (std::set<std::string>{"file:///media/gop.mov"}));
    // The second argument divides the cost, so zero or a negative value yields no sources, and
    // zero yields no jobs either.
    EXPECT_TRUE(Plan::sourcesNeedingOptimization(s, 0).empty());
    EXPECT_TRUE(Plan::sourcesNeedingOptimization(s, -5).empty());
    EXPECT_TRUE(Plan::jobs(s, {}, {}, 0, 0).empty());
    // Equal seek cost and budget do not qualify: 30 × (2/30) / 30 = 2/30.
    TimelineState edge;
    edge.mainClips = {heavy(0, 0, 10, "edge", "h264", 2.0 / 30)};
    EXPECT_TRUE(Plan::sourcesNeedingOptimization(edge, 30).empty());
}

TEST(OptimizedMediaPlan, IntraFrameCodecsAreNeverPlannedWhateverTheirCase) {
    for (const char* codec : {"prores", "ProRes", "apch", "ap4x", "mjpeg", "MJPG", "jpeg", "png", "dnxhd", "DNxHR", "avdn"}) {
        TimelineState s;
        // Keyframes 10 s apart would cost 30 * 10 / 240 = 1.25 s, far over the limit, so the codec
        // alone keeps these clips out.
        s.mainClips = {heavy(0, 0, 10, "x", codec, 10.0)};
        EXPECT_TRUE(Plan::sourcesNeedingOptimization(s, 240).empty()) << codec;
        EXPECT_TRUE(Plan::jobs(s, {}, {}, 0, 240).empty()) << codec;
    }
}

TEST(OptimizedMediaPlan, OnlyMovieClipsOfMainAndOverlayTracksMakeJobs) {
    TimelineState s;
    // The clips here all have the same slow-seeking facts, so one that is left out is left out for
    // its kind or its track. Being hidden does not exclude a clip.
    EditClip audio = heavy(0, 0, 10, "audio");
    audio.isAudioOnly = true;
    EditClip still = heavy(0, 0, 10, "still");
    still.stillImageURL = "file:///media/still.png";
    EditClip converting = heavy(0, 0, 10, "converting");
    converting.needsStillConversion = true;
    EditClip hidden = heavy(0, 0, 10, "hidden");
    hidden.isHidden = true;
    s.mainClips = {audio, still, converting, hidden};
    EditLane overlay;
    overlay.clips = {heavy(0, 0, 10, "overlay")};
    s.overlayTracks = {overlay};
    EditLane audioLane;
    audioLane.clips = {heavy(0, 0, 10, "lane")};
    s.audioTracks = {audioLane};
    EXPECT_EQ(Plan::sourcesNeedingOptimization(s, 240),
              (std::set<std::string>{"file:///media/hidden.mov", "file:///media/overlay.mov"}));
}

TEST(OptimizedMediaPlan, SourcesToProbeOncePerSourceWithoutInterval) {
    TimelineState s;
    EditClip noInfo = clip(0, 0, 5, "bare");
    // p appears twice but is listed once. known has its interval already, and a clip without any
    // media facts is not listed.
    s.mainClips = {heavy(0, 0, 5, "p", "h264", std::nullopt), heavy(5, 5, 5, "p", "h264", std::nullopt),
                   heavy(10, 0, 5, "known"), noInfo};
    EXPECT_EQ(Plan::sourcesToProbe(s), (std::vector<std::string>{"file:///media/p.mov"}));
    // The sources without an interval do not keep known from getting its jobs.
    EXPECT_TRUE(Plan::jobs(s, {}, {}, 0, 240).size() > 0);
    TimelineState unknownOnly;
    unknownOnly.mainClips = {heavy(0, 0, 5, "p", "h264", std::nullopt)};
    // Without an interval there is no seek cost to compare, so nothing is made until the source
    // has been probed.
    EXPECT_TRUE(Plan::jobs(unknownOnly, {}, {}, 0, 240).empty());
}

TEST(OptimizedMediaPlan, ChunkRangeOfSourceWindows) {
    struct Case {
        double start, duration, media;
        std::int64_t first, last;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The first chunk is the start divided by 10, rounded down, and an end on the grid leaves out
    // the chunk that begins there. The end is cut at the media length, so 55 to 85 s in a 60 s
    // file is chunk 5. A start past the file's end gives the last chunk, and a window before zero
    // gives chunk 0. Endless media is accepted as long as the window is finite: 35 to 45 s is
    // chunks 3 and 4.
    for (const Case& c : std::vector<Case>{{25, 12.5, 60, 2, 3},
                                           {0, 20, 60, 0, 1},
                                           {0, 10, 10, 0, 0},
                                           {55, 30, 60, 5, 5},
                                           {80, 5, 60, 5, 5},
                                           {-3, 2, 60, 0, 0},
                                           {35, 10, inf, 3, 4}}) {
        const auto range = Plan::chunkRange(c.start, c.duration, c.media);
        ASSERT_TRUE(range) << c.start;
        EXPECT_EQ(*range, std::pair(c.first, c.last)) << c.start << " + " << c.duration;
    }
    // A NaN start or an endless window has no range; converting such a value to an integer index
    // would be undefined behaviour.
    EXPECT_FALSE(Plan::chunkRange(std::nan(""), 1, 60));
    EXPECT_FALSE(Plan::chunkRange(0, inf, 60));
}

TEST(OptimizedMediaPlan, JobsNearestThePlayheadFirstWidenedByOneChunk) {
    TimelineState s;
    // Seconds 25 to 37.5 touch chunks 2 and 3 and ask for 1 to 4; seconds 0 to 20 ask for 0 to 2.
    s.mainClips = {heavy(0, 0, 20, "a"), heavy(20, 25, 12.5, "b")};
    // Clips come in order of their distance from the playhead, and the chunks of one clip rise by
    // index. Widening stops at chunk 0, so a gains a chunk only at its end.
    EXPECT_EQ(pairs(Plan::jobs(s, {}, {}, 0, 240)),
              (std::vector<std::pair<std::string, std::int64_t>>{
                  {"a.mov", 0}, {"a.mov", 1}, {"a.mov", 2}, {"b.mov", 1}, {"b.mov", 2}, {"b.mov", 3}, {"b.mov", 4}}));
    // At 25 s the playhead is past a and inside b, so b leads, beginning with its added chunk 1.
    EXPECT_EQ(pairs(Plan::jobs(s, {}, {}, 25, 240)).front(), (std::pair<std::string, std::int64_t>{"b.mov", 1}));
    // Ready chunks are not asked for again, failed sources make none.
    const auto ready = Plan::jobs(s, {{"file:///media/a.mov", {0, 2}}}, {"file:///media/b.mov"}, 0, 240);
    EXPECT_EQ(pairs(ready), (std::vector<std::pair<std::string, std::int64_t>>{{"a.mov", 1}}));
}

TEST(OptimizedMediaPlan, OverlappingClipsOfOneSourceListEachChunkOnceAtTheNearer) {
    TimelineState s;
    s.mainClips = {heavy(0, 0, 15, "a"), heavy(100, 5, 20, "a")};
    // The playhead is at the second clip, whose 5 to 25 s widen to chunks 0 to 3. The first clip
    // asks for 0 to 2, which are on the list already and are not added again.
    EXPECT_EQ(pairs(Plan::jobs(s, {}, {}, 100, 240)),
              (std::vector<std::pair<std::string, std::int64_t>>{{"a.mov", 0}, {"a.mov", 1}, {"a.mov", 2}, {"a.mov", 3}}));
    // A window that is not a number is left out rather than guessed.
    TimelineState broken;
    broken.mainClips = {heavy(0, std::nan(""), 10, "n")};
    EXPECT_TRUE(Plan::jobs(broken, {}, {}, 0, 240).empty());
}

TEST(OptimizedMediaPlan, FrameDurationSnapsToStandardRates) {
    struct Case {
        double rate;
        Plan::FrameDuration expected;
    };
    // A rate close to a standard one takes its exact fraction: 23.98 becomes 1001/24000 s, not
    // 1/24 s. Rates that match none, such as 15 and 120, and unusable ones, 0 and NaN, fall back
    // to 1/30 s.
    for (const Case& c : std::vector<Case>{{23.98, {1001, 24000}}, {24, {1, 24}},         {25, {1, 25}},
                                           {29.97, {1001, 30000}}, {30, {1, 30}},         {59.94, {1001, 60000}},
                                           {60, {1, 60}},          {15, {1, 30}},         {120, {1, 30}},
                                           {0, {1, 30}},           {std::nan(""), {1, 30}}})
        EXPECT_EQ(Plan::frameDuration(c.rate), c.expected) << c.rate;
}

}  // namespace
}  // namespace tavlen
