/*
 * Checks the pictures written for text and shape overlays, and the preview drawing of shapes.
 * writeOverlayFiles gives back records naming a still, a sequence or a looped cycle, and the tests
 * hold these against the files found in a scratch folder. An animated overlay is split into parts
 * that follow each other in time and share one position. One test passes the records on to
 * filterGraph and ffmpeg and measures the brightness of each frame, so writer and filter
 * statements are tried together. The last test draws shapes straight into an image and samples
 * single pixels.
 */
#include "Tavlen/media/overlays/OverlayPictureWriters.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/text/TextTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include <filesystem>
#include <fstream>

using namespace tavlen;
namespace fs = std::filesystem;
namespace W = OverlayPictureWriters;

namespace {

// The application object is set up first because Qt cannot draw text without one. Each test gets a
// new scratch folder, so fileCount sees just the files that test wrote.
class OverlayWritersTest : public ::testing::Test {
protected:
    void SetUp() override { texttest::app(); }
    texttest::ScratchFolder scratch;
    const fs::path& dir() const { return scratch.path; }
    std::size_t fileCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()));
    }
};

// How many picture files a record stands for: all frames of a sequence, one cycle of a loop, or
// the one file of a still.
int frames(const OverlayExportFile& f) {
    if (auto* s = std::get_if<OverlayExportFile::Sequence>(&f.source)) return s->frameCount;
    if (auto* l = std::get_if<OverlayExportFile::Looping>(&f.source)) return l->framesPerCycle;
    return 1;
}

TextOverlay small(const std::string& text, double start, double duration) {
    TextOverlay o = texttest::overlay(text, start, duration);
    o.style.fontSize = 60;
    return o;
}

}  // namespace

TEST_F(OverlayWritersTest, StillTextGivesOneFile) {
    const TextOverlay o = small("Still", 1, 2);
    const auto records = W::writeOverlayFiles(o, 3, ProjectFrameRate::fps30, dir(), 640, 360);
    ASSERT_EQ(records.size(), 1u);
    // The index passed in becomes part of the file name, which keeps overlays written to one
    // folder apart.
    EXPECT_EQ(records[0].pattern, "text3.png");
    EXPECT_TRUE(std::holds_alternative<OverlayExportFile::Still>(records[0].source));
    EXPECT_EQ(records[0].timelineStart, 1);
    EXPECT_EQ(records[0].timelineEnd, 3);
    EXPECT_TRUE(fs::exists(dir() / "text3.png"));
    EXPECT_EQ(fileCount(), 1u);
    // Text made of blanks has nothing to draw, so it yields no record and is not an error.
    EXPECT_TRUE(W::writeOverlayFiles(small("  ", 0, 1), 4, ProjectFrameRate::fps30, dir(), 640, 360).empty());
}

TEST_F(OverlayWritersTest, PartsOfAnimatedTexts) {
    struct Case {
        const char* name;
        TextOverlay overlay;
        ProjectFrameRate rate;
        std::vector<std::pair<std::string, int>> parts;  // pattern and frame count
    };
    // An animated part has its duration in frames, rounded up, plus two. The roll lasts 0.5 + 2 s,
    // 75 frames at 30 fps, giving 77. An entrance of 0.5 s gives 15 + 2 = 17, and an exit of 0.25
    // s gives 7.5, rounded up to 8, plus 2 = 10.
    std::vector<Case> cases;
    {
        TextOverlay o = small("", 0, 6);
        NumberRoll roll;
        roll.to = 90;
        roll.delay = 0.5;
        roll.duration = 2;
        o.number = roll;
        cases.push_back({"roll", o, ProjectFrameRate::fps30, {{"text0-in_%05d.png", 77}, {"text0-mid.png", 1}}});
    }
    {
        TextOverlay o = small("In", 0, 3);
        o.animation.entrance = TextAnimationKind::fade;
        o.animation.entranceDuration = 0.5;
        o.animation.exit = TextAnimationKind::rise;
        o.animation.exitDuration = 0.25;
        cases.push_back({"in-out", o, ProjectFrameRate::fps30,
                         {{"text0-in_%05d.png", 17}, {"text0-mid.png", 1}, {"text0-out_%05d.png", 10}}});
    }
    // Ten seconds at 24 fps would take 240 pictures, but 82 are written, one cycle to be repeated.
    // At one second the text ends before a cycle does, and just its 24 frames are written.
    for (double rest : {10.0, 1.0}) {
        TextOverlay o = small("Breathe", 0, rest);
        o.animation.emphasis = TextEmphasisKind::breathe;
        cases.push_back({"breathe", o, ProjectFrameRate::fps24, {{"text0-mid_%05d.png", rest > 5 ? 82 : 24}}});
    }
    {
        // Entrance and exit together use up the 1.2004 s, so no middle part is expected between
        // them.
        TextOverlay o = small("Short", 0, 1.2004);
        o.animation.entrance = o.animation.exit = TextAnimationKind::wipe;
        cases.push_back({"no-rest", o, ProjectFrameRate::fps24, {{"text0-in_%05d.png", 17}, {"text0-out_%05d.png", 17}}});
    }
    for (const Case& c : cases) {
        // Each case writes with index 0, so a shared folder would mix their files and spoil the
        // count at the end.
        texttest::ScratchFolder folder;
        const auto records = W::writeOverlayFiles(c.overlay, 0, c.rate, folder.path, 640, 360);
        ASSERT_EQ(records.size(), c.parts.size()) << c.name;
        std::size_t files = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].pattern, c.parts[i].first) << c.name;
            EXPECT_EQ(frames(records[i]), c.parts[i].second) << c.name;
            files += static_cast<std::size_t>(c.parts[i].second);
            if (i > 0) {
                // Each part begins where the one before it ends, within a millisecond; a gap would
                // make the text flicker off between parts.
                EXPECT_NEAR(records[i].timelineStart, records[i - 1].timelineEnd, 0.001) << c.name;
            }
            // A part placed elsewhere would make the text jump when the next one takes over.
            EXPECT_EQ(records[i].origin, records[0].origin) << c.name;
        }
        // Every file on disk must belong to a record: too few would break a sequence in ffmpeg,
        // and extra ones would be left over from drawing.
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator())),
                  files)
            << c.name;
    }
}

TEST_F(OverlayWritersTest, AnAnimatedTextThatCannotBeDrawnFailsTheStep) {
    TextOverlay o = small("Too wide", 0, 2);
    o.boxWidth = 1;
    o.animation.entrance = TextAnimationKind::fade;
    // A picture that cannot be drawn throws, unlike blank text, which gives an empty list, so a
    // caller can tell the two apart.
    EXPECT_THROW(W::writeOverlayFiles(o, 0, ProjectFrameRate::fps24, dir(), 20000, 1080), OverlayPictureError);
    // The writer does not create its target folder, and a missing one is reported as the same kind
    // of error.
    EXPECT_THROW(W::writeOverlayFiles(small("x", 0, 1), 0, ProjectFrameRate::fps24, dir() / "missing", 640, 360),
                 OverlayPictureError);
}

TEST_F(OverlayWritersTest, ShapePictures) {
    ShapeAnnotation box;
    box.kind = ShapeKind::rectangle;
    box.timelineStart = 1;
    box.duration = 2;
    box.color = SubtitleColor{1, 0, 0, 1};
    const auto still = W::writeOverlayFiles(box, 2, ProjectFrameRate::fps30, dir(), 320, 180);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].pattern, "shape2.png");
    // A shape's picture covers the whole 320x180 canvas and is laid at the origin, so the shape's
    // place is part of the picture itself.
    EXPECT_EQ(still[0].origin, (OverlayExportFile::Point{0, 0}));
    QImage picture(QString::fromStdString((dir() / "shape2.png").string()));
    EXPECT_EQ(picture.size(), QSize(320, 180));
    // The frame's edge is red, its inside clear.
    const ShapeRect f = box.frame(320, 180);
    // Sampled at the middle of the left edge. The limit of 100 leaves room for an edge softened by
    // antialiasing.
    EXPECT_GT(qAlpha(picture.pixel(int(f.x), int(f.midY()))), 100);
    EXPECT_EQ(qAlpha(picture.pixel(int(f.midX()), int(f.midY()))), 0);

    ShapeAnnotation blur = box;
    blur.kind = ShapeKind::blur;
    const auto clear = W::renderImage(blur, {}, 320, 180);
    // A blur shape gives a picture, but a fully clear one. That differs from the canvas 0.5 wide
    // further down, for which no image comes back at all.
    ASSERT_TRUE(clear);
    for (int y = 0; y < 180; y += 7)
        for (int x = 0; x < 320; x += 7) ASSERT_EQ(qAlpha(clear->pixel(x, y)), 0);
    EXPECT_FALSE(W::renderImage(box, {}, 0.5, 180));

    box.animation.entrance = ShapeAnimationKind::draw;
    box.animation.entranceDuration = 0.5;
    texttest::ScratchFolder folder;
    const auto parts = W::writeOverlayFiles(box, 0, ProjectFrameRate::fps30, folder.path, 320, 180);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].pattern, "shape0-in_%05d.png");
    // 0.5 s at 30 fps are 15 frames plus two. No exit is set, so the resting still is the last
    // part.
    EXPECT_EQ(frames(parts[0]), 17);
    EXPECT_EQ(parts[1].pattern, "shape0-mid.png");

    // A box 1 wide is widened to 2 and keeps its height of 30. A flat line of 50 by 0 gets a 50 by
    // 50 view, so that it never has an empty side.
    EXPECT_EQ(W::previewSize(box, QRectF(0, 0, 1, 30), 4), QSizeF(2, 30));
    ShapeAnnotation line = box;
    line.kind = ShapeKind::line;
    EXPECT_EQ(W::previewSize(line, QRectF(0, 0, 50, 0), 4), QSizeF(50, 50));
}

// The written pictures and their filter statements run in ffmpeg over a black base: the
// text is absent before its start, fades in, holds, fades out and is gone after its end.
TEST_F(OverlayWritersTest, FfmpegShowsTheTextAtItsTimes) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // Shown from 0.5 s to 2.5 s, which at 24 fps is frame 12 up to frame 60, with fades over
    // frames 12 to 24 and 48 to 60. The larger font below gives enough light to measure.
    TextOverlay o = small("Hello", 0.5, 2);
    o.style.fontSize = 300;
    o.animation.entrance = TextAnimationKind::fade;
    o.animation.exit = TextAnimationKind::fade;
    o.animation.entranceDuration = o.animation.exitDuration = 0.5;
    const auto records = W::writeOverlayFiles(o, 0, ProjectFrameRate::fps24, dir(), 320, 180);
    ASSERT_EQ(records.size(), 3u);

    std::vector<std::string> arguments = {"-f", "lavfi", "-i", "color=black:s=320x180:r=24:d=3"}, inputs = {"base"},
                             statements;
    std::string label = "0:v";
    int counter = 0;
    // The frame rate must be the one the pictures were written at, or the fades would run at
    // another speed than planned.
    OverlayExportFile::filterGraph(records, arguments, inputs, label, statements, counter, 24);
    std::string graph;
    for (const auto& s : statements) graph += (graph.empty() ? "" : ";") + s;
    std::vector<std::string> argv = {mediatest::ffmpegPath().string(), "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"-filter_complex", graph, "-map", "[" + label + "]", "-f", "rawvideo", "-pix_fmt", "gray",
                             (dir() / "out.gray").string()});
    const fs::path cwd = fs::current_path();
    fs::current_path(dir());
    const auto result = mediatest::runTool(argv);
    // Put back before the assertion, so a failed run does not leave later tests in the scratch
    // folder.
    fs::current_path(cwd);
    ASSERT_EQ(result.exitCode, 0);

    std::ifstream in(dir() / "out.gray", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    const std::size_t frameBytes = 320 * 180;
    // Gray output has one byte per pixel, so a frame takes 57,600 bytes and 3 s at 24 fps give 72
    // frames. Adding up a frame's bytes then gives its brightness directly.
    ASSERT_EQ(raw.size(), frameBytes * 72);
    std::vector<double> light;
    for (std::size_t i = 0; i < 72; ++i) {
        double sum = 0;
        for (std::size_t p = 0; p < frameBytes; ++p) sum += static_cast<unsigned char>(raw[i * frameBytes + p]);
        light.push_back(sum);
    }
    // Frame 36 is at 1.5 s, midway between the two fades, and serves as the measure of full
    // brightness for the checks below.
    const double full = light[36];
    EXPECT_GT(full, 1e5);
    EXPECT_LT(light[11], full * 0.01);   // 0.46 s: before the start
    EXPECT_LT(light[13], light[20]);     // fading in
    EXPECT_NEAR(light[30], full, full * 0.02);
    EXPECT_LT(light[58], light[52]);     // fading out
    EXPECT_LT(light[61], full * 0.01);   // after the end
}

// The preview's vector drawing of a shape: a stroked corner keeps its mitre while the mitre
// is at most 10 line widths long and is bevelled past that; a filled drawing is filled.
TEST(ShapePreviewView, StrokesWithMitreLimitTenAndFillsFilledDrawings) {
    auto drawn = [](const ShapeDrawing& drawing) {
        QImage image(120, 140, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        OverlayPictureWriters::previewView(p, drawing, QColor(255, 0, 0), 8);
        // The painter has to finish before the image is returned. The image starts out
        // transparent, so a pixel's alpha shows whether the drawing reached it.
        p.end();
        return image;
    };
    // A corner at (60, 45) opening downwards, of half-angle a: its mitre is 1 / sin(a) line
    // widths long and its tip 4 / sin(a) px above the corner.
    auto corner = [](double ratio) {
        // The legs are 75 px high, so half the opening is 75 x tan(a) with sin(a) = 1 / ratio. A
        // ratio of 8 gives about 9.4 px to each side, and 14 about 5.4 px.
        const double dx = 75 * std::tan(std::asin(1 / ratio));
        ShapeDrawing d;
        d.fills = false;
        d.path.moveTo({60 - dx, 120});
        d.path.lineTo({60, 45});
        d.path.lineTo({60 + dx, 120});
        return d;
    };
    const QImage kept = drawn(corner(8));  // tip 32 px above
    // The mitre reaches from the corner at y 45 up to y 13, so a sample at y 30 lies well inside
    // it.
    EXPECT_GT(kept.pixelColor(60, 30).alpha(), 200) << "a mitre 8 widths long stays";
    const QImage cut = drawn(corner(14));  // past the limit
    // Kept, this mitre would rise 56 px and cover the point too. Bevelled, the 8 px line reaches
    // no more than 4 px above the corner.
    EXPECT_EQ(cut.pixelColor(60, 30).alpha(), 0) << "a mitre 14 widths long is bevelled";

    ShapeDrawing box;
    box.fills = true;
    box.path.addRect({20, 20, 40, 40});
    const QImage filled = drawn(box);
    EXPECT_EQ(filled.pixelColor(40, 40), QColor(255, 0, 0));
    // The rectangle ends at 60, so (70, 70) stays clear even if an outline of the given width were
    // drawn around it.
    EXPECT_EQ(filled.pixelColor(70, 70).alpha(), 0);
}
