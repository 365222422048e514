// The compare playback against ffmpeg's own decoding of the same frames, and the two sides (and
// the sound) on one clock.
#include "Tavlen/cloud/upscale/ui/ComparePlayback.h"
#include "Tavlen/tests/cloud/upscale/ui/CompareTestSupport.h"
#include "Tavlen/tests/editor/EventLoopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

using namespace tavlen;
using namespace tavlen::comparetest;
using tavlen::testing::pumpFor;
using tavlen::testing::pumpUntil;

namespace {

constexpr double kFrame = 1.0 / kRate;

class ComparePlayback : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // A playback of the two movies, on the host clock unless `hostNanos` is given.
    void open(std::function<std::uint64_t()> hostNanos = {}) {
        mediatest::app();
        UpscaleComparePlayback::Options options;
        options.makeOutput = silentOutput;
        options.hostNanos = std::move(hostNanos);
        playback.reset();
        playback = std::make_unique<UpscaleComparePlayback>(movies().original, movies().upscaled, kOffset, options);
        ASSERT_TRUE(pumpUntil([&] { return playback->duration() > 0; })) << "the upscaled file never opened";
    }

    // Waits until each side shows the frame of its time.
    bool showsFrames(double upscaledTime) {
        return pumpUntil([&] {
            return std::abs(playback->upscaledFrame().time - upscaledTime) < 0.002 &&
                   std::abs(playback->originalFrame().time - (upscaledTime + kOffset)) < 0.002;
        });
    }

    std::unique_ptr<UpscaleComparePlayback> playback;
};

}  // namespace

TEST_F(ComparePlayback, OpensPausedAtTheStartWithTheUpscaledFilesLength) {
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_TRUE(playback->loops());
    EXPECT_EQ(playback->time(), 0);
    EXPECT_NEAR(playback->duration(), 4, kFrame);
    EXPECT_TRUE(showsFrames(0)) << "the original stands at the offset";
    EXPECT_EQ(imageMD5(playback->originalFrame().image), ffmpegFrameMD5(movies().original, kOffset));
}

TEST_F(ComparePlayback, ASeekShowsTheFramesFFmpegDecodesAtBothTimes) {
    playback->seek(2);
    EXPECT_EQ(playback->time(), 2);
    EXPECT_FALSE(playback->isPlaying()) << "a seek while paused stays paused";
    ASSERT_TRUE(showsFrames(2));
    EXPECT_EQ(imageMD5(playback->originalFrame().image), ffmpegFrameMD5(movies().original, 14.5));
    EXPECT_EQ(imageMD5(playback->upscaledFrame().image), ffmpegFrameMD5(movies().upscaled, 2));
    // The upscaled file is its stretch of the original at twice the size.
    EXPECT_EQ(playback->upscaledFrame().image.size(), QSize(192, 108));
    EXPECT_EQ(playback->upscaledFrame().image.scaled(96, 54, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .convertToFormat(QImage::Format_ARGB32),
              playback->originalFrame().image.convertToFormat(QImage::Format_ARGB32));

    // Before the start: both at their beginning.
    playback->seek(-3);
    EXPECT_EQ(playback->time(), 0);
    ASSERT_TRUE(showsFrames(0));
    EXPECT_EQ(imageMD5(playback->upscaledFrame().image), ffmpegFrameMD5(movies().upscaled, 0));
}

TEST_F(ComparePlayback, BothSidesAndTheSoundStartTogetherAndStayInStep) {
    playback->seek(2);
    ASSERT_TRUE(showsFrames(2));
    // When each side first shows a frame after the start, on the host clock.
    std::uint64_t upscaledMoved = 0, originalMoved = 0;
    double worstApart = 0;
    int frames = 0;
    QObject::connect(playback.get(), &UpscaleComparePlayback::framesChanged, [&] {
        const std::uint64_t now = platform::audio::hostClockNanos();
        const double u = playback->upscaledFrame().time;
        const double o = playback->originalFrame().time - kOffset;
        if (!upscaledMoved && u > 2.05) upscaledMoved = now;
        if (!originalMoved && o > 2.05) originalMoved = now;
        worstApart = std::max(worstApart, std::abs(u - o));
        ++frames;
    });
    playback->play(2);
    EXPECT_TRUE(playback->isPlaying());
    pumpFor(1.0);
    ASSERT_GT(upscaledMoved, 0u);
    ASSERT_GT(originalMoved, 0u);
    const double apart = std::abs(static_cast<double>(upscaledMoved) - static_cast<double>(originalMoved)) / 1e9;
    EXPECT_LE(apart, kFrame) << "the sides moved on " << apart << " s apart";
    EXPECT_LE(worstApart, kFrame + 0.002) << "the sides drifted apart";
    EXPECT_GE(frames, 5);
    // The sound's first block came within a frame of the start instant.
    const std::uint64_t sound = playback->sound().firstSoundHostNanos();
    ASSERT_GT(sound, 0u) << "the original's sound never played";
    const double soundLate = (static_cast<double>(sound) - static_cast<double>(playback->startedAtHostNanos())) / 1e9;
    EXPECT_LE(std::abs(soundLate), kFrame);
    // The time follows the clock.
    EXPECT_GT(playback->time(), 2.5);
    EXPECT_LT(playback->time(), 3.6);
}

TEST_F(ComparePlayback, ASeekWhilePlayingPlaysOnFromTheNewPlaceAndTogglePauses) {
    playback->play(0);
    pumpFor(0.2);
    playback->seek(1);
    EXPECT_TRUE(playback->isPlaying());
    EXPECT_TRUE(pumpUntil([&] { return playback->upscaledFrame().time >= 1.2; }));
    playback->togglePlay();
    EXPECT_FALSE(playback->isPlaying());
    const double stopped = playback->time();
    EXPECT_GE(stopped, 1.2);
    pumpFor(0.3);
    EXPECT_EQ(playback->time(), stopped) << "paused, the time stands";
    playback->togglePlay();
    EXPECT_TRUE(playback->isPlaying());
    EXPECT_TRUE(pumpUntil([&] { return playback->time() > stopped + 0.2; }));
}

TEST_F(ComparePlayback, MovingFramesComeAtTheDrawnSizeAndAStandingOneAtFullSize) {
    // Drawn at 97 × 55 device pixels: smaller than the upscaled file (192 × 108) but larger
    // than the original (96 × 54), which keeps its own size.
    playback->setPictureSize(QSize(97, 55));
    playback->play(1);
    // Each side decodes on its own: the original's first frame of the play may come later.
    ASSERT_TRUE(pumpUntil([&] {
        return playback->upscaledFrame().image.size() == QSize(96, 54) &&
               playback->originalFrame().time >= 1 + kOffset - 0.002;
    })) << "playing, the upscaled frames come at the drawn size (even sides)";
    EXPECT_EQ(playback->originalFrame().image.size(), QSize(96, 54));
    playback->togglePlay();
    ASSERT_FALSE(playback->isPlaying());
    // Paused, the frame that stands is made again at full size: the one ffmpeg decodes there,
    // with the original at the same time.
    ASSERT_TRUE(pumpUntil([&] { return playback->upscaledFrame().image.size() == QSize(192, 108); }));
    const double at = playback->upscaledFrame().time;
    EXPECT_EQ(playback->time(), at) << "the time is the standing frame's";
    ASSERT_TRUE(showsFrames(at)) << "the sides stand on different frames";
    EXPECT_EQ(imageMD5(playback->upscaledFrame().image), ffmpegFrameMD5(movies().upscaled, at));
    EXPECT_EQ(imageMD5(playback->originalFrame().image), ffmpegFrameMD5(movies().original, at + kOffset));
    pumpFor(0.2);
    EXPECT_EQ(playback->upscaledFrame().time, at) << "the refresh keeps the frame that stands";
    EXPECT_NEAR(playback->originalFrame().time, at + kOffset, 0.002);
    EXPECT_FALSE(playback->isPlaying());

    // A size as large as the file's own in either direction draws its own pixels.
    playback->setPictureSize(QSize(192, 60));
    playback->play(2);
    ASSERT_TRUE(pumpUntil([&] { return playback->upscaledFrame().time >= 2.3; }));
    EXPECT_EQ(playback->upscaledFrame().image.size(), QSize(192, 108));
}

TEST_F(ComparePlayback, AStopStandsOnThePictureShownWhenTheDecodersLagBehindTheClock) {
    // The clock is driven here: it leaps ahead of the frames on screen, as when a busy machine
    // keeps the display step from running, while the decoders hold the frames up to the leap.
    struct Case {
        const char* name;
        bool atTheEnd;
    };
    for (const Case& c : {Case{"paused", false}, Case{"reaching the end, not looping", true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<std::uint64_t> now{platform::audio::hostClockNanos()};
        open([&] { return now.load(); });
        playback->setLoops(!c.atTheEnd);
        playback->play(1);
        ASSERT_TRUE(showsFrames(1));
        pumpFor(0.2);
        now += c.atTheEnd ? 5'000'000'000ull : 1'500'000'000ull;
        if (c.atTheEnd) {
            ASSERT_TRUE(pumpUntil([&] { return !playback->isPlaying(); }));
        } else {
            playback->togglePlay();
            EXPECT_EQ(playback->time(), 1) << "the time is the standing frame's";
        }
        // The frames decoded for the clock's run never replace the standing pair.
        pumpFor(0.3);
        EXPECT_FALSE(playback->isPlaying());
        EXPECT_NEAR(playback->upscaledFrame().time, 1, 0.002);
        EXPECT_NEAR(playback->originalFrame().time, 1 + kOffset, 0.002);
        EXPECT_EQ(playback->upscaledFrame().image.size(), QSize(192, 108));
        EXPECT_EQ(imageMD5(playback->upscaledFrame().image), ffmpegFrameMD5(movies().upscaled, 1));
        EXPECT_EQ(imageMD5(playback->originalFrame().image), ffmpegFrameMD5(movies().original, 1 + kOffset));
    }
}

TEST_F(ComparePlayback, AtTheEndALoopingPairStartsAgainAndOtherwiseStops) {
    playback->seek(3.6);
    playback->play(3.6);
    // Looping: back at the start and still playing.
    EXPECT_TRUE(pumpUntil([&] { return playback->time() < 0.5 && playback->upscaledFrame().time < 0.5; }, 5));
    EXPECT_TRUE(playback->isPlaying());

    playback->setLoops(false);
    playback->seek(3.6);
    playback->play(3.6);
    EXPECT_TRUE(pumpUntil([&] { return !playback->isPlaying(); }, 5));
    EXPECT_GE(playback->time(), 3.6) << "the time keeps its last value";
}

TEST(ComparePlaybackWithoutFiles, FilesThatCannotBeReadShowNothingAndHaveNoLength) {
    mediatest::app();
    UpscaleComparePlayback::Options options;
    options.makeOutput = silentOutput;
    UpscaleComparePlayback playback("/", "/no/such/file.mp4", 3, options);
    pumpFor(0.2);
    EXPECT_EQ(playback.duration(), 0);
    EXPECT_TRUE(playback.upscaledFrame().image.isNull());
    EXPECT_TRUE(playback.originalFrame().image.isNull());
    playback.togglePlay();
    pumpFor(0.1);
    EXPECT_TRUE(playback.isPlaying()) << "nothing to end it: the pair runs on a clock of its own";
}
