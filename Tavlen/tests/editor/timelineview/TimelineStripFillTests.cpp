// The row bars and the playhead's lines take plain fills where those give the same pixels as
// the general drawing: the bars' antialiased rounded outline, the lines' single fill. Each is
// drawn both ways over a table of places, zooms, pixel ratios and row positions, including the
// ones where the plain fill must not be taken (a corner in view, a row between device pixels).
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"
#include "Tavlen/editor/timelineview/TimelineRowBar.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

using namespace tavlen;

namespace {

// Large enough to hold the clips in both tables below, so each case is cut off by its own clip and
// not by the edge of the image.
constexpr int kWidth = 220, kHeight = 160;

// The painter maps content to the device by `scale`, the content's `origin` landing on the
// device's top left; only `clip` (device pixels) is drawn, as the viewport clips a repaint.
struct Placement {
    double scale = 1;
    QPointF origin;
    QRect clip;
    // A content point p lands at (p - origin) * scale. At 1.5 with origin (400, 10), a bar top of
    // 40 lands on device row 45, but a top of 41 lands on 46.5, between two rows.
    QTransform transform() const { return QTransform(scale, 0, 0, scale, -origin.x() * scale, -origin.y() * scale); }
    // The clip taken back to content coordinates. At twice the pixels with origin (400, 10), the
    // 24 by 160 clip exposes 12 by 80 points from (400, 10).
    QRectF exposed() const { return transform().inverted().mapRect(QRectF(clip)); }
};

// Both ways of drawing go through here, so the two images can differ only by what `draw` does. The
// opaque ground gives the translucent tints something to blend with.
QImage drawn(const Placement& at, QImage::Format format, bool smooth, const std::function<void(QPainter&)>& draw) {
    QImage image(kWidth, kHeight, format);
    image.fill(QColor(38, 41, 47));
    QPainter p(&image);
    // Set before the transform, so the rectangle counts in device pixels. After it, the clip would
    // be scaled and shifted along with the content.
    p.setClipRect(at.clip);
    p.setTransform(at.transform());
    p.setRenderHint(QPainter::Antialiasing, smooth);
    draw(p);
    return image;
}

// The reference is the antialiased rounded path, and the row bar must match it in every pixel.
// Tint and opacity multiply, so the dimmed case blends at about 0.35 * 0.45 = 0.16.
TEST(TimelineStripFill, ARowBarShowsWhatItsRoundedOutlineShows) {
    tavlen::testing::ensureApplication();
    QColor tint(120, 200, 90);
    tint.setAlphaF(0.35f);
    struct Case {
        const char* name;
        QRectF bar;  // as the rows cut it: 8 points past the exposed part, or its own end
        Placement at;
        double opacity = 1;
    };
    // The corners have a radius of 4. The bar that starts at 100 has its corners in 100 to 104,
    // just clear of the exposed part from 105. The one that ends at 216 lies past the exposed 190
    // to 214, yet its corners begin at 212 and so are partly in view. Vertically, 40 to 96 with
    // origin 10 fills device rows 30 to 86 exactly, while a top of 40.5 or a height of 55.25
    // leaves one edge inside a pixel.
    const Case cases[] = {
        {"a strip inside a long row", QRectF(392, 40, 40, 56), {1, {400, 10}, QRect(0, 0, 24, kHeight)}},
        {"the row's left end in view", QRectF(0, 40, 40, 56), {1, {-6, 10}, QRect(0, 0, 24, kHeight)}},
        {"the row's right end in view", QRectF(180, 40, 36, 56), {1, {190, 10}, QRect(0, 0, 24, kHeight)}},
        {"a corner just out of view", QRectF(100, 40, 40, 56), {1, {105, 10}, QRect(0, 0, 24, kHeight)}},
        {"a row between device pixels", QRectF(392, 40.5, 40, 56), {1, {400, 10}, QRect(0, 0, 24, kHeight)}},
        {"a row of a fractional height", QRectF(392, 40, 40, 55.25), {1, {400, 10}, QRect(0, 0, 24, kHeight)}},
        {"a row from between pixels to a whole one", QRectF(392, 40.5, 40, 55.5), {1, {400, 10}, QRect(0, 0, 24, kHeight)}},
        {"scrolled down by half a point", QRectF(392, 40, 40, 56), {1, {400, 10.5}, QRect(0, 0, 24, kHeight)}},
        {"dimmed", QRectF(392, 40, 40, 56), {1, {400, 10}, QRect(0, 0, 24, kHeight)}, 0.45},
        {"at twice the pixels", QRectF(392, 40, 28, 56), {2, {400, 10}, QRect(0, 0, 24, kHeight)}},
        {"at one and a half, on whole pixels", QRectF(392, 40, 30, 56), {1.5, {400, 10}, QRect(0, 0, 24, kHeight)}},
        {"at one and a half, between pixels", QRectF(392, 41, 30, 56), {1.5, {400, 10}, QRect(0, 0, 24, kHeight)}},
        {"a wide repaint", QRectF(10, 40, 300, 56), {1, {0, 10}, QRect(0, 0, kWidth, kHeight)}},
    };
    for (const Case& c : cases) {
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
            for (const bool smooth : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.name << (smooth ? ", smoothing" : "") << ", format " << format);
                const QImage outline = drawn(c.at, format, smooth, [&](QPainter& p) {
                    p.save();
                    // The outline is smoothed whatever hint the painter came with, so the bar must
                    // give the same edges when it is handed a painter without smoothing.
                    p.setRenderHint(QPainter::Antialiasing, true);
                    p.setOpacity(c.opacity);
                    QPainterPath path;
                    path.addRoundedRect(c.bar, 4, 4);
                    p.fillPath(path, tint);
                    p.restore();
                });
                const QImage bar = drawn(c.at, format, smooth, [&](QPainter& p) {
                    TimelineRowBar::fill(p, c.bar, 4, c.at.exposed(), tint, c.opacity);
                    // The painter is left as it was.
                    EXPECT_EQ(p.testRenderHint(QPainter::Antialiasing), smooth);
                    // The opacity goes in as an argument. If it stayed set on the painter,
                    // whatever is drawn next would be dimmed too.
                    EXPECT_EQ(p.opacity(), 1.0);
                });
                // An exact comparison with no tolerance: a difference of one colour step in one
                // pixel fails the case.
                EXPECT_TRUE(bar == outline);
            }
    }
}

TEST(TimelineStripFill, ThePlayheadsLinesShowWhatOneFillOfEachShows) {
    tavlen::testing::ensureApplication();
    struct Case {
        const char* name;
        double time, pps;
        std::optional<double> peek;
        QRectF band;  // the content the repaint exposes
        Placement at;
    };
    // The playhead stands at time * pps, so 2.7 s at 150 is x 405 and a hover at 2.75 s is x
    // 412.5, both inside the exposed 398 to 428. In the case at twice the pixels the hover line
    // falls at 24, left of the exposed 30 to 50, and must leave no trace. The bands from 0.5 to
    // 140.75 and from 10 to 17 check that the lines keep to the band vertically.
    const Case cases[] = {
        {"a strip as tall as the rows", 2.7, 150, std::nullopt, QRectF(398, 0, 18, 300), {1, {398, 0}, QRect(0, 0, 18, kHeight)}},
        {"with the hover line", 2.7, 150, 2.75, QRectF(398, 0, 30, 300), {1, {398, 0}, QRect(0, 0, 30, kHeight)}},
        {"scrolled down", 1.5, 100, std::nullopt, QRectF(140, 37, 20, 160), {1, {140, 37}, QRect(0, 0, 20, kHeight)}},
        {"a band between device rows", 1.5, 100, std::nullopt, QRectF(140, 0.5, 20, 140.25), {1, {140, 0}, QRect(0, 0, 20, kHeight)}},
        {"at twice the pixels", 0.333, 120, 0.2, QRectF(30, 0, 20, 80), {2, {30, 0}, QRect(0, 0, 40, kHeight)}},
        {"at one and a half", 0.333, 120, std::nullopt, QRectF(30, 3, 20, 100), {1.5, {30, 3}, QRect(0, 0, 30, kHeight)}},
        {"a band of a few rows", 1, 40, std::nullopt, QRectF(30, 10, 20, 7), {1, {30, 0}, QRect(0, 0, 20, kHeight)}},
    };
    const AppTheme theme = AppTheme::forest;
    for (const Case& c : cases) {
        for (const bool smooth : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (smooth ? ", smoothing" : ""));
            const QImage once = drawn(c.at, QImage::Format_ARGB32_Premultiplied, smooth, [&](QPainter& p) {
                const QColor colour = TimelinePlayheadLines::lineColor(theme);
                // The hover line comes first, so the playhead covers it where the two overlap. The
                // fills are translucent, so another order would blend to other colours.
                if (c.peek) {
                    QColor faint = colour;
                    faint.setAlphaF(0.5f);
                    p.fillRect(QRectF(*c.peek * c.pps - 0.5, c.band.top(), 1, c.band.height()), faint);
                }
                const double x = c.time * c.pps;
                p.fillRect(QRectF(x - 1.25, c.band.top(), 2.5, c.band.height()), QColor(0, 0, 0, 40));
                p.fillRect(QRectF(x - 0.75, c.band.top(), 1.5, c.band.height()), colour);
            });
            const QImage lines = drawn(c.at, QImage::Format_ARGB32_Premultiplied, smooth, [&](QPainter& p) {
                TimelinePlayheadLines::paint(p, c.time, c.peek, c.pps, c.band, theme);
            });
            EXPECT_TRUE(lines == once);
        }
    }
}

}  // namespace
