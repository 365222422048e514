/*
 * Renders text overlays to images and measures the pixels, since font rasterising leaves no exact
 * picture to compare with. Most tests evaluate the animation state for a time, render the overlay
 * with it on a canvas of a given size, and then check the image size, its origin on the canvas,
 * and the sum of its alpha. Others pass a hand-made state to reach one effect alone. Sizes of
 * animated frames are compared with each other, because a picture that changed its bounds during
 * an animation would have to be placed anew for each frame.
 */
#include "Tavlen/media/text/RenderedText.h"

#include "TextTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace tavlen;
using K = TextAnimationKind;

namespace {

class RenderedTextTest : public ::testing::Test {
protected:
    // Qt needs its application object before fonts and text can be used, so this comes ahead of
    // every test body.
    void SetUp() override { texttest::app(); }
};

std::optional<RenderedText> renderAt(const TextOverlay& o, double time, double w = 1920, double h = 1080) {
    // The canvas height goes to both calls: animation distances are worked out from it, and a
    // different height in the render would not fit them.
    return RenderedText::render(o, TextAnimationState::evaluate(o, ProjectFrameRate::fps30, time, h), w, h);
}

// Sum of alpha over a region of the picture, 0...1 per pixel.
double ink(const QImage& image, QRect region = {}) {
    // A null rectangle stands for the whole image. Any other region is cut to the image, so the
    // scan lines below are never read past their ends; a region wholly outside gives 0.
    if (region.isNull()) region = image.rect();
    region = region.intersected(image.rect());
    double sum = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        // Reading the line as QRgb needs a format of 32 bits per pixel with alpha in the top byte.
        // Premultiplied colours do not matter here, as only the alpha is used.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = region.left(); x <= region.right(); ++x) sum += qAlpha(line[x]) / 255.0;
    }
    return sum;
}

// Keeps a picture for a person to look at when TAVLEN_TEXT_LOOK_DIR names a folder.
void keep(const RenderedText& r, const std::string& name, QColor backdrop = QColor(40, 90, 160)) {
    const char* dir = std::getenv("TAVLEN_TEXT_LOOK_DIR");
    // Without the variable nothing is written, so an ordinary run leaves no files behind.
    if (!dir) return;
    std::filesystem::create_directories(dir);
    QImage shown(r.image.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(backdrop);
    QPainter p(&shown);
    p.drawImage(0, 0, r.image);
    // The painter must let go of the image before it is saved.
    p.end();
    shown.save(QString::fromStdString((std::filesystem::path(dir) / (name + ".png")).string()));
}

}  // namespace

TEST_F(RenderedTextTest, BlankTextDrawsNothingUnlessANumberRolls) {
    TextOverlay o = texttest::overlay("  \n ");
    EXPECT_FALSE(renderAt(o, 0));
    o.number = NumberRoll{};
    // The text stays blank; the number alone supplies the characters from here on.
    o.number->to = 250;
    const auto r = renderAt(o, 5);
    ASSERT_TRUE(r);
    EXPECT_GT(ink(r->image), 100);
    // A canvas without width gives no picture, even though the number has something to draw.
    EXPECT_FALSE(RenderedText::render(o, {}, 0, 1080));
}

TEST_F(RenderedTextTest, StyledLatinAndChineseText) {
    TextOverlay o = texttest::overlay("Orvik 字幕测试\nSecond line");
    o.style.stroke = TextStroke{SubtitleColor{0, 0, 0, 1}, 4};
    o.style.shadow = TextShadow{SubtitleColor{0, 0, 0, 0.8}, 6, 10, 12};
    o.style.background = TextBackground{SubtitleColor{1, 0.8, 0.1, 0.85}, 24, 28, 14};
    const auto r = renderAt(o, 1);
    ASSERT_TRUE(r);
    keep(*r, "styled");
    // Two lines, the whole box width (80 % of 1920) plus padding and shadow.
    EXPECT_GT(r->image.width(), 1536);
    EXPECT_GT(r->image.height(), 200);
    // The box centre lands on the overlay's centre.
    EXPECT_NEAR(r->origin.x() + r->image.width() / 2.0, 960, 12);
    EXPECT_NEAR(r->origin.y() + r->image.height() / 2.0, 540, 12);

    o.style.fill = TextFill::gradient({1, 0.2, 0.2, 1}, {0.2, 0.4, 1, 1}, 0);
    o.style.background.reset();
    const auto g = renderAt(o, 1);
    ASSERT_TRUE(g);
    keep(*g, "gradient");
    // Left ink is reddish, right ink bluish.
    auto mean = [&](QRect area) {
        // These are sums over the area, not averages, so only the sign of the difference has a
        // meaning: above 0 is more red, below 0 more blue.
        double red = 0, blue = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = g->image.pixel(x, y);
                // Only fully opaque pixels count, which leaves out soft edges and the translucent
                // shadow. The black stroke is counted but adds nothing to either sum.
                if (qAlpha(p) == 255) {
                    red += qRed(p);
                    blue += qBlue(p);
                }
            }
        return red - blue;
    };
    const int w = g->image.width(), h = g->image.height();
    // Angle 0 runs from left to right, from the first colour to the second. The outer thirds are
    // compared and the mixed middle is left out.
    EXPECT_GT(mean(QRect(0, 0, w / 3, h)), 0);
    EXPECT_LT(mean(QRect(2 * w / 3, 0, w / 3, h)), 0);
}

TEST_F(RenderedTextTest, RotationSwapsTheBoundsAndKeepsTheCentre) {
    TextOverlay o = texttest::overlay("Turn");
    o.boxWidth = 0.3;
    const auto flat = renderAt(o, 1);
    o.rotationDegrees = 90;
    const auto turned = renderAt(o, 1);
    ASSERT_TRUE(flat && turned);
    // A quarter turn swaps width and height; one pixel is allowed for rounding the turned bounds
    // to whole pixels.
    EXPECT_NEAR(turned->image.width(), flat->image.height(), 1);
    EXPECT_NEAR(turned->image.height(), flat->image.width(), 1);
    EXPECT_NEAR(turned->origin.x() + turned->image.width() / 2.0, 960, 1);
    EXPECT_NEAR(turned->origin.y() + turned->image.height() / 2.0, 540, 1);
    keep(*turned, "rotated");
    // An angle this small counts as none. Turning the 576 pixel wide box by it would move its ends
    // by far less than a pixel, but rounding the bounds outward could still enlarge the picture.
    o.rotationDegrees = 0.005;
    const auto slight = renderAt(o, 1);
    EXPECT_EQ(slight->image.size(), flat->image.size());
}

TEST_F(RenderedTextTest, OversizedTextGivesNothingAndLargeTextStaysInTheBudget) {
    TextOverlay o = texttest::overlay("Wide");
    o.boxWidth = 1;
    // The box takes the full canvas width, so the picture would be 20000 pixels wide, which is
    // refused rather than reduced.
    EXPECT_FALSE(RenderedText::render(o, {}, 20000, 1080));

    o.style.fontSize = 400;
    const auto full = RenderedText::render(o, {}, 1920, 1080);
    // The budget is in bytes: 1,048,576, or 262,144 pixels of 4 bytes. A picture of 1920 by 400
    // already takes 3,072,000 bytes, so this one has to be drawn at a smaller scale.
    const std::size_t budget = 1 << 20;
    const auto small = RenderedText::render(o, {}, 1920, 1080, budget);
    ASSERT_TRUE(full && small);
    EXPECT_EQ(full->scale, 1);
    EXPECT_LT(small->scale, 1);
    EXPECT_LE(std::size_t(small->image.sizeInBytes()), budget);
    // Drawn smaller, it covers the same place on the canvas.
    EXPECT_NEAR(small->image.width() / small->scale, full->image.width(), 2 / small->scale);
    // The origin is in canvas units at any scale, so it must not be divided.
    EXPECT_EQ(small->origin, full->origin);
    // Ink goes with the area, hence the square: at scale 0.5 one drawn pixel stands for four on
    // the canvas.
    EXPECT_NEAR(ink(small->image) / (small->scale * small->scale), ink(full->image), ink(full->image) * 0.05);
}

TEST_F(RenderedTextTest, InvisibleStrokeAndShadowAffectTheBoundsAsTheyShould) {
    TextOverlay o = texttest::overlay("Bounds");
    const auto plain = renderAt(o, 1);
    o.style.shadow = TextShadow{SubtitleColor{0, 0, 0, 0}, 0, 20, 20};
    const auto noShadow = renderAt(o, 1);
    o.style.stroke = TextStroke{SubtitleColor{0, 0, 0, 0}, 10};
    const auto noStroke = renderAt(o, 1);
    ASSERT_TRUE(plain && noShadow && noStroke);
    // A shadow with alpha 0 takes no room, although its numbers alone would enlarge the picture.
    EXPECT_EQ(noShadow->image.size(), plain->image.size());
    // A stroke with alpha 0 still takes its room, 10 pixels on the left and 10 on the right, while
    // the ink stays that of the letters alone.
    EXPECT_EQ(noStroke->image.width(), plain->image.width() + 20);
    EXPECT_NEAR(ink(noStroke->image), ink(plain->image), 1);
}

TEST_F(RenderedTextTest, WipeOpacityAndHardCut) {
    TextOverlay o = texttest::overlay("Wipe");
    o.boxWidth = 0.3;
    o.style.background = TextBackground{};
    TextAnimationState state;
    state.wipe = 0;
    // A wipe of 0 still returns a picture, just an empty one, so there is a result to look into
    // here.
    EXPECT_EQ(ink(RenderedText::render(o, state, 1920, 1080)->image), 0);
    state.wipe = 1.5;
    const double all = ink(RenderedText::render(o, {}, 1920, 1080)->image);
    // A wipe above 1 is held to 1 and equals no wipe at all.
    EXPECT_NEAR(ink(RenderedText::render(o, state, 1920, 1080)->image), all, 1e-6);
    state.wipe = 0.5;
    const auto half = RenderedText::render(o, state, 1920, 1080);
    const int w = half->image.width();
    // The wipe opens from the left. The outer quarters are measured rather than the halves, so the
    // exact place of the edge does not decide the result.
    EXPECT_EQ(ink(half->image, QRect(w * 3 / 4, 0, w / 4, half->image.height())), 0);
    EXPECT_GT(ink(half->image, QRect(0, 0, w / 4, half->image.height())), 0);

    TextAnimationState faded;
    faded.opacity = -0.2;
    // Opacity below 0 is held to 0 instead of reaching the painter as a negative value.
    EXPECT_EQ(ink(RenderedText::render(o, faded, 1920, 1080)->image), 0);

    TextOverlay typed = texttest::overlay("AB");
    typed.boxWidth = 0.3;
    typed.style.alignment = TextBlockAlignment::leading;
    TextAnimationState cut;
    // The values are the progress of "A" and of "B", no rise, and the hard cut. They lie on either
    // side of one half, where a hard cut switches a glyph from hidden to shown.
    cut.perGlyph = TextAnimationState::PerGlyph{{0.5, 0.49}, 0, true};
    const auto r = RenderedText::render(typed, cut, 1920, 1080);
    const auto both = RenderedText::render(typed, {}, 1920, 1080);
    ASSERT_TRUE(r && both);
    const double shown = ink(r->image), whole = ink(both->image);
    // One letter of two leaves roughly half the ink; the wide limits allow for "A" and "B" having
    // different amounts.
    EXPECT_GT(shown, 0.3 * whole);
    EXPECT_LT(shown, 0.7 * whole);
}

TEST_F(RenderedTextTest, AnimatedFramesKeepOneSize) {
    TextOverlay o = texttest::overlay("Rise and shine");
    o.animation.entrance = K::rise;
    o.animation.exit = K::blur;
    o.animation.emphasis = TextEmphasisKind::breathe;
    o.style.stroke = TextStroke{SubtitleColor{0.1, 0.1, 0.1, 1}, 3};
    const auto first = renderAt(o, 0.1);
    ASSERT_TRUE(first);
    // The times fall in the entrance, the middle and the exit. The picture must have room from the
    // first frame on for the rise, the blur, the breathing and the stroke, whichever of them is at
    // work at the moment.
    for (double t : {0.3, 1.5, 2.7, 2.95}) {
        const auto r = renderAt(o, t);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->image.size(), first->image.size()) << t;
        // The origin must hold too: equal sizes with a moving origin would make the text jump.
        EXPECT_EQ(r->origin, first->origin) << t;
        keep(*r, "rise-" + std::to_string(int(t * 100)));
    }

    TextOverlay typed = texttest::overlay("Typewriter text", 0, 3);
    typed.animation.entrance = K::typewriter;
    const auto a = renderAt(typed, 0.2), b = renderAt(typed, 2);
    ASSERT_TRUE(a && b);
    // Letters not typed yet still keep their room, so only the ink grows between the two times.
    EXPECT_EQ(a->image.size(), b->image.size());
    EXPECT_LT(ink(a->image), ink(b->image));
    keep(*a, "typewriter-mid");
}

TEST_F(RenderedTextTest, OdometerMidRoll) {
    TextOverlay o = texttest::overlay("");
    NumberRoll roll;
    roll.from = 0;
    roll.to = 12500;
    roll.duration = 2;
    roll.prefix = "¥";
    roll.suffix = " 元";
    roll.style = NumberRollStyle::odometer;
    o.number = roll;
    o.style.stroke = TextStroke{SubtitleColor{0, 0, 0, 1}, 3};
    const auto end = renderAt(o, 3);
    ASSERT_TRUE(end);
    for (double t : {0.0, 0.4, 0.8, 1.2}) {
        const auto r = renderAt(o, t);
        ASSERT_TRUE(r);
        // The size is that of the finished number from the first frame, when just the units are
        // showing.
        EXPECT_EQ(r->image.size(), end->image.size());
        keep(*r, "odometer-" + std::to_string(int(t * 10)));
    }
    keep(*end, "odometer-end");
    o.style.fill = TextFill::gradient({1, 1, 0.3, 1}, {1, 0.3, 0.1, 1}, 90);
    const auto faint = [&] {
        // The state is evaluated first and then changed by hand, so it holds the finished
        // odometer. The stroke is taken off the overlay for good, as the lambda works on the
        // overlay itself.
        TextAnimationState s = TextAnimationState::evaluate(o, ProjectFrameRate::fps30, 3, 1080);
        // No part of the outline is drawn and the fill is at 0.4.
        s.strokeDraw = TextAnimationState::StrokeDraw{0, 0.4};
        o.style.stroke.reset();
        return RenderedText::render(o, s, 1920, 1080);
    }();
    ASSERT_TRUE(faint);
    int strongest = 0;
    for (int y = 0; y < faint->image.height(); ++y)
        for (int x = 0; x < faint->image.width(); ++x) strongest = std::max(strongest, qAlpha(faint->image.pixel(x, y)));
    // 0.4 of 255 is 102. Applying the fill's opacity twice would give about 41, and leaving it out
    // would give 255.
    EXPECT_NEAR(strongest, 102, 3);
}

TEST_F(RenderedTextTest, FrameIsTheUnrotatedBox) {
    TextOverlay o = texttest::overlay("Box");
    o.centerX = 0.25;
    o.rotationDegrees = 30;
    const QRectF f = RenderedText::frame(o, 1920, 1080);
    // 0.25 of 1920 is 480, and the width is 0.8 of 1920. The rotation of 30 degrees has no part in
    // this rectangle.
    EXPECT_NEAR(f.center().x(), 480, 1e-9);
    EXPECT_NEAR(f.width(), 1536, 1e-9);
    EXPECT_GE(f.height(), 100);
}

// Before a roll starts, 0 → 1,000 shows only its units "0": the other digits and the comma are
// narrowed to nothing, so three equal "0" glyphs stand at one place. Each must stay its own
// character, or the units digit takes the blank hundreds cell and nothing is drawn.
TEST_F(RenderedTextTest, ANumberWaitingToRollShowsItsUnitsAtEveryCanvasSize) {
    TextOverlay o = texttest::overlay("", 0, 6);
    NumberRoll roll;
    roll.from = 0;
    roll.to = 1000;
    roll.duration = 2;
    roll.delay = 0.5;
    roll.groupsThousands = true;
    roll.style = NumberRollStyle::odometer;
    o.number = roll;
    for (double h : {360.0, 720.0, 1080.0, 2160.0}) {
        SCOPED_TRACE(h);
        const double w = h * 16 / 9;
        // At 0.2 s the delay of 0.5 s is still running, so the roll stands at its start.
        const TextAnimationState state = TextAnimationState::evaluate(o, ProjectFrameRate::fps24, 0.2, h);
        const TextLayout drawn = TextLayout::make(o, state.textOverride, state.odometer->widthFactors(), w, h);
        ASSERT_EQ(drawn.lines.size(), 1u);
        std::vector<std::int64_t> characters;
        for (const TextLayout::Glyph& g : drawn.lines[0].glyphs) characters.push_back(g.characterIndex);
        // These are the five characters of "1,000", the comma at 1 and the units at 4. Cells
        // narrowed to nothing must be listed as well, each under its own index.
        EXPECT_EQ(characters, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
        const auto picture = RenderedText::render(o, state, w, h);
        ASSERT_TRUE(picture);
        EXPECT_GT(ink(picture->image), 0);
    }
}

namespace {

// On the canvas, y down: the background box (every pixel drawn) and the letters in it (the
// pixels of the fill's white).
struct BoxAndInk {
    QRect box, ink;
};

BoxAndInk boxAndInk(const RenderedText& r) {
    BoxAndInk out;
    for (int y = 0; y < r.image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(r.image.constScanLine(y));
        for (int x = 0; x < r.image.width(); ++x) {
            // Soft edges are skipped, so both rectangles enclose nearly opaque pixels only.
            if (qAlpha(line[x]) < 250) continue;
            // Adding the pixel position to the origin is right only for a picture drawn at scale
            // 1, where one pixel is one canvas unit.
            const QRect at(static_cast<int>(std::lround(r.origin.x())) + x, static_cast<int>(std::lround(r.origin.y())) + y, 1, 1);
            out.box = out.box.united(at);
            // Red and green both above 200 mean the white fill; the blue background used below has
            // about 26 and 51 there. Uniting with a null rectangle gives the other one, so the
            // first pixel starts the bounds.
            if (qRed(line[x]) > 200 && qGreen(line[x]) > 200) out.ink = out.ink.united(at);
        }
    }
    return out;
}

}  // namespace

// A text's background box ends at its last visible character and centred letters stand at the
// centre, whatever blanks follow them: spaces, tabs, ideographic spaces, and the blanks of a
// right-to-left line (at its left). The drawing the preview and the export share is measured by
// pixel against the same text without the blanks.
TEST_F(RenderedTextTest, TheBackgroundBoxEndsAtTheLastVisibleCharacter) {
    struct Case {
        const char* name;
        const char* text;
        const char* visible;
    };
    const Case cases[] = {
        {"spaces", "HI     ", "HI"},
        {"tabs", "HI\t\t", "HI"},
        {"ideographic spaces", "HI\u3000\u3000", "HI"},
        {"right to left", "\u05e9\u05dc\u05d5\u05dd   ", "\u05e9\u05dc\u05d5\u05dd"},
        {"before a line break", "HI   \nHO", "HI\nHO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto styled = [](const char* text) {
            TextOverlay o = texttest::overlay(text);
            o.style.alignment = TextBlockAlignment::center;
            o.style.fill = TextFill::solid({1, 1, 1, 1});
            // The background has to be opaque and dark in red and green, because the pixel scan
            // tells box from letters by alpha and by those two channels.
            o.style.background = TextBackground{SubtitleColor{0.1, 0.2, 0.6, 1}, 0, 26, 14};
            return o;
        };
        const auto blanks = renderAt(styled(c.text), 1);
        const auto bare = renderAt(styled(c.visible), 1);
        ASSERT_TRUE(blanks && bare);
        keep(*blanks, std::string("trailing-") + c.name);
        const BoxAndInk b = boxAndInk(*blanks), v = boxAndInk(*bare);
        // Without white pixels the rectangle is null and the paddings below would be meaningless
        // numbers.
        ASSERT_FALSE(b.ink.isEmpty());
        const int left = b.ink.left() - b.box.left(), right = b.box.right() - b.ink.right();
        // Equal padding on both sides shows that the blanks do not widen the box. The 12 pixels
        // leave room for the space a font puts beside its letters.
        EXPECT_LE(std::abs(left - right), 12) << "padding left " << left << ", right " << right;
        EXPECT_NEAR(b.box.center().x(), 960, 2) << "the box is centred on the canvas";
        // Balanced padding alone would also pass if box and letters were shifted together, so the
        // edges are compared with the text without blanks as well.
        EXPECT_LE(std::abs(b.box.left() - v.box.left()), 1);
        EXPECT_LE(std::abs(b.box.right() - v.box.right()), 1);
        EXPECT_LE(std::abs(b.ink.left() - v.ink.left()), 1);
        EXPECT_LE(std::abs(b.ink.right() - v.ink.right()), 1);
    }
}
