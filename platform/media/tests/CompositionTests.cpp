#include "platform/media/Composition.h"
#include "platform/media/CoverFilters.h"
#include "platform/media/FrameRenderer.h"

#include "Tavlen/tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>

using namespace platform::media;

namespace {

std::shared_ptr<const SourceTrack> source(const char* name, double duration, double w = 64, double h = 36) {
    auto t = std::make_shared<SourceTrack>();
    t->path = name;
    t->duration = duration;
    t->naturalWidth = w;
    t->naturalHeight = h;
    t->minFrameDuration = 1.0 / 30;
    return t;
}

MediaTime ticks(std::int64_t v) { return {v}; }

}  // namespace

TEST(CompositionTrack, EditsKeepSegmentsContiguousOnTheTickGrid) {
    CompositionTrack track(1, true);
    auto a = source("a", 10);
    // Past the end: the gap is filled first.
    track.insertEmptyTimeRange({ticks(600), ticks(600)});
    ASSERT_EQ(track.segments().size(), 2u);
    EXPECT_EQ(track.end(), ticks(1200));
    ASSERT_TRUE(track.insertTimeRange(2.0, 4.0, a, track.end()));
    EXPECT_EQ(track.end(), ticks(1200 + 2400));
    // Half speed: the 4 s of source now last 8 s, and the mapping follows.
    track.scaleTimeRange({ticks(1200), ticks(2400)}, ticks(4800));
    EXPECT_EQ(track.end(), ticks(1200 + 4800));
    const CompositionSegment* s = track.segment(MediaTime::fromSeconds(4.0));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isEmpty());
    EXPECT_NEAR(s->sourceTime(4.0), 3.0, 1e-9);
    // Inserting in the middle splits and moves what follows.
    ASSERT_TRUE(track.insertTimeRange(0, 1.0, a, MediaTime::fromSeconds(4.0)));
    EXPECT_EQ(track.end(), ticks(1200 + 4800 + 600));
    EXPECT_NEAR(track.segment(MediaTime::fromSeconds(4.5))->sourceTime(4.5), 0.5, 1e-9);
    EXPECT_NEAR(track.segment(MediaTime::fromSeconds(5.5))->sourceTime(5.5), 3.25, 1e-9);
    // Removing cuts and pulls later media back.
    track.removeTimeRange({MediaTime::fromSeconds(4.0), ticks(600)});
    EXPECT_EQ(track.end(), ticks(1200 + 4800));
    EXPECT_NEAR(track.segment(MediaTime::fromSeconds(5.0))->sourceTime(5.0), 3.5, 1e-9);
    for (std::size_t i = 1; i < track.segments().size(); ++i)
        EXPECT_EQ(track.segments()[i].target.start, track.segments()[i - 1].target.end());
}

TEST(CompositionTrack, RefusesRangesOutsideTheSource) {
    CompositionTrack track(1, true);
    auto a = source("a", 2);
    EXPECT_FALSE(track.insertTimeRange(1.5, 1.0, a, ticks(0)));
    EXPECT_FALSE(track.insertTimeRange(0, 1.0, a, ticks(60)));  // after the track's end
    EXPECT_FALSE(track.insertTimeRange(0, 1.0, nullptr, ticks(0)));
    EXPECT_TRUE(track.segments().empty());
}

namespace {

// Frames of one solid colour, of the track's natural size.
class SolidSource final : public FrameSource {
public:
    SolidSource(QSize size, QRgb colour) : image_(size, QImage::Format_ARGB32_Premultiplied) { image_.fill(colour); }
    QImage frameAt(double) override { return image_; }

private:
    QImage image_;
};

FrameSourceOpener solidOpener(std::map<std::string, QRgb> colours, int* opened = nullptr) {
    return [colours, opened](const SourceTrack& t, QSize) -> std::unique_ptr<FrameSource> {
        if (opened) ++*opened;
        auto it = colours.find(t.path.string());
        if (it == colours.end()) return nullptr;
        return std::make_unique<SolidSource>(QSize(static_cast<int>(t.naturalWidth), static_cast<int>(t.naturalHeight)), it->second);
    };
}

}  // namespace

TEST(FrameRenderer, ComposesLayersBottomToTopWithOpacityRampsAndCrops) {
    auto composition = std::make_shared<Composition>();
    auto red = source("red", 10, 100, 50), blue = source("blue", 10, 100, 50);
    CompositionTrack& bottom = composition->addTrack(true);
    ASSERT_TRUE(bottom.insertTimeRange(0, 2, red, ticks(0)));
    CompositionTrack& top = composition->addTrack(true);
    ASSERT_TRUE(top.insertTimeRange(0, 2, blue, ticks(0)));

    auto video = std::make_shared<VideoComposition>();
    video->renderWidth = 100;
    video->renderHeight = 50;
    VideoCompositionInstruction in;
    in.range = {ticks(0), ticks(1200)};
    LayerInstruction upper;
    upper.trackID = top.trackID();
    upper.opacity = Ramp<double>::between(0, 1, {ticks(0), ticks(1200)});
    upper.crop = Ramp<MediaRect>::value({0, 0, 50, 50});  // the left half only
    LayerInstruction lower;
    lower.trackID = bottom.trackID();
    in.layers = {upper, lower};
    video->instructions = {in};

    int opened = 0;
    FrameRenderer renderer(composition, video, {QSize(100, 50), solidOpener({{"red", 0xFFFF0000}, {"blue", 0xFF0000FF}}, &opened)});
    const QImage half = renderer.render(1.0);
    ASSERT_EQ(half.size(), QSize(100, 50));
    const QColor left = half.pixelColor(10, 25), right = half.pixelColor(90, 25);
    EXPECT_NEAR(left.red(), 128, 3);
    EXPECT_NEAR(left.blue(), 127, 3);
    EXPECT_EQ(right, QColor(255, 0, 0));
    renderer.render(1.5);
    EXPECT_EQ(opened, 2);  // one source per track, kept open
    // Past every segment the background shows.
    EXPECT_EQ(renderer.render(5.0).pixelColor(50, 25), QColor(0, 0, 0));
}

TEST(FrameRenderer, PlacesLayersByTheirTransformAtTheOutputScale) {
    auto composition = std::make_shared<Composition>();
    CompositionTrack& t = composition->addTrack(true);
    ASSERT_TRUE(t.insertTimeRange(0, 1, source("white", 1, 20, 20), ticks(0)));
    auto video = std::make_shared<VideoComposition>();
    video->renderWidth = 200;
    video->renderHeight = 100;
    VideoCompositionInstruction in;
    in.range = {ticks(0), ticks(600)};
    LayerInstruction l;
    l.trackID = t.trackID();
    l.transform = Ramp<AffineTransform>::value(AffineTransform::translation(100, 40));
    in.layers = {l};
    video->instructions = {in};
    // Half the render size: the 20-pixel square lands at (50, 20), 10 pixels wide.
    FrameRenderer renderer(composition, video, {QSize(100, 50), solidOpener({{"white", 0xFFFFFFFF}})});
    const QImage img = renderer.render(0.5);
    EXPECT_EQ(img.pixelColor(55, 25), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(45, 25), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(55, 35), QColor(0, 0, 0));
}

TEST(CoverFilters, BlurKeepsFlatAreasAndSoftensEdgesMosaicAveragesBlocks) {
    QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFF000000);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) img.setPixel(x, y, 0xFFFFFFFF);
    QImage blurred = img;
    gaussianBlur(blurred, 3, 2);
    EXPECT_EQ(qRed(blurred.pixel(1, 10)), 0);    // edges repeat: no darkening or lightening
    EXPECT_EQ(qRed(blurred.pixel(38, 10)), 255);
    EXPECT_NEAR(qRed(blurred.pixel(19, 10)), 110, 25);
    EXPECT_NEAR(qRed(blurred.pixel(20, 10)), 145, 25);
    QImage blocks = img;
    pixellate(blocks, 8, 2);
    // The block from x 16 to 24 holds 4 black and 4 white columns.
    EXPECT_NEAR(qRed(blocks.pixel(17, 3)), 128, 1);
    EXPECT_EQ(blocks.pixel(17, 3), blocks.pixel(23, 7));
    EXPECT_EQ(qRed(blocks.pixel(30, 3)), 255);
}

namespace {

// A second of the test movie drawn at half size, 40 and 30 in, on a 320 × 240 canvas.
struct HalfSizeMovie {
    std::shared_ptr<Composition> composition = std::make_shared<Composition>();
    std::shared_ptr<VideoComposition> video = std::make_shared<VideoComposition>();
    bool inserted = false;
    HalfSizeMovie() {
        auto movie = std::make_shared<SourceTrack>();
        movie->path = mediatest::fixtures().h264Audio;
        movie->duration = 1;
        movie->naturalWidth = 320;
        movie->naturalHeight = 240;
        movie->minFrameDuration = 1.0 / 24;
        CompositionTrack& t = composition->addTrack(true);
        inserted = t.insertTimeRange(0, 1, movie, ticks(0));
        video->renderWidth = 320;
        video->renderHeight = 240;
        VideoCompositionInstruction in;
        in.range = {ticks(0), ticks(600)};
        LayerInstruction l;
        l.trackID = t.trackID();
        l.transform =
            Ramp<AffineTransform>::value(AffineTransform::scale(0.5, 0.5).then(AffineTransform::translation(40, 30)));
        in.layers = {l};
        video->instructions = {in};
    }
};

}  // namespace

TEST(FrameRenderer, DecodingAheadShowsTheSameFramesAsDecodingOnDemand) {
    // A real movie at half size on a canvas, played at a steady step, then jumped about.
    const HalfSizeMovie half;
    ASSERT_TRUE(half.inserted);
    const auto& composition = half.composition;
    const auto& video = half.video;
    FrameRendererOptions ahead, onDemand;
    onDemand.decodeAhead = false;
    FrameRenderer a(composition, video, ahead), b(composition, video, onDemand);
    std::vector<double> times;
    for (int k = 0; k < 20; ++k) times.push_back(k / 30.0);
    for (double jump : {0.9, 0.1, 0.5, 0.5 + 1 / 30.0, 0.2}) times.push_back(jump);
    for (double time : times) {
        const QImage x = a.render(time).copy(), y = b.render(time).copy();
        EXPECT_EQ(x, y) << time;
        // Drawn where it belongs: black around the half-size picture.
        EXPECT_EQ(x.pixelColor(20, 20), QColor(0, 0, 0)) << time;
        EXPECT_NE(x.pixelColor(120, 90), QColor(0, 0, 0)) << time;
    }
}

TEST(FrameRenderer, RecycledPicturesAreDrawnIntoOnlyOnceNobodyHoldsThem) {
    // The same movie through two renderers: one given back the pictures it made, one not.
    const HalfSizeMovie half;
    ASSERT_TRUE(half.inserted);
    const auto& composition = half.composition;
    const auto& video = half.video;
    FrameRenderer recycling(composition, video), fresh(composition, video);

    // A picture still on screen is given back too early: it must stay as it was.
    QImage onScreen = recycling.render(0);
    const QImage onScreenThen = onScreen.copy();
    recycling.recycle(onScreen);

    std::deque<QImage> held;  // the frames a queue keeps ahead, handed back as they go
    std::set<const uchar*> given;
    bool reused = false;
    for (int k = 1; k < 20; ++k) {
        const double time = k / 24.0;
        QImage made = recycling.render(time);
        reused = reused || given.count(made.constBits()) > 0;
        EXPECT_EQ(made, fresh.render(time).copy()) << time;
        held.push_back(std::move(made));
        if (held.size() > 3) {
            given.insert(held.front().constBits());
            recycling.recycle(std::move(held.front()));
            held.pop_front();
        }
    }
    EXPECT_TRUE(reused) << "a picture let go of takes a later frame";
    EXPECT_EQ(onScreen, onScreenThen) << "a held picture is never drawn into";
    // Pictures of another size are not taken.
    recycling.recycle(QImage(10, 10, QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(recycling.render(0.5).size(), QSize(320, 240));
}

namespace {
// The times a renderer asked of its real decoder-backed sources, in order.
struct AskedTimes {
    std::mutex lock;
    std::vector<double> times;
};
class RecordingSource final : public FrameSource {
public:
    RecordingSource(std::unique_ptr<FrameSource> real, std::shared_ptr<AskedTimes> asked)
        : real_(std::move(real)), asked_(std::move(asked)) {}
    QImage frameAt(double seconds) override {
        {
            std::lock_guard guard(asked_->lock);
            asked_->times.push_back(seconds);
        }
        return real_->frameAt(seconds);
    }
    bool isOpaque() const override { return real_->isOpaque(); }

private:
    std::unique_ptr<FrameSource> real_;
    std::shared_ptr<AskedTimes> asked_;
};
}  // namespace

TEST(FrameRenderer, CatchingUpWithThePlayheadNeverSendsTheDecoderBack) {
    // A preview worker that fell behind skips to the playhead and goes on frame by frame: the
    // decoder must only ever be asked forward, since a time behind the frame it is on costs a
    // seek to the key frame and the decoding of everything from there.
    auto movie = std::make_shared<SourceTrack>();
    movie->path = mediatest::fixtures().gop;
    movie->duration = 12;
    movie->naturalWidth = 64;
    movie->naturalHeight = 48;
    movie->minFrameDuration = 1.0 / 10;
    auto composition = std::make_shared<Composition>();
    CompositionTrack& t = composition->addTrack(true);
    ASSERT_TRUE(t.insertTimeRange(0, 12, movie, ticks(0)));
    auto video = std::make_shared<VideoComposition>();
    video->renderWidth = 64;
    video->renderHeight = 48;
    VideoCompositionInstruction in;
    in.range = {ticks(0), ticks(12 * 600)};
    LayerInstruction l;
    l.trackID = t.trackID();
    in.layers = {l};
    video->instructions = {in};
    auto asked = std::make_shared<AskedTimes>();
    FrameRendererOptions options;
    options.outputSize = QSize(1280, 960);  // drawing takes a while, as a preview's does
    const FrameSourceOpener real = videoFrameSourceOpener();
    options.opener = [real, asked](const SourceTrack& track, QSize max) -> std::unique_ptr<FrameSource> {
        std::unique_ptr<FrameSource> opened = real(track, max);
        if (!opened) return nullptr;
        return std::make_unique<RecordingSource>(std::move(opened), asked);
    };
    FrameRenderer renderer(composition, video, options);
    // Frame by frame, then a skip of seven frames and frame by frame again; twice.
    std::vector<int> frames;
    for (int i = 60; i < 66; ++i) frames.push_back(i);
    for (int i = 72; i < 78; ++i) frames.push_back(i);
    for (int i = 85; i < 90; ++i) frames.push_back(i);
    for (int f : frames) ASSERT_FALSE(renderer.render(f / 30.0 + 1e-4).isNull()) << f;
    std::lock_guard guard(asked->lock);
    ASSERT_FALSE(asked->times.empty());
    // (A step ahead may land a hair from the same frame's own time: that is the same frame.)
    for (std::size_t i = 1; i < asked->times.size(); ++i)
        EXPECT_GE(asked->times[i], asked->times[i - 1] - 1e-3) << "request " << i << " went back";
}

namespace {

// An opaque picture that is never of one colour (a colour with a dark stripe), null from
// `failsFrom` on, counting the frames asked of it.
class CountingSource final : public FrameSource {
public:
    CountingSource(QSize size, QRgb colour, double failsFrom, std::shared_ptr<std::atomic<int>> asked)
        : image_(size, QImage::Format_ARGB32_Premultiplied), failsFrom_(failsFrom), asked_(std::move(asked)) {
        image_.fill(colour);
        for (int y = 0; y < size.height(); ++y) image_.setPixel(0, y, 0xFF000000);
    }
    QImage frameAt(double t) override {
        ++*asked_;
        return t >= failsFrom_ ? QImage() : image_;
    }
    bool isOpaque() const override { return true; }

private:
    QImage image_;
    double failsFrom_;
    std::shared_ptr<std::atomic<int>> asked_;
};

// A blue top layer over a red base, both 64×36, and a renderer of them whose top layer's frames
// are null from `topFailsFrom` on; each counts the frames asked of it.
struct TwoLayers {
    std::shared_ptr<std::atomic<int>> baseAsked = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> mainAsked = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<FrameRenderer> renderer;

    TwoLayers(double topOpacity, double topFailsFrom) {
        auto composition = std::make_shared<Composition>();
        CompositionTrack& bottom = composition->addTrack(true);
        EXPECT_TRUE(bottom.insertTimeRange(0, 2, source("base", 2, 64, 36), ticks(0)));
        CompositionTrack& top = composition->addTrack(true);
        EXPECT_TRUE(top.insertTimeRange(0, 2, source("main", 2, 64, 36), ticks(0)));
        auto video = std::make_shared<VideoComposition>();
        video->renderWidth = 64;
        video->renderHeight = 36;
        VideoCompositionInstruction in;
        in.range = {ticks(0), ticks(1200)};
        LayerInstruction upper, lower;
        upper.trackID = top.trackID();
        upper.opacity = Ramp<double>::value(topOpacity);
        lower.trackID = bottom.trackID();
        in.layers = {upper, lower};
        video->instructions = {in};
        FrameRendererOptions options;
        options.outputSize = QSize(64, 36);
        options.opener = [base = baseAsked, main = mainAsked, topFailsFrom](const SourceTrack& t,
                                                                            QSize) -> std::unique_ptr<FrameSource> {
            const bool isBase = t.path == "base";
            return std::make_unique<CountingSource>(QSize(64, 36), isBase ? 0xFFFF0000 : 0xFF0000FF,
                                                    isBase ? 100 : topFailsFrom, isBase ? base : main);
        };
        renderer = std::make_unique<FrameRenderer>(composition, video, options);
    }
};

}  // namespace

TEST(FrameRenderer, LayersBeneathOneThatCoversTheCanvasAreDecodedOnlyWhenItStopsCovering) {
    struct Case {
        const char* what;
        double failsFrom;       // the top layer's frames are null from here on
        double topOpacity;      // below 1 the top layer never covers
        int fewest, most;       // frames asked of the base in ten steady frames
    };
    const Case cases[] = {
        {"covering", 100, 1.0, 1, 1},         // only the first, before the top frame was seen
        {"translucent", 100, 0.5, 10, 1000},  // seen through: every frame, and some ahead
    };
    for (const Case& c : cases) {
        TwoLayers layers(c.topOpacity, c.failsFrom);
        FrameRenderer& renderer = *layers.renderer;
        const auto& baseAsked = layers.baseAsked;
        const QColor expected = c.topOpacity < 1 ? QColor(128, 0, 127) : QColor(0, 0, 255);
        for (int k = 0; k < 10; ++k) {
            const QColor got = renderer.render(k / 30.0 + 1e-4).pixelColor(30, 10);
            EXPECT_NEAR(got.red(), expected.red(), 2) << c.what << " frame " << k;
            EXPECT_NEAR(got.blue(), expected.blue(), 2) << c.what << " frame " << k;
        }
        EXPECT_GE(baseAsked->load(), c.fewest) << c.what;
        EXPECT_LE(baseAsked->load(), c.most) << c.what;
    }
}

TEST(FrameRenderer, ALayerExpectedToCoverTheCanvasButMissingShowsTheOnesBeneath) {
    // The top layer's frames fail from half a second on (a damaged stretch of its file).
    TwoLayers layers(1.0, 0.5);
    FrameRenderer& renderer = *layers.renderer;
    for (int k = 0; k < 14; ++k) {
        const double t = k / 30.0 + 1e-4;
        const QColor want = t >= 0.5 ? QColor(255, 0, 0) : QColor(0, 0, 255);
        EXPECT_EQ(renderer.render(t).pixelColor(30, 10), want) << "frame " << k;
    }
    EXPECT_EQ(renderer.render(1.2).pixelColor(30, 10), QColor(255, 0, 0));
    EXPECT_EQ(renderer.render(0.2).pixelColor(30, 10), QColor(0, 0, 255));
}
