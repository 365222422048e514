/*
 * Checks the still pictures rendered for moments of a timeline: the movie picture underneath, the
 * texts above it, and black where there is neither. Counting bright pixels is enough to tell them
 * apart, because the text and the movie are light on a black canvas. The later tests cover
 * composing at a requested size, rounding times down to frame starts, and the check that a video
 * composition's instructions cover its whole length.
 */
#include "Tavlen/media/perception/TimelineFrames.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "core/media/FileURL.h"
#include "platform/media/Composition.h"
#include "platform/media/VideoComposition.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavlen {
namespace {

// The fixed font and large size make the words leave plenty of bright pixels on a 1920x1080
// canvas.
TextOverlay text(const std::string& words, double start, double duration) {
    TextOverlay o;
    o.text = words;
    o.timelineStart = start;
    o.duration = duration;
    o.style.fontName = "DejaVu Sans";
    o.style.fontSize = 120;
    return o;
}

// How many pixels are brighter than grey.
int brightPixels(const QImage& image) {
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The comparison adds 1 or 0; exact mid-grey, 128, does not count as bright.
        for (int x = 0; x < rgb.width(); ++x) n += qGray(row[x]) > 128;
    }
    return n;
}

TEST(TimelineFrames, ATimelineWithoutClipsShowsItsTextsOnBlack) {
    mediatest::app();
    TimelineState state;
    state.textOverlays = {text("Hello", 0, 2)};
    // The times are repeated, unsorted and partly outside the text's span on purpose: one frame
    // comes back for each, in the order asked and with its time unchanged.
    const auto frames = TimelineFrames::render(state, {1, 1, 2, -0.5, 10}, BurnInStyle::defaultStyle());
    ASSERT_EQ(frames.size(), 5u);
    const std::vector<double> times = {1, 1, 2, -0.5, 10};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].time, times[i]);
        EXPECT_EQ(frames[i].image.size(), QSize(1920, 1080));
    }
    EXPECT_GT(brightPixels(frames[0].image), 500);
    EXPECT_EQ(brightPixels(frames[0].image), brightPixels(frames[1].image));
    // The span ends at 2 s: not drawn then; nor before it starts, nor long after.
    EXPECT_EQ(brightPixels(frames[2].image), 0);
    EXPECT_EQ(brightPixels(frames[3].image), 0);
    EXPECT_EQ(brightPixels(frames[4].image), 0);
    // No times give an empty list, even though the timeline has a text.
    EXPECT_TRUE(TimelineFrames::render(state, {}, BurnInStyle::defaultStyle()).empty());
}

TEST(TimelineFrames, TheBaseFrameIsTheCompositionsPicture) {
    mediatest::app();
    const auto movie = mediatest::cachedMedia("timeline-frames-white.mp4",
                                              {"-f", "lavfi", "-i", "color=c=white:size=320x180:rate=30:duration=2",
                                               "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(movie);
    clip.sourceDuration = 2;
    // The duration and display size are filled in by hand, so the clip carries the facts that the
    // timeline needs without a probe of the movie.
    clip.info = MediaInfo{};
    clip.info.edit().duration = 2;
    clip.info.edit().displaySize = {320, 180};
    TimelineState state;
    state.frameRate = ProjectFrameRate::fps30;
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip});
    const auto frames = TimelineFrames::render(state, {0.5, 2.5}, BurnInStyle::defaultStyle());
    ASSERT_EQ(frames.size(), 2u);
    const QSize canvas(state.canvasSize().width, state.canvasSize().height);
    EXPECT_EQ(frames[0].image.size(), canvas);
    // Nine tenths of the canvas must be bright, which leaves room for imprecise edges but not for
    // a missing picture.
    EXPECT_GT(brightPixels(frames[0].image), canvas.width() * canvas.height() * 9 / 10);
    // At or past the end there is no base frame.
    EXPECT_EQ(brightPixels(frames[1].image), 0);
}

TEST(TimelineFrames, ComposingNeedsAPixelAndAnimationsCountFromTheFrameStart) {
    mediatest::app();
    TimelineState state;
    // A side shorter than one pixel gives no picture, whichever side it is. Fractions are cut off,
    // not rounded: 99.7 by 50.2 becomes 99 by 50.
    EXPECT_FALSE(TimelineFrames::compose(std::nullopt, state, 0, BurnInStyle::defaultStyle(), 0.5, 100));
    EXPECT_FALSE(TimelineFrames::compose(std::nullopt, state, 0, BurnInStyle::defaultStyle(), 100, 0.9));
    auto picture = TimelineFrames::compose(std::nullopt, state, 0, BurnInStyle::defaultStyle(), 99.7, 50.2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(99, 50));
    EXPECT_EQ(picture->pixel(10, 10), qRgb(0, 0, 0));

    struct Case {
        double t;
        int fps;
        double expected;
    };
    // The time goes down to the start of its frame: 1.04 * 24 = 24.96 gives frame 24, or 1.0 s,
    // and 1.05 * 24 = 25.2 gives frame 25. Rounding is towards minus infinity, so -0.01 at 30 fps
    // lands on -1/30 and not on 0.
    for (const Case& c : {Case{1.0, 24, 1.0}, Case{1.04, 24, 1.0}, Case{1.05, 24, 25.0 / 24}, Case{-0.01, 30, -1.0 / 30},
                          Case{0.999, 60, 59.0 / 60}})
        EXPECT_DOUBLE_EQ(TimelineFrames::animationTime(c.t, c.fps), c.expected) << c.t << " at " << c.fps;
}

TEST(TimelineFrames, TheValidityCheckWantsGaplessInstructionsOverVideoTracks) {
    using namespace platform::media;
    Composition composition;
    CompositionTrack& video = composition.addTrack(true);
    CompositionTrack& audio = composition.addTrack(false);
    auto source = std::make_shared<SourceTrack>();
    source->duration = 10;
    // The video track is 2 s long, which is 1200 in the MediaTime units used below, at 600 to the
    // second.
    ASSERT_TRUE(video.insertTimeRange(0, 2, source, MediaTime{0}));
    auto instruction = [](int start, int duration, int track) {
        VideoCompositionInstruction i;
        i.range = {MediaTime{start}, MediaTime{duration}};
        LayerInstruction layer;
        layer.trackID = track;
        i.layers.push_back(layer);
        return i;
    };
    struct Case {
        const char* name;
        std::vector<VideoCompositionInstruction> instructions;
        bool valid;
    };
    // An instruction must begin exactly where the one before ended, the first at 0 and the last
    // ending at 1200. The gap case leaves 500 to 600 uncovered, and the overlap case covers 600 to
    // 700 twice.
    const std::vector<Case> cases = {
        {"one covering instruction", {instruction(0, 1200, video.trackID())}, true},
        {"two meeting instructions", {instruction(0, 600, video.trackID()), instruction(600, 600, video.trackID())}, true},
        {"a gap", {instruction(0, 500, video.trackID()), instruction(600, 600, video.trackID())}, false},
        {"an overlap", {instruction(0, 700, video.trackID()), instruction(600, 600, video.trackID())}, false},
        {"short of the end", {instruction(0, 1000, video.trackID())}, false},
        {"not from zero", {instruction(1, 1199, video.trackID())}, false},
        {"an audio track as a layer", {instruction(0, 1200, audio.trackID())}, false},
        {"an unknown track", {instruction(0, 1200, 99)}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        VideoComposition v;
        v.instructions = c.instructions;
        EXPECT_EQ(TimelineFrames::isValid(composition, v), c.valid) << c.name;
    }
    // Only this phrase is checked, so the rest of the message may change freely.
    EXPECT_NE(TimelineFrames::invalidCompositionMessage().find("preview composition is invalid"), std::string::npos);
}

}  // namespace
}  // namespace tavlen
