#include "Tavlen/media/text/TextPainting.h"

#include "Tavlen/media/text/GlyphOutlines.h"

#include "TextTestSupport.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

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

// The overlay's fill drawn with the characters revealed as `per` says (all of them without
// it), 30 pixels of room above and below, y up.
QImage revealedFill(const TextOverlay& o, const TextLayout& layout, std::optional<TextAnimationState::PerGlyph> per) {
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
}

// The text as one QTextLayout shapes each whole line, independently of the layout under test:
// per line, each glyph with its font and its place (y up from the layout's bottom edge, x
// from the line's aligned origin).
struct ShapedGlyph {
    QRawFont font;
    quint32 glyph;
    QPointF position;
};
std::vector<std::vector<ShapedGlyph>> shapeWholeLines(const TextOverlay& o, const TextLayout& layout) {
    // The overlay's 100 pixels asked for as points, as fonts are sized.
    QFont probe(QStringLiteral("DejaVu Sans"));
    probe.setPointSizeF(100);
    QFont font(QString::fromStdString(o.style.fontName));
    font.setPointSizeF(100 / (QRawFont::fromFont(probe).pixelSize() / 100));
    font.setBold(o.style.bold);
    font.setItalic(o.style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    QString text = QString::fromStdString(o.text);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout shaped(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    shaped.setTextOption(option);
    shaped.beginLayout();
    double top = 0;
    for (QTextLine line = shaped.createLine(); line.isValid(); line = shaped.createLine()) {
        line.setLineWidth(layout.size.width());
        line.setPosition(QPointF(0, top));
        top += line.ascent() + line.descent();
    }
    shaped.endLayout();
    std::vector<std::vector<ShapedGlyph>> out;
    for (int i = 0; i < shaped.lineCount(); ++i) {
        std::vector<ShapedGlyph>& line = out.emplace_back();
        const double originX = static_cast<std::size_t>(i) < layout.lines.size() ? layout.lines[std::size_t(i)].originX : 0;
        for (const QGlyphRun& run : shaped.lineAt(i).glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> ids = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype g = 0; g < ids.size(); ++g)
                line.push_back({raw, ids[g], QPointF(originX + at[g].x(), layout.size.height() - at[g].y())});
        }
    }
    return out;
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
    auto draw = [&](std::optional<TextAnimationState::PerGlyph> per) { return revealedFill(o, layout, per); };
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

// A ligature is one glyph of its first character: the cascade and the typewriter show it
// whole with that character, and a later character of it adds no ghost copy.
TEST_F(TextPaintingTest, ALigatureAppearsOnceWithItsFirstCharacter) {
    for (const char* text : {"fi", "ffi"}) {
        SCOPED_TRACE(text);
        TextOverlay o = texttest::overlay(text);
        o.boxWidth = 0.2;
        const TextLayout layout = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
        auto draw = [&](std::optional<TextAnimationState::PerGlyph> per) { return revealedFill(o, layout, per); };
        const QImage still = draw(std::nullopt);
        EXPECT_GT(coverage(still), 0);
        // Cascade: the later characters half revealed, the first one shown.
        EXPECT_TRUE(draw(TextAnimationState::PerGlyph{{1, 0.5, 0.5}, 30, false}) == still);
        // Typewriter: only the first character typed yet.
        EXPECT_TRUE(draw(TextAnimationState::PerGlyph{{1, 0, 0}, 0, true}) == still);
        EXPECT_EQ(coverage(draw(TextAnimationState::PerGlyph{{0, 1, 1}, 0, true})), 0);
    }
}

// Runs are filled a group of glyphs at a time; the picture must be the very one that filling
// the shaping of each whole line as one shape gives (a ligature drawn once), whatever the placement, for fills and outlines, with
// glyphs that touch (kerning, a combining accent) and glyphs far apart.
TEST_F(TextPaintingTest, GlyphRunsDrawTheSamePixelsAsOneShape) {
    TextOverlay o = texttest::overlay("AVAWAY Te\u0301st fi\nWide    apart .,;");
    const TextLayout layout = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
    ASSERT_FALSE(layout.fonts.fonts.empty());
    const auto shaped = shapeWholeLines(o, layout);
    ASSERT_EQ(shaped.size(), layout.lines.size());
    for (std::size_t i = 0; i < shaped.size(); ++i) EXPECT_EQ(layout.lines[i].glyphs.size(), shaped[i].size()) << i;
    struct Case {
        const char* name;
        double scale, dx, dy, degrees, stroke;
    } cases[] = {
        {"plain", 1, 0, 0, 0, 0},        {"fraction", 0.731, 3.37, -2.61, 0, 0},
        {"enlarged", 1.27, -0.5, 0.25, 0, 0}, {"turned", 0.9, 1.5, 0.5, 7.5, 0},
        {"outline", 1, 0.3, 0.7, 0, 8},   {"outline turned", 0.8, 0, 0, -12, 5},
    };
    for (const Case& c : cases) {
        const int w = int(layout.size.width() * 1.4) + 80, h = int(layout.size.height() * 1.4) + 80;
        auto place = [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(40 + c.dx, h - 40 + c.dy);
            p.scale(c.scale, -c.scale);
            p.rotate(c.degrees);
        };
        QImage grouped(w, h, QImage::Format_ARGB32_Premultiplied);
        grouped.fill(Qt::transparent);
        {
            QPainter p(&grouped);
            place(p);
            TextCanvas canvas(p);
            canvas.mode = c.stroke > 0 ? TextCanvas::Mode::stroke : TextCanvas::Mode::fill;
            QPen pen(Qt::white);
            pen.setWidthF(c.stroke);
            canvas.strokePen = pen;
            for (const TextLayout::Line& line : layout.lines)
                drawGlyphRun(line.glyphs, layout.fonts, GlyphRunPass::fill, canvas, 0);
        }
        QImage whole(w, h, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            place(p);
            for (const std::vector<ShapedGlyph>& line : shaped) {
                QPainterPath path;
                path.setFillRule(Qt::WindingFill);
                for (const ShapedGlyph& g : line) {
                    const QTransform at(1, 0, 0, -1, g.position.x(), g.position.y());
                    path.addPath(at.map(GlyphOutlines::shared().outline(g.font, g.glyph, c.stroke)));
                }
                p.fillPath(path, Qt::white);
            }
        }
        EXPECT_GT(coverage(whole), 0.01) << c.name;
        EXPECT_TRUE(grouped == whole) << c.name;
    }
}
