// The composition's outputs judged by ffmpeg and ffprobe: the colour-fade curves against
// xfade, cover statements in a real filter graph, base videos, builds over real files and the
// pre-rendered movies.
#include "Tavlen/tests/media/MediaFixtures.h"

#include "Tavlen/media/composition/AnimatedClipPrerenderer.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/composition/CompositionFade.h"
#include "Tavlen/media/composition/CoverStack.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

using namespace tavlen;
namespace fs = std::filesystem;
using mediatest::runTool;

namespace {

class CompositionJudge : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvik-composition-XXXXXX";
        folder_ = ::mkdtemp(tmpl);
        factory_ = std::make_unique<BlackBaseVideoFactory>(folder_ / "TavlenPreview");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // A short testsrc2 movie of that size and length.
    fs::path movie(const std::string& name, int w, int h, double seconds, int fps = 30) {
        const fs::path out = folder_ / name;
        EXPECT_EQ(runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=" +
                               std::to_string(fps) + ":duration=" + std::to_string(seconds),
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", out.string()})
                      .exitCode,
                  0);
        return out;
    }
    std::string probe(const fs::path& file, const std::string& entries) {
        return runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entries, "-of",
                        "default=noprint_wrappers=1", file.string()})
            .out;
    }
    EditClip clipOf(const fs::path& file, double start, double length) {
        EditClip c;
        c.sourceURL = FileURL::fromPath(file);
        c.sourceDuration = length;
        c.timelineStart = start;
        return c;
    }
    VideoEditCompositionBuilder::Options options() {
        VideoEditCompositionBuilder::Options o;
        o.baseVideos = factory_.get();
        return o;
    }

    fs::path folder_;
    std::unique_ptr<BlackBaseVideoFactory> factory_;
};

// The red and green channels of the first pixel of every frame of a 16 × 16 rgb24 stream.
std::vector<std::pair<int, int>> firstPixels(const std::string& raw) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t at = 0; at + 16 * 16 * 3 <= raw.size(); at += 16 * 16 * 3)
        out.emplace_back(static_cast<unsigned char>(raw[at]), static_cast<unsigned char>(raw[at + 1]));
    return out;
}

}  // namespace

TEST_F(CompositionJudge, ColourFadeCurvesBlendLikeXfade) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    using Curve = CompositionFade::Curve;
    for (const char* kind : {"fadeblack", "fadewhite"}) {
        const bool white = std::string(kind) == "fadewhite";
        // Red fades out, green in, over 1 s from 0.5 s, at 30 frames a second.
        const auto run = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "color=c=red:s=16x16:r=30:d=3,format=gbrp", "-f", "lavfi", "-i",
                                  "color=c=lime:s=16x16:r=30:d=3,format=gbrp", "-filter_complex",
                                  std::string("[0][1]xfade=transition=") + kind + ":duration=1:offset=0.5,format=rgb24",
                                  "-frames:v", "60", "-f", "rawvideo", "-"});
        ASSERT_EQ(run.exitCode, 0);
        const auto pixels = firstPixels(run.out);
        ASSERT_EQ(pixels.size(), 60u);
        for (std::size_t k = 15; k <= 45; ++k) {
            const double e = k / 30.0 - 0.5;
            // Outgoing above incoming above the base colour, each at its curve's opacity.
            const double out = CompositionFade::outgoingLevel(Curve::xfadeColor, 1 - e, 1);
            const double in = CompositionFade::incomingLevel(Curve::xfadeColor, e, 1);
            const double base = white ? 255 : 0;
            const double under = in * 0 + (1 - in) * base;  // the incoming picture has no red
            const double red = out * 255 + (1 - out) * under;
            const double green = out * 0 + (1 - out) * (in * 255 + (1 - in) * base);
            EXPECT_NEAR(pixels[k].first, red, 4) << kind << " frame " << k;
            EXPECT_NEAR(pixels[k].second, green, 4) << kind << " frame " << k;
        }
    }
}

TEST_F(CompositionJudge, CoverStatementsRunInARealFilterGraph) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // The documented example, text for text, with the half-open window that lets the next
    // cover take the frame where this one ends.
    ShapeAnnotation blur(platform::Uuid::random(), ShapeKind::blur, 2, 2.5, SubtitleColor::yellow, 6, 200.0 / 1920,
                         150.0 / 1080, 200.0 / 1920, 200.0 / 1080, 0);
    blur.coverAmount = 20;
    int counter = 3;
    auto steps = CoverStack::ffmpegSteps(blur, "v3", counter, 1920, 1080, 10);
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->statements, (std::vector<std::string>{
                                     "[v3]split[v4][v5]", "[v5]crop=200:200:100:50,gblur=sigma=20:steps=3[v6]",
                                     "[v4][v6]overlay=x=100:y=50:format=auto:eof_action=pass:enable='gte(t,2)*lt(t,4.5)'[v7]"}));
    EXPECT_EQ(counter, 7);
    // Edge cases of the statements: block sizes, clipping to the canvas and to the timeline.
    ShapeAnnotation mosaic = blur;
    mosaic.kind = ShapeKind::mosaic;
    mosaic.coverAmount = 2.5 * 1080 / 1080;
    counter = 0;
    EXPECT_NE(CoverStack::ffmpegSteps(mosaic, "v0", counter, 1920, 1080, 10)->statements[1].find("pixelize=w=3:h=3"), std::string::npos);
    mosaic.coverAmount = 1.4;
    EXPECT_NE(CoverStack::ffmpegSteps(mosaic, "v0", counter, 1920, 1080, 10)->statements[1].find("pixelize=w=2:h=2"), std::string::npos);
    ShapeAnnotation outside = blur;
    outside.centerX = 1.5;
    EXPECT_FALSE(CoverStack::ffmpegSteps(outside, "v0", counter, 1920, 1080, 10));
    ShapeAnnotation late = blur;
    late.timelineStart = -1;
    late.duration = 20;
    EXPECT_NE(CoverStack::ffmpegSteps(late, "v0", counter, 1920, 1080, 10)->statements[2].find("between(t,0,10)"), std::string::npos);

    // A mosaic over the left half of a two-colour picture: inside, blocks of the averaged colours.
    ShapeAnnotation cover(platform::Uuid::random(), ShapeKind::mosaic, 0, 5, SubtitleColor::yellow, 6, 0.25, 0.5, 0.5, 1, 0);
    cover.coverAmount = 8 * 1080.0 / 64;  // blocks of 8 pixels on a 64-pixel-high picture
    std::vector<std::string> statements;
    std::string label = "v0";
    counter = 0;
    CoverStack::ffmpegFilter({cover}, label, statements, counter, 64, 64, 1);
    std::string graph = "[0]format=rgb24[v0]";
    for (const auto& s : statements) graph += ";" + s;
    graph += ";[" + label + "]format=rgb24";
    const auto run = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              "color=c=black:s=64x64:r=1:d=1,drawbox=x=28:y=0:w=36:h=64:color=white:t=fill",
                              "-filter_complex", graph, "-frames:v", "1", "-f", "rawvideo", "-"});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.out.size(), 64u * 64 * 3);
    auto red = [&](int x, int y) { return static_cast<unsigned char>(run.out[(y * 64 + x) * 3]); };
    EXPECT_NEAR(red(26, 10), 128, 8);  // block 24…32 holds 4 black and 4 white columns
    EXPECT_LT(red(4, 10), 10);
    EXPECT_GT(red(40, 10), 245);       // right of the cover, untouched
    // Our still-picture filter agrees with the export's.
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    for (int y = 0; y < 64; ++y)
        for (int x = 28; x < 64; ++x) picture.setPixel(x, y, 0xFFFFFFFF);
    const QImage ours = CoverStack::apply({cover}, picture);
    for (int x : {4, 26, 40}) EXPECT_NEAR(qRed(ours.pixel(x, 10)), red(x, 10), 8) << x;
}

TEST_F(CompositionJudge, BaseVideosAreWrittenOnceAndHealed) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    // Two requests at once share one write.
    auto first = std::async(std::launch::async, [&] { return factory_->baseVideo("white-base-v1.mp4", 0xFFFFFFFF); });
    auto second = std::async(std::launch::async, [&] { return factory_->baseVideo("white-base-v1.mp4", 0xFFFFFFFF); });
    const auto a = first.get(), b = second.get();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(factory_->writesStarted(), 1);
    EXPECT_EQ(probe(*a, "stream=codec_name,width,height,nb_frames"), "codec_name=h264\nwidth=64\nheight=36\nnb_frames=2\n");
    const auto white = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", a->string(), "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_FALSE(white.out.empty());
    EXPECT_GE(static_cast<unsigned char>(white.out[0]), 253);
    // Cached: no new write. Damaged: deleted and written again, with no temporary file left.
    EXPECT_EQ(factory_->baseVideo("white-base-v1.mp4", 0xFFFFFFFF), a);
    EXPECT_EQ(factory_->writesStarted(), 1);
    fs::resize_file(*a, 0);
    EXPECT_EQ(factory_->baseVideo("white-base-v1.mp4", 0xFFFFFFFF), a);
    EXPECT_EQ(factory_->writesStarted(), 2);
    const auto black = factory_->baseVideo("black-base-v1.mp4", 0xFF000000);
    ASSERT_TRUE(black);
    const auto dark = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", black->string(), "-frames:v", "1",
                               "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_FALSE(dark.out.empty());
    EXPECT_LE(static_cast<unsigned char>(dark.out[0]), 2);
    for (const auto& entry : fs::directory_iterator(folder_ / "TavlenPreview"))
        EXPECT_EQ(entry.path().filename().string().rfind("base-", 0), std::string::npos) << entry.path();
}

// A cached base is judged by its picture track's own length, not by the file's: a short
// picture under a long sound is not a usable base.
TEST_F(CompositionJudge, ACachedBaseIsJudgedByItsVideoTrack) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        double video, sound;
        bool kept;
    };
    const Case cases[] = {{0.32, 2.0, false}, {0.6, 0.2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.video) + " s of picture, " + std::to_string(c.sound) + " s of sound");
        fs::create_directories(folder_ / "TavlenPreview");
        const fs::path cached = factory_->fileURL("white-base-v1.mp4");
        ASSERT_EQ(runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "color=c=white:s=64x36:r=25:d=" + std::to_string(c.video), "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(c.sound), "-c:v",
                           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mp4",
                           cached.string()})
                      .exitCode,
                  0);
        const std::string probed = runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                            "default=noprint_wrappers=1:nokey=1", cached.string()})
                                       .out;
        double lasts = 0;
        std::from_chars(probed.data(), probed.data() + probed.size(), lasts);
        ASSERT_NEAR(lasts, std::max(c.video, c.sound), 0.1) << "the file lasts as long as its longer track";
        EXPECT_EQ(BlackBaseVideoFactory::isUsable(cached), c.kept);
        EXPECT_EQ(fs::exists(cached), c.kept);
        fs::remove(cached);
    }
}

TEST_F(CompositionJudge, BuildPlacesClipsOnAlternatingTracksOverBases) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path src = movie("src.mp4", 160, 90, 3);
    TimelineState empty;
    EXPECT_FALSE(VideoEditCompositionBuilder::build(empty, std::nullopt, {}, options()));

    TimelineState s;
    s.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(src, 0, 1), clipOf(src, 1.004, 1), clipOf(src, 2.5, 0.5)});
    EditClip missing = clipOf(folder_ / "nothing.mp4", 0, 1);
    EditLane lane;
    lane.clips = SharedList<EditClip>(std::vector<EditClip>{missing, clipOf(src, 0.5, 1)});
    s.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{lane});
    auto built = VideoEditCompositionBuilder::build(s, RenderSize{320, 180}, {}, options());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->renderSize, (RenderSize{320, 180}));
    // Three main clips and the lane clip; the missing file is left out, and pictures reach the
    // timeline's end, so no base is needed.
    ASSERT_EQ(built->placed.size(), 4u);
    EXPECT_EQ(built->placed[0].track, built->placed[2].track);
    EXPECT_NE(built->placed[0].track, built->placed[1].track);
    EXPECT_EQ(built->placed[3].layer, 1);
    const auto* second = built->composition->track(built->placed[1].track);
    ASSERT_NE(second, nullptr);
    // Snapped to the first clip's end: track B is empty up to 1 s, not 1.004 s.
    ASSERT_EQ(second->segments().size(), 2u);
    EXPECT_TRUE(second->segments()[0].isEmpty());
    EXPECT_EQ(second->segments()[1].target.start.value, 600);
    ASSERT_TRUE(built->videoComposition);
    // Top-most first: the lane clip above the main clip at 0.75 s.
    const auto* at = built->videoComposition->instruction(0.75);
    ASSERT_NE(at, nullptr);
    ASSERT_GE(at->layers.size(), 2u);
    EXPECT_EQ(at->layers[0].trackID, built->placed[3].track);
    // The gap from 2 s to 2.5 s draws nothing over the black background.
    EXPECT_TRUE(built->videoComposition->instruction(2.2)->layers.empty());
    // Pictures that end before a text overlay does get the black base for the rest.
    TextOverlay text;
    text.timelineStart = 0;
    text.duration = 5;
    s.textOverlays = {text};
    built = VideoEditCompositionBuilder::build(s, RenderSize{320, 180}, {}, options());
    ASSERT_EQ(built->placed.size(), 5u);
    EXPECT_EQ(built->placed[4].layer, PlacedClip::blackLayer);
    EXPECT_EQ(built->placed[4].start(), 3.0);
    EXPECT_EQ(built->placed[4].end(), 5.0);

    // A clip at half opacity puts the black base under the whole timeline; a white fade adds white.
    TimelineState faded;
    // Packed as the editor packs them: overlapping by the transition (0.45 × the shorter clip).
    EditClip a = clipOf(src, 0, 2), b = clipOf(src, 1.55, 1);
    a.transitionAfter = ClipTransition::whiteFade;
    a.transitionDuration = 0.5;
    faded.mainClips = SharedList<EditClip>(std::vector<EditClip>{a, b});
    built = VideoEditCompositionBuilder::build(faded, RenderSize{320, 180}, {}, options());
    ASSERT_TRUE(built);
    std::vector<std::int64_t> layers;
    for (const auto& p : built->placed) layers.push_back(p.layer);
    EXPECT_EQ(layers, (std::vector<std::int64_t>{0, 0, PlacedClip::blackLayer, PlacedClip::whiteLayer}));
    EXPECT_EQ(built->placed[3].start(), 1.55);
    EXPECT_EQ(built->placed[3].end(), 2.0);
    // The hidden main track leaves only the base: its empty tracks are removed.
    faded.mainHidden = true;
    built = VideoEditCompositionBuilder::build(faded, RenderSize{320, 180}, {}, options());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->composition->tracks().size(), 1u);
}

TEST_F(CompositionJudge, PrerenderWritesProResFillAndMatte) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const fs::path src = movie("clip.mp4", 160, 90, 1, 30);
    AnimatedClipPrerenderer::Request r;
    r.clip = clipOf(src, 3, 1);
    r.clip.placement = ClipPlacement{0.5, 0.5, 0.5, 0.5};
    r.clip.rotationDegrees = 20;
    r.frameRate = ProjectFrameRate::fps30;
    r.folder = folder_;
    r.width = 320;
    r.height = 180;
    r.cancellation = std::make_shared<ExportCancellationToken>();
    AnimatedClipPrerenderer::Options o;
    o.baseVideos = factory_.get();
    const auto result = AnimatedClipPrerenderer::prerender(r, o);
    EXPECT_EQ(result.fill.filename().string(), "prerender-" + r.clip.id.toString() + "-fill.mov");
    for (const fs::path& movie : {result.fill, result.matte}) {
        EXPECT_EQ(probe(movie, "stream=codec_name,width,height,nb_frames,r_frame_rate"),
                  "codec_name=prores\nwidth=320\nheight=180\nr_frame_rate=30/1\nnb_frames=30\n")
            << movie;
    }
    // The matte is white where the clip is and black around it.
    const auto matte = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", result.matte.string(), "-frames:v",
                                "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    ASSERT_EQ(matte.out.size(), 320u * 180);
    EXPECT_GT(static_cast<unsigned char>(matte.out[90 * 320 + 160]), 240);
    EXPECT_LT(static_cast<unsigned char>(matte.out[5 * 320 + 5]), 10);
    for (const auto& entry : fs::directory_iterator(folder_)) EXPECT_NE(entry.path().extension(), ".frames");
}

TEST_F(CompositionJudge, PrerenderFailsLoudlyInsteadOfWritingAnEmptyMovie) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path src = movie("alpha-alpha-v1.mov", 64, 36, 1);
    AnimatedClipPrerenderer::Request r;
    r.clip = clipOf(src, 0, 1);
    r.clip.stillImageURL = FileURL::fromPath(folder_ / "logo.png");  // an alpha render without its matte movie
    r.folder = folder_;
    r.width = 64;
    r.height = 36;
    AnimatedClipPrerenderer::Options o;
    o.baseVideos = factory_.get();
    try {
        AnimatedClipPrerenderer::prerender(r, o);
        FAIL() << "the missing matte movie went unnoticed";
    } catch (const AnimatedClipPrerenderer::PrerenderError& e) {
        EXPECT_EQ(e.message, "Could not prepare the animated clip logo for export.");
    }
    // A cancelled token fails before anything is built or written.
    r.clip = clipOf(src, 0, 1);
    r.cancellation = std::make_shared<ExportCancellationToken>();
    r.cancellation->cancel();
    EXPECT_THROW(AnimatedClipPrerenderer::prerender(r, o), ExportCancelledError);
    EXPECT_FALSE(fs::exists(folder_ / ("prerender-" + r.clip.id.toString() + "-fill.mov")));
}

TEST_F(CompositionJudge, CancelStopsTheRunningEncoderAtOnce) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path src = movie("clip.mp4", 64, 36, 1);
    // An encoder that never reads its frames: only the cancel can end it.
    const fs::path stuck = folder_ / "stuck-encoder";
    const fs::path started = folder_ / "started";
    {
        std::ofstream script(stuck);
        script << "#!/bin/sh\ntouch '" << started.string() << "'\nexec sleep 60\n";
    }
    fs::permissions(stuck, fs::perms::owner_all);
    AnimatedClipPrerenderer::Request r;
    r.clip = clipOf(src, 0, 1);
    r.folder = folder_;
    r.width = 64;
    r.height = 36;
    r.cancellation = std::make_shared<ExportCancellationToken>();
    AnimatedClipPrerenderer::Options o;
    o.baseVideos = factory_.get();
    o.ffmpeg = stuck;
    auto run = std::async(std::launch::async, [&] { AnimatedClipPrerenderer::prerender(r, o); });
    for (int i = 0; i < 1000 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(started));
    const auto t0 = std::chrono::steady_clock::now();
    r.cancellation->cancel();
    EXPECT_THROW(run.get(), ExportCancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));  // not the encoder's 60 s
    EXPECT_FALSE(fs::exists(folder_ / ("prerender-" + r.clip.id.toString() + "-fill.mov")));
    EXPECT_FALSE(fs::exists(folder_ / ("prerender-" + r.clip.id.toString() + "-matte.mov")));
}
