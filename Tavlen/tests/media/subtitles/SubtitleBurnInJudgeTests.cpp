// The preview's subtitle drawing judged by the burn-in renderer itself: the same cue in the
// same style, once drawn by the preview's overlay and once burned in by ffmpeg's `subtitles`
// filter (libass) from the ASS file the export writes, on the same frame. Their lines, ink
// boxes and colours must agree.
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"
#include "Tavlen/media/subtitles/SubtitlePrewrap.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 960, kH = 540;
const char* kLooks = "/tmp/orvik-subtitle-judge";
const QColor kBackground(128, 128, 128);

// Pixels that a predicate picks: their bounding box, how many, and the separate bands of rows
// that hold them (one band per drawn line).
struct Mask {
    QRect box;
    int count = 0;
    int bands = 0;
};

template <class Pick>
Mask mask(const QImage& image, Pick pick) {
    Mask m;
    int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
    bool previous = false;
    for (int y = 0; y < image.height(); ++y) {
        bool any = false;
        for (int x = 0; x < image.width(); ++x)
            if (pick(image.pixelColor(x, y))) {
                any = true;
                ++m.count;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        if (any && !previous) ++m.bands;
        previous = any;
    }
    if (maxX >= 0) m.box = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    return m;
}

struct JudgeCase {
    const char* name;
    BurnInStyle style;
    std::string text;
    int lines;  // 0: as many as the renderer draws with the face this machine gives the family
    // What tells the fill colour, and the outline or box colour, from the grey frame.
    bool (*fill)(const QColor&);
    bool (*border)(const QColor&);
};

bool whiteish(const QColor& c) { return c.red() > 215 && c.green() > 215 && c.blue() > 215; }
bool yellowish(const QColor& c) { return c.red() > 200 && c.green() > 180 && c.blue() < 90; }
bool darkish(const QColor& c) { return c.red() < 50 && c.green() < 50 && c.blue() < 50; }

class SubtitleBurnInJudge : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        folder_ = mediatest::fixtures().folder / ("burnin-judge-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    QImage preview(const JudgeCase& c, QSize frame = QSize(kW, kH)) {
        QImage image(frame, QImage::Format_ARGB32_Premultiplied);
        image.fill(kBackground);
        QPainter painter(&image);
        BurnInSubtitleOverlay{c.text, {}, std::nullopt, c.style, frame.height() / 1080.0, QSizeF(frame), std::nullopt}
            .paint(painter);
        painter.end();
        return image;
    }

    QImage burnedIn(const JudgeCase& c, const std::string& name, QSize frame = QSize(kW, kH)) {
        SubtitleCue cue;
        cue.start = 0;
        cue.end = 5;
        cue.text = c.text;
        const double aspect = double(frame.width()) / frame.height();
        const auto blocks = SubtitlePrewrap::blocks({SubtitleRenderBlock({cue})}, c.style, aspect);
        const fs::path ass = folder_ / (name + ".ass"), png = folder_ / (name + ".png");
        platform::AtomicFile::write(ass, c.style.assDocument(blocks, aspect, "Judge", nullptr, true));
        const auto run = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "color=c=0x808080:s=" + std::to_string(frame.width()) + "x" +
                                                 std::to_string(frame.height()) + ":d=1",
                                             "-vf",
                                             // Drawn in RGB, so chroma subsampling does not smear the colours.
                                             "format=rgb24,subtitles=filename=" + ass.string(),
                                             "-frames:v", "1", png.string()},
                                            true);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32);
    }

    fs::path folder_;
};

TEST_F(SubtitleBurnInJudge, PreviewDrawsTheLinesTheBurnInDraws) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    BurnInStyle outlined = BurnInStyle::defaultStyle();
    BurnInStyle boxed = BurnInStyle::defaultStyle();
    boxed.borderStyle = SubtitleBorderStyle::box;
    boxed.fillColor = SubtitleColor::yellow;
    boxed.outlineColor = SubtitleColor::black;
    boxed.outlineWidth = 6;
    boxed.position = SubtitlePosition::topCenter;
    // A family that is not installed under its name: the face that stands in for it depends on
    // the machine's fonts, and the preview must take the one the renderer takes.
    BurnInStyle standIn = BurnInStyle::defaultStyle();
    standIn.fontName = "Arial";
    BurnInStyle left = BurnInStyle::defaultStyle();
    left.position = SubtitlePosition::bottomLeft;
    left.fontSize = 40;
    const std::vector<JudgeCase> cases = {
        {"outline, one line", outlined, "Subtitles on the preview", 1, whiteish, darkish},
        {"outline, wrapped", outlined,
         // Long enough to need two lines in a narrow face (Helvetica's metrics) and a wide one
         // (DejaVu Sans), short enough for two in both: which faces a machine holds decides nothing.
         "This sentence is far too long to fit on one line of the frame in any face, so the wrap breaks it in two "
         "and only two lines",
         2,
         whiteish, darkish},
        {"a stand-in face, long line", standIn,
         "This sentence is far too long to fit on one line of the frame, so the wrap breaks it in two", 0, whiteish,
         darkish},
        {"box at the top", boxed, "Boxed words at the top", 1, yellowish, darkish},
        {"smaller, left", left, "Left aligned\nsecond paragraph", 2, whiteish, darkish},
        {"CJK, wrapped", outlined, "今天我们一起去公园散步然后在湖边吃午饭再回家休息，晚上还要和朋友们一起去电影院看一场刚上映的新电影", 2,
         whiteish, darkish},
    };
    int k = 0;
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage ours = preview(c);
        const std::string name = "case" + std::to_string(k++);
        const QImage theirs = burnedIn(c, name);
        // Kept for looking at side by side.
        QDir().mkpath(kLooks);
        ours.save(QString("%1/%2-preview.png").arg(kLooks, QString::fromStdString(name)));
        theirs.save(QString("%1/%2-burned-in.png").arg(kLooks, QString::fromStdString(name)));
        ASSERT_EQ(theirs.size(), QSize(kW, kH));
        const Mask ourFill = mask(ours, c.fill), theirFill = mask(theirs, c.fill);
        const Mask ourBorder = mask(ours, c.border), theirBorder = mask(theirs, c.border);
        ASSERT_GT(theirFill.count, 100);
        if (c.lines > 0) {
            EXPECT_EQ(theirFill.bands, c.lines);
        }
        EXPECT_EQ(ourFill.bands, theirFill.bands);
        // Same ink box within a few pixels at this half-size frame.
        constexpr int kSlack = 4;
        EXPECT_NEAR(ourFill.box.left(), theirFill.box.left(), kSlack);
        EXPECT_NEAR(ourFill.box.right(), theirFill.box.right(), kSlack);
        EXPECT_NEAR(ourFill.box.top(), theirFill.box.top(), kSlack);
        EXPECT_NEAR(ourFill.box.bottom(), theirFill.box.bottom(), kSlack);
        EXPECT_NEAR(ourBorder.box.left(), theirBorder.box.left(), kSlack + 1);
        EXPECT_NEAR(ourBorder.box.right(), theirBorder.box.right(), kSlack + 1);
        EXPECT_NEAR(ourBorder.box.top(), theirBorder.box.top(), kSlack + 1);
        EXPECT_NEAR(ourBorder.box.bottom(), theirBorder.box.bottom(), kSlack + 1);
        // As much ink of each colour.
        EXPECT_NEAR(double(ourFill.count) / theirFill.count, 1.0, 0.15);
        EXPECT_NEAR(double(ourBorder.count) / std::max(theirBorder.count, 1), 1.0, 0.2);
    }
}

// Small sizes too: at every font size and in every row the overlay's ink sits where libass
// burns it, on a full-size frame where one pixel is one unit of the reference frame.
// The mean row of the fill's ink, weighted by how white each pixel is over the grey frame:
// where a line sits, to a fraction of a pixel.
double meanRow(const QImage& image) {
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double w = std::clamp((std::min({c.red(), c.green(), c.blue()}) - 128) / 127.0, 0.0, 1.0);
            sum += w * y;
            weight += w;
        }
    return weight > 0 ? sum / weight : -1;
}

TEST_F(SubtitleBurnInJudge, EverySizeSitsWhereTheBurnInPutsIt) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const QSize frame(1920, 1080);
    int k = 0;
    for (const SubtitlePosition position :
         {SubtitlePosition::bottomCenter, SubtitlePosition::middleCenter, SubtitlePosition::topCenter})
        for (const double size : {14.0, 20.0, 21.0, 22.0, 23.0, 24.0, 32.0}) {
            BurnInStyle style = BurnInStyle::defaultStyle();
            style.fontSize = size;
            style.position = position;
            const JudgeCase c{"", style, "Hg sized words", 1, whiteish, darkish};
            SCOPED_TRACE("alignment " + std::to_string(rawValue(position)) + " at size " + std::to_string(int(size)));
            const QImage ours = preview(c, frame);
            const QImage theirs = burnedIn(c, "size" + std::to_string(k++), frame);
            ASSERT_EQ(theirs.size(), frame);
            const Mask ourFill = mask(ours, c.fill), theirFill = mask(theirs, c.fill);
            ASSERT_GT(theirFill.count, 20);
            // A pixel for the ink's edges, less than one for where the line sits as a whole
            // (a block placed a pixel off moves every row of its ink by that pixel).
            EXPECT_NEAR(ourFill.box.top(), theirFill.box.top(), 1);
            EXPECT_NEAR(ourFill.box.bottom(), theirFill.box.bottom(), 1);
            EXPECT_NEAR(ourFill.box.left(), theirFill.box.left(), 1);
            EXPECT_NEAR(ourFill.box.right(), theirFill.box.right(), 1);
            EXPECT_NEAR(meanRow(ours), meanRow(theirs), 0.85);
        }
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

// On a screen of device pixel ratio 2 the block keeps its place and size in points and is
// drawn with twice the pixels.
TEST(SubtitleOverlayPixelRatio, KeepsThePointGeometry) {
    mediatest::app();
    const BurnInSubtitleOverlay overlay{"Sharp on every screen", {}, std::nullopt, BurnInStyle::defaultStyle(),
                                        kH / 1080.0, QSizeF(kW, kH), std::nullopt};
    auto draw = [&](double ratio) {
        QImage image(int(kW * ratio), int(kH * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(kBackground);
        QPainter painter(&image);
        overlay.paint(painter);
        painter.end();
        return mask(image, whiteish);
    };
    const Mask one = draw(1), two = draw(2);
    ASSERT_GT(one.count, 100);
    EXPECT_NEAR(two.box.left(), 2 * one.box.left(), 3);
    EXPECT_NEAR(two.box.right(), 2 * one.box.right() + 1, 3);
    EXPECT_NEAR(two.box.top(), 2 * one.box.top(), 3);
    EXPECT_NEAR(two.box.bottom(), 2 * one.box.bottom() + 1, 3);
}

// What the overlay draws in each colour of a style that gives every layer its own colour:
// red outline or box, blue shadow, green lit words, white fill.
struct LayerCase {
    const char* name;
    SubtitleBorderStyle border;
    double outlineWidth;
    double shadowOffset;
    std::vector<SubtitleTextRange> highlights;
    bool lights;  // a word highlight is given
    bool outlineDrawn, shadowDrawn, litDrawn;
};

// Any trace of red, also a thin outline's antialiased edge over the grey frame or the fill.
bool redTinted(const QColor& c) { return c.red() - std::max(c.green(), c.blue()) > 30; }
bool bluish(const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }
bool greenish(const QColor& c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; }

BurnInStyle layeredStyle(SubtitleBorderStyle border, double outlineWidth, double shadowOffset) {
    BurnInStyle style = BurnInStyle::defaultStyle();
    style.fillColor = SubtitleColor::white;
    style.outlineColor = SubtitleColor(1, 0, 0, 1);
    style.shadowColor = SubtitleColor(0, 0, 1, 1);
    style.borderStyle = border;
    style.outlineWidth = outlineWidth;
    style.shadowOffset = shadowOffset;
    return style;
}

QImage drawn(const BurnInSubtitleOverlay& overlay) {
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter painter(&image);
    overlay.paint(painter);
    painter.end();
    return image;
}

// At half size (scale 0.5) an outline of 0.5 is 0.25 points wide, too thin to draw; lit ranges
// count only when a highlight is given and they lie wholly inside the text ("Hello world" is 11 units long).
TEST(SubtitleOverlayLayers, DrawsEachLayerOnlyWhenItApplies) {
    mediatest::app();
    const SubtitleWordHighlight green{SubtitleColor(0, 1, 0, 1), 1.0};
    const std::vector<LayerCase> cases = {
        {"outline a quarter point wide", SubtitleBorderStyle::outline, 0.5, 0, {}, false, false, false, false},
        {"outline 0.4 points wide", SubtitleBorderStyle::outline, 0.8, 0, {}, false, true, false, false},
        {"outlined text with a shadow", SubtitleBorderStyle::outline, 3, 4, {}, false, true, true, false},
        {"outlined text without a shadow", SubtitleBorderStyle::outline, 3, 0, {}, false, true, false, false},
        {"an opaque box casts its shadow, as libass burns it", SubtitleBorderStyle::box, 3, 4, {}, false, true, true, false},
        {"a lit word", SubtitleBorderStyle::outline, 3, 0, {{0, 5}}, true, true, false, true},
        {"a range past the end", SubtitleBorderStyle::outline, 3, 0, {{6, 10}}, true, true, false, false},
        {"an empty range", SubtitleBorderStyle::outline, 3, 0, {{0, 0}}, true, true, false, false},
        {"a range before the start", SubtitleBorderStyle::outline, 3, 0, {{-1, 3}}, true, true, false, false},
        {"ranges without a highlight", SubtitleBorderStyle::outline, 3, 0, {{0, 5}}, false, true, false, false},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BurnInSubtitleOverlay overlay{"Hello world",
                                            c.highlights,
                                            c.lights ? std::optional(green) : std::nullopt,
                                            layeredStyle(c.border, c.outlineWidth, c.shadowOffset),
                                            kH / 1080.0,
                                            QSizeF(kW, kH),
                                            std::nullopt};
        const QImage image = drawn(overlay);
        EXPECT_GT(mask(image, whiteish).count, 50);
        EXPECT_EQ(mask(image, redTinted).count > 0, c.outlineDrawn);
        EXPECT_EQ(mask(image, bluish).count > 0, c.shadowDrawn);
        EXPECT_EQ(mask(image, greenish).count > 0, c.litDrawn);
    }
}

// A saved style's colours are read as stored, past 0 to 1 too: each is drawn as the nearest
// colour within them, as the burn-in burns it.
TEST(SubtitleOverlayLayers, ASavedColourPastItsRangeDrawsAsTheNearestColour) {
    mediatest::app();
    struct Case {
        const char* name;
        SubtitleColor saved, nearest;
    };
    const std::vector<Case> cases = {
        {"a channel of 4", SubtitleColor::unclamped(4, 0.5, 0.5, 1), SubtitleColor(1, 0.5, 0.5, 1)},
        {"a channel below 0", SubtitleColor::unclamped(-1, 1, 1, 1), SubtitleColor(0, 1, 1, 1)},
        {"an opacity of 2", SubtitleColor::unclamped(1, 1, 1, 2), SubtitleColor(1, 1, 1, 1)},
        {"an opacity below 0", SubtitleColor::unclamped(1, 1, 1, -3), SubtitleColor(1, 1, 1, 0)},
    };
    auto overlayOf = [](const SubtitleColor& fill, const SubtitleColor& outline) {
        BurnInStyle style = layeredStyle(SubtitleBorderStyle::outline, 3, 4);
        style.fillColor = fill;
        style.outlineColor = outline;
        style.shadowColor = outline;
        return BurnInSubtitleOverlay{"Hello world", {}, std::nullopt, style, kH / 1080.0, QSizeF(kW, kH), std::nullopt};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn(overlayOf(c.saved, SubtitleColor(1, 0, 0, 1))), drawn(overlayOf(c.nearest, SubtitleColor(1, 0, 0, 1))));
        EXPECT_EQ(drawn(overlayOf(SubtitleColor::white, c.saved)), drawn(overlayOf(SubtitleColor::white, c.nearest)));
    }
}

// Margins wider than the box leave 20 points to wrap in at every size of the box: the lines
// are those of a 20-point width, 20 / scale on the reference frame.
TEST(SubtitleOverlayLayers, MarginsWiderThanTheBoxLeaveTwentyPoints) {
    mediatest::app();
    BurnInStyle style = BurnInStyle::defaultStyle();
    style.fontSize = 20;
    SubtitleLayout layout;
    layout.marginLeft = 1500;
    layout.marginRight = 1500;
    layout.fontScale = 1;
    const std::string text = "a a a a a a a a a a a a a a a a";
    const auto runs = SubtitleFontScale::runs(text, style);
    struct WidthCase {
        const char* name;
        QSizeF box;
    };
    std::vector<std::size_t> counts;
    for (const WidthCase& c : std::vector<WidthCase>{{"full size", QSizeF(1920, 1080)},
                                                    {"half size", QSizeF(960, 540)},
                                                    {"quarter size", QSizeF(480, 270)}}) {
        SCOPED_TRACE(c.name);
        const double scale = c.box.height() / 1080.0;
        const auto placed = BurnInSubtitleOverlay{text, {}, std::nullopt, style, scale, c.box, layout}.place();
        ASSERT_TRUE(placed);
        const auto expected =
            SubtitleLineWrap::wrap(text, runs, style, {}, style.fontSize, style.letterSpacing, 20.0 / scale, 1);
        EXPECT_EQ(placed->lines.size(), expected.size());
        counts.push_back(placed->lines.size());
    }
    EXPECT_GT(counts.front(), counts.back()) << "a smaller box fits more on a line of 20 points";
}

}  // namespace
}  // namespace tavlen
