#include "Tavlen/media/text/TextPainting.h"

#include "TextTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;

namespace {

class TextPaintingTest : public ::testing::Test {
protected:
    void SetUp() override { texttest::app(); }
};

double coverage(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum / (image.width() * image.height());
}

// Alpha-weighted mean row of the ink, y down.
double inkRow(const QImage& image) {
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y));
            sum += a * y;
            weight += a;
        }
    return weight > 0 ? sum / weight : -1;
}

}  // namespace

TEST_F(TextPaintingTest, WipeClipKeepsTheLeftShare) {
    struct Case {
        double fraction, covered;
    } cases[] = {{0, 0}, {0.25, 0.25}, {1, 1}, {1.5, 1}, {-1, 0}};
    for (const auto& c : cases) {
        QImage image(100, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        clipToWipe(c.fraction, QRectF(0, 0, 100, 10), p);
        p.fillRect(image.rect(), Qt::white);
        p.end();
        EXPECT_NEAR(coverage(image), c.covered, 0.01) << c.fraction;
    }
}

TEST_F(TextPaintingTest, BackgroundEndsAtTheLastVisibleCharacterAndNeverShrinks) {
    TextLayout::Line line;
    line.glyphs.push_back({});
    line.originX = 10;
    line.width = 120;
    line.trailingWhitespace = 20;
    TextBackground plate;
    plate.paddingX = 5;
    plate.paddingY = 2;
    EXPECT_EQ(textBackgroundRect({line}, plate, 300, 40, 2), QRectF(0, -4, 120, 48));
    plate.paddingX = plate.paddingY = -5;
    EXPECT_EQ(textBackgroundRect({line}, plate, 300, 40, 2), QRectF(10, 0, 100, 40));
    EXPECT_EQ(textBackgroundRect({}, plate, 300, 40, 1), QRectF(0, 0, 300, 40));
}

TEST_F(TextPaintingTest, GradientAxisReachesTheCorners) {
    EXPECT_NEAR(gradientAxis(QRectF(0, 0, 200, 100), 45).length(), 150 * std::sqrt(2.0), 0.01);
    const QLineF across = gradientAxis(QRectF(0, 0, 200, 100), 0);
    EXPECT_EQ(across.p1(), QPointF(0, 50));
    EXPECT_EQ(across.p2(), QPointF(200, 50));
    const QLineF down = gradientAxis(QRectF(0, 0, 200, 100), 90);
    EXPECT_NEAR(down.p1().y(), 100, 1e-9);  // the top in upward coordinates
    EXPECT_NEAR(down.p2().y(), 0, 1e-9);
}

TEST_F(TextPaintingTest, CascadeDrawsAHalfRevealedCharacterFaintAndLower) {
    TextOverlay o = texttest::overlay("H");
    o.boxWidth = 0.1;
    const TextLayout layout = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
    auto draw = [&](std::optional<TextAnimationState::PerGlyph> per) {
        QImage image(int(layout.size.width()), int(layout.size.height()) + 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, image.height() - 30);
        p.scale(1, -1);
        TextCanvas canvas(p);
        TextAnimationState state;
        state.perGlyph = per;
        drawTextFill(o.style, layout, state, canvas, 1);
        p.end();
        return image;
    };
    const QImage full = draw(std::nullopt);
    const QImage half = draw(TextAnimationState::PerGlyph{{0.5}, 30, false});
    const QImage hidden = draw(TextAnimationState::PerGlyph{{0}, 30, false});
    const QImage beyond = draw(TextAnimationState::PerGlyph{{}, 30, false});
    EXPECT_NEAR(coverage(half), coverage(full) / 2, coverage(full) * 0.03);
    EXPECT_NEAR(inkRow(half) - inkRow(full), 15, 0.5);
    EXPECT_EQ(coverage(hidden), 0);
    EXPECT_NEAR(coverage(beyond), coverage(full), 1e-9);
    const QImage cut = draw(TextAnimationState::PerGlyph{{0.49}, 0, true});
    const QImage shown = draw(TextAnimationState::PerGlyph{{0.5}, 0, true});
    EXPECT_EQ(coverage(cut), 0);
    EXPECT_NEAR(coverage(shown), coverage(full), 1e-9);
}
