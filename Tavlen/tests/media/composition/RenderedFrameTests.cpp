// Frames of small timelines rendered by our composition, compared with the frames of an
// equivalent ffmpeg filter graph. Both are saved as PNGs under /tmp/orvik-composition-frames.
#include "Tavlen/tests/media/MediaFixtures.h"

#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/composition/CoverStack.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "core/media/FileURL.h"
#include "platform/media/FrameRenderer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

using namespace tavlen;
namespace fs = std::filesystem;
using mediatest::runTool;

namespace {

constexpr int W = 320, H = 180;

class RenderedFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/orvik-frames-XXXXXX";
        folder_ = ::mkdtemp(tmpl);
        auto make = [](const std::string& name, const std::string& source) {
            const fs::path out = folder_ / name;
            EXPECT_EQ(runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
                               "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv444p", out.string()})
                          .exitCode,
                      0);
            return out;
        };
        a_ = make("a.mp4", "testsrc2=size=320x180:rate=30:duration=2");
        b_ = make("b.mp4", "smptehdbars=size=320x180:rate=30:duration=2,drawgrid=w=40:h=30:t=2:c=white");
        bases_ = new BlackBaseVideoFactory(folder_ / "TavlenPreview");
        fs::create_directories("/tmp/orvik-composition-frames");
    }
    static void TearDownTestSuite() {
        delete bases_;
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    static EditClip clip(const fs::path& file, double start, double length) {
        EditClip c;
        c.sourceURL = FileURL::fromPath(file);
        c.sourceDuration = length;
        c.timelineStart = start;
        c.info = MediaInfo{};
        c.info.edit().duration = 2;
        c.info.edit().displaySize = {W, H};
        return c;
    }

    // Renders `state` at the given frames and compares each with the same frame of the graph
    // (inputs a and b); returns the largest mean difference per channel.
    double compare(const TimelineState& state, const std::string& graph, const std::vector<int>& frames,
                   const std::string& name) {
        VideoEditCompositionBuilder::Options options;
        options.baseVideos = bases_;
        auto built = VideoEditCompositionBuilder::build(state, RenderSize{W, H}, {}, options);
        EXPECT_TRUE(built && built->videoComposition);
        if (!built || !built->videoComposition) return 1e9;
        platform::media::FrameRenderer renderer(built->composition, built->videoComposition);
        const int last = *std::max_element(frames.begin(), frames.end());
        const auto run = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", a_.string(), "-i", b_.string(),
                                  "-filter_complex", graph + ",format=rgb24", "-frames:v", std::to_string(last + 1),
                                  "-f", "rawvideo", "-"});
        EXPECT_EQ(run.exitCode, 0);
        double worst = 0;
        for (int k : frames) {
            const std::size_t at = static_cast<std::size_t>(k) * W * H * 3;
            if (run.out.size() < at + W * H * 3) {
                ADD_FAILURE() << name << ": ffmpeg gave no frame " << k;
                return 1e9;
            }
            const QImage ref(reinterpret_cast<const uchar*>(run.out.data() + at), W, H, W * 3, QImage::Format_RGB888);
            const QImage ours = renderer.render(k / 30.0).convertToFormat(QImage::Format_RGB888);
            ours.save(QString::fromStdString("/tmp/orvik-composition-frames/" + name + "-" + std::to_string(k) + "-ours.png"));
            ref.save(QString::fromStdString("/tmp/orvik-composition-frames/" + name + "-" + std::to_string(k) + "-ffmpeg.png"));
            double sum = 0;
            for (int y = 0; y < H; ++y) {
                const uchar* p = ours.constScanLine(y);
                const uchar* q = ref.constScanLine(y);
                for (int x = 0; x < W * 3; ++x) sum += std::abs(int(p[x]) - int(q[x]));
            }
            worst = std::max(worst, sum / (W * H * 3));
        }
        return worst;
    }

    static inline fs::path folder_, a_, b_;
    static inline BlackBaseVideoFactory* bases_ = nullptr;
};

TimelineState seam(const EditClip& a, const EditClip& b) {
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    s.mainClips = SharedList<EditClip>(std::vector<EditClip>{a, b});
    return s;
}

}  // namespace

TEST_F(RenderedFrames, SeamsMatchTheirXfadeTransitions) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case { ClipTransition kind; const char* xfade; std::vector<int> frames; };
    // A slide lands on whole pixels (21⅓ pixels a frame) only every third frame.
    const Case cases[] = {{ClipTransition::crossFade, "fade", {30, 46, 52, 56, 70}},
                          {ClipTransition::pushLeft, "slideleft", {30, 48, 51, 70}},
                          {ClipTransition::wipeLeft, "wipeleft", {30, 46, 52, 56, 70}},
                          {ClipTransition::blackFade, "fadeblack", {30, 46, 52, 56, 70}}};
    for (const Case& c : cases) {
        // Two 2-s clips overlapping by their 0.5-s transition, as the editor packs them.
        EditClip a = clip(a_, 0, 2), b = clip(b_, 1.5, 2);
        a.transitionAfter = c.kind;
        a.transitionDuration = 0.5;
        // xfade blends in RGB like our canvas.
        const std::string graph = std::string("[0]format=gbrp[a];[1]format=gbrp[b];[a][b]xfade=transition=") +
                                  c.xfade + ":duration=0.5:offset=1.5";
        const double diff = compare(seam(a, b), graph, c.frames, c.xfade);
        EXPECT_LT(diff, 3.0) << c.xfade;
    }
}

TEST_F(RenderedFrames, CroppedTurnedOverlayMatchesCropScaleRotateOverlay) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    s.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip(a_, 0, 2)});
    EditClip o = clip(b_, 0, 2);
    o.crop = ClipCrop{0, 0, 0.25, 0.25};
    o.placement = ClipPlacement{0.5, 0.5, 0.25, 0.5};
    o.rotationDegrees = 30;
    EditLane lane;
    lane.clips = SharedList<EditClip>(std::vector<EditClip>{o});
    s.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{lane});
    const std::string graph =
        "[1]crop=160:180:80:0,scale=80:90:flags=bilinear,format=rgba,"
        "rotate=30*PI/180:ow=rotw(30*PI/180):oh=roth(30*PI/180):c=none[o];[0][o]overlay=x=(W-w)/2:y=(H-h)/2";
    // ffmpeg resamples twice (scale, then rotate) and puts the turned box on whole pixels; we
    // resample once at the exact place, so the edges differ by about a pixel.
    EXPECT_LT(compare(s, graph, {0, 15, 40}, "overlay"), 8.0);
}

TEST_F(RenderedFrames, PreviewBuildDrawsAtThePlayersSize) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    TimelineState s;
    s.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip(a_, 0, 2)});
    VideoEditCompositionBuilder::Options options;
    options.baseVideos = bases_;
    auto preview = PreviewComposition::build(s, {}, options);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->renderSize(), (RenderSize{W, H}));  // the canvas follows the probed clip
    auto renderer = preview->makeRenderer(QSize(W / 2, H / 2));
    const QImage small = renderer->render(1.0);
    EXPECT_EQ(small.size(), QSize(W / 2, H / 2));
    small.save("/tmp/orvik-composition-frames/preview-half.png");
    // The same frame at full size, scaled down, is the same picture.
    const QImage full = preview->makeRenderer()->render(1.0).scaled(W / 2, H / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x) sum += std::abs(qGreen(small.pixel(x, y)) - qGreen(full.pixel(x, y)));
    EXPECT_LT(sum / (W * H / 4), 12);
    EXPECT_FALSE(PreviewComposition::build(TimelineState{}, {}, options));

    // Covers over the preview frame: a blur on the left, a mosaic on the right.
    QImage covered = preview->makeRenderer()->render(1.0);
    const QImage plain = covered;
    CoverStack covers;
    covers.entries = {{ShapeKind::blur, {0.05, 0.25, 0.3, 0.5}, 28}, {ShapeKind::mosaic, {0.6, 0.25, 0.3, 0.5}, 60}};
    covers.drawOnto(covered);
    covered.save("/tmp/orvik-composition-frames/preview-covers.png");
    EXPECT_NE(covered.pixel(60, 90), plain.pixel(60, 90));
    EXPECT_EQ(covered.pixel(160, 90), plain.pixel(160, 90));
    EXPECT_EQ(covered.pixel(200, 50), covered.pixel(205, 55));  // one mosaic block
}

TEST_F(RenderedFrames, KeyframedAndPresetOverlaysMoveAndFade) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto white = bases_->baseVideo("white-base-v1.mp4", 0xFFFFFFFF);
    ASSERT_TRUE(white);
    // A white square whose centre is keyed from a quarter to three quarters of the width.
    EditClip moving;
    moving.sourceURL = FileURL::fromPath(*white);
    moving.sourceDuration = 1;
    moving.placement = ClipPlacement{0.25, 0.5, 0.1, 0.1 * 16 / 9};
    ClipAnimation keys;
    keys.centerX = KeyframeTrack({{0, 0.25}, {1, 0.75}});
    moving.animation = keys;
    // A second lane: the same picture rising in with a fade preset of 0.5 s.
    EditClip rising = moving;
    rising.animation.reset();
    rising.placement = ClipPlacement{0.5, 0.25, 0.1, 0.1 * 16 / 9};
    rising.presetAnimation = {ClipPresetKind::fade, ClipPresetKind::none, 0.6};
    rising.videoFadeInDuration = 0.5;
    // A third: rising into place at three quarters of the width.
    EditClip lifted = rising;
    lifted.placement = ClipPlacement{0.75, 0.25, 0.1, 0.1 * 16 / 9};
    lifted.presetAnimation = {ClipPresetKind::rise, ClipPresetKind::none, 1};
    EditLane one, two, three;
    one.clips = SharedList<EditClip>(std::vector<EditClip>{moving});
    two.clips = SharedList<EditClip>(std::vector<EditClip>{rising});
    three.clips = SharedList<EditClip>(std::vector<EditClip>{lifted});
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    s.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{one, two, three});
    VideoEditCompositionBuilder::Options options;
    options.baseVideos = bases_;
    auto built = VideoEditCompositionBuilder::build(s, RenderSize{W, H}, {}, options);
    ASSERT_TRUE(built && built->videoComposition);
    platform::media::FrameRenderer renderer(built->composition, built->videoComposition);
    // The centre of the bright pixels of the lower half, and the brightness of the upper square.
    std::vector<double> liftedY;
    auto look = [&](double t, double& centre, int& upper) {
        const QImage img = renderer.render(t);
        double ys = 0, yn = 0;
        for (int y = 0; y < 70; ++y)  // above the keyed square's row
            for (int x = W * 3 / 4 - 10; x < W * 3 / 4 + 10; ++x)
                if (qRed(img.pixel(x, y)) > 0) ys += y, yn += 1;
        liftedY.push_back(yn > 0 ? ys / yn : -1);
        img.save(QString::fromStdString("/tmp/orvik-composition-frames/keys-" + std::to_string(int(t * 10)) + ".png"));
        double sum = 0, n = 0;
        for (int y = H / 2 - 5; y < H / 2 + 5; ++y)
            for (int x = 0; x < W; ++x)
                if (qRed(img.pixel(x, y)) > 128) sum += x, n += 1;
        centre = n > 0 ? sum / n : -1;
        upper = qRed(img.pixel(W / 2, H / 4));
    };
    double c0, c1, c2;
    int u0, u1, u2;
    look(0.0, c0, u0);
    look(0.25, c1, u1);
    look(0.9, c2, u2);
    EXPECT_NEAR(c0, 0.25 * W, 2);
    EXPECT_NEAR(c1, 0.375 * W, 2);
    EXPECT_NEAR(c2, 0.70 * W, 2);
    EXPECT_LT(u0, 10);             // the preset's fade starts from nothing
    EXPECT_NEAR(u1, 128, 30);      // half way through its 0.5-s fade
    EXPECT_GT(u2, 245);
    // Early in its entrance the rising square is still a few pixels below its place.
    look(0.05, c0, u0);
    ASSERT_EQ(liftedY.size(), 4u);
    EXPECT_GT(liftedY[3], liftedY[2] + 2);
    EXPECT_NEAR(liftedY[2], 0.25 * H, 2);
}

// A clip whose picture (1 s of red) is shorter than its sound (2 s) keeps its length on the
// timeline: black where the picture has run out, and the next clip's picture from its start
// at 2 s, as the export draws them.
TEST_F(RenderedFrames, APictureShorterThanItsSoundLeavesTheNextClipOnTime) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path shortPicture = folder_ / "short-picture.mp4";
    ASSERT_EQ(runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "color=c=red:s=320x180:r=30:d=1", "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264",
                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", shortPicture.string()})
                  .exitCode,
              0);
    EditClip first = clip(shortPicture, 0, 2);
    first.info.edit().duration = 2;
    const TimelineState state = seam(first, clip(b_, 2, 1));
    VideoEditCompositionBuilder::Options options;
    options.baseVideos = bases_;
    auto built = VideoEditCompositionBuilder::build(state, RenderSize{W, H}, {}, options);
    ASSERT_TRUE(built && built->videoComposition);
    platform::media::FrameRenderer renderer(built->composition, built->videoComposition);
    auto mean = [&](double t) {
        const QImage frame = renderer.render(t).convertToFormat(QImage::Format_RGB888);
        frame.save(QString::fromStdString("/tmp/orvik-composition-frames/short-picture-" + std::to_string(t) + ".png"));
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const QColor c = frame.pixelColor(x, y);
                r += c.red(), g += c.green(), b += c.blue();
            }
        const double n = double(W) * H;
        return std::array<double, 3>{r / n, g / n, b / n};
    };
    const auto red = mean(0.5);
    EXPECT_GT(red[0], 200);
    const auto gone = mean(1.5);
    EXPECT_LT(gone[0] + gone[1] + gone[2], 30) << "nothing drawn where the picture has run out";
    const auto next = mean(2.2);
    EXPECT_GT(next[0] + next[1] + next[2], 150) << "the next clip's bars from 2 s";
}
