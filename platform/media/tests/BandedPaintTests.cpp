// Banded draws paint exactly the pixels of the one draw they stand for, whatever the transform,
// clip, hints and opacity.
#include "platform/media/BandedPaint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <string>

using namespace platform::media;

namespace {

// A picture with every pixel different and some of them translucent.
QImage pattern(int w, int h, QImage::Format format) {
    // Filled as straight ARGB, where alpha runs from 40 to 255, then converted: RGB32 gives an
    // opaque picture and the premultiplied format a translucent one. Green moves by 5 from row to
    // row, so a band shifted by one row shows.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = qRgba((x * 7 + y) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF, 40 + (x + 3 * y) % 216);
    }
    return image.convertToFormat(format);
}

struct Setting {
    std::string name;
    QImage::Format canvas;
    QTransform transform;
    bool antialiased;
    bool smooth;
    double opacity;
    QRect clip;  // none when empty
};

// Fractional offsets and scales put edges inside pixels, where a seam could be blended twice. The
// mirrored case maps y to 330 - y, so the order of rows on the canvas is reversed, and at 9
// degrees no upright or level cut follows the pixel grid.
const Setting kSettings[] = {
    {"plain", QImage::Format_ARGB32_Premultiplied, {}, false, false, 1, {}},
    {"opacity", QImage::Format_ARGB32_Premultiplied, {}, false, true, 0.85, {}},
    {"opaque canvas", QImage::Format_RGB32, {}, true, true, 0.6, {}},
    {"whole translation", QImage::Format_ARGB32_Premultiplied, QTransform::fromTranslate(-17, 9), true, true, 1, {}},
    {"fractional translation", QImage::Format_RGB32, QTransform::fromTranslate(-16.37, -3.61), true, false, 1, {}},
    {"fractional, clipped", QImage::Format_RGB32, QTransform::fromTranslate(-0.5, 0.25), true, true, 0.7, {5, 20, 300, 170}},
    {"scaled", QImage::Format_ARGB32_Premultiplied, QTransform(0.73, 0, 0, 1.37, 3.3, -7.9), true, true, 0.9, {}},
    {"mirrored", QImage::Format_ARGB32_Premultiplied, QTransform(1, 0, 0, -1, 0, 330), false, true, 1, {0, 40, 320, 290}},
    {"rotated", QImage::Format_ARGB32_Premultiplied, QTransform().translate(60, 10).rotate(9), true, true, 0.8, {}},
};

// Each call starts from the same patterned canvas, so two results differ only by what draw did.
// The pattern also reveals overlaps: black at alpha 40 takes a backdrop of 200 to about 169, but
// painted twice to about 142.
QImage painted(const Setting& s, const std::function<void(QPainter&)>& draw) {
    QImage canvas = pattern(320, 330, s.canvas);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, s.antialiased);
    p.setRenderHint(QPainter::SmoothPixmapTransform, s.smooth);
    // Set before the transform, so the clip is in canvas pixels and does not move with the
    // drawing.
    if (!s.clip.isEmpty()) p.setClipRect(s.clip);
    p.setTransform(s.transform);
    p.setOpacity(s.opacity);
    draw(p);
    // Painting must be finished before the canvas is handed back.
    p.end();
    return canvas;
}

}  // namespace

TEST(BandedPaint, FillsAndDrawsAsOneCallDoes) {
    const QImage opaque = pattern(230, 260, QImage::Format_RGB32);
    const QImage translucent = pattern(230, 260, QImage::Format_ARGB32_Premultiplied);
    // once is the reference and banded must make the same draw with the same arguments. The
    // lambdas capture the locals by reference, so the table can't outlive this test.
    struct Draw {
        std::string name;
        std::function<void(QPainter&)> once, banded;
    };
    const QRectF thin(40.6, -3.2, 2.5, 320.9), block(10.25, 7.5, 200.5, 250.3), exact(3, 2, 150, 300);
    const QColor glow(0, 0, 0, 40), solid(200, 30, 90);
    // The copy past the source asks for 300 by 400 from (-10, 100) of a 230 by 260 picture, so
    // only columns 0 to 229 and rows 100 to 259 exist. The scaled pictures stretch by uneven
    // factors, such as 260 rows to 300.7, so a band's share of the source need not end on a whole
    // row.
    const Draw draws[] = {
        {"thin translucent line", [&](QPainter& p) { p.fillRect(thin, glow); },
         [&](QPainter& p) { BandedPaint::fillRect(p, thin, glow); }},
        {"translucent block", [&](QPainter& p) { p.fillRect(block, glow); },
         [&](QPainter& p) { BandedPaint::fillRect(p, block, glow); }},
        {"solid on whole pixels", [&](QPainter& p) { p.fillRect(exact, solid); },
         [&](QPainter& p) { BandedPaint::fillRect(p, exact, solid); }},
        {"short fill", [&](QPainter& p) { p.fillRect(QRectF(5.5, 5.5, 90, 30), glow); },
         [&](QPainter& p) { BandedPaint::fillRect(p, QRectF(5.5, 5.5, 90, 30), glow); }},
        {"opaque copy", [&](QPainter& p) { p.drawImage(QPoint(7, 11), opaque, QRect(4, 3, 200, 240)); },
         [&](QPainter& p) { BandedPaint::drawImage(p, QPoint(7, 11), opaque, QRect(4, 3, 200, 240)); }},
        {"translucent copy", [&](QPainter& p) { p.drawImage(QPoint(-5, 20), translucent, translucent.rect()); },
         [&](QPainter& p) { BandedPaint::drawImage(p, QPoint(-5, 20), translucent, translucent.rect()); }},
        {"copy past the source", [&](QPainter& p) { p.drawImage(QPoint(0, 0), opaque, QRect(-10, 100, 300, 400)); },
         [&](QPainter& p) { BandedPaint::drawImage(p, QPoint(0, 0), opaque, QRect(-10, 100, 300, 400)); }},
        {"scaled picture", [&](QPainter& p) { p.drawImage(QRectF(12.5, 4.25, 290.3, 300.7), opaque, QRectF(opaque.rect())); },
         [&](QPainter& p) { BandedPaint::drawImage(p, QRectF(12.5, 4.25, 290.3, 300.7), opaque, QRectF(opaque.rect())); }},
        {"part of a picture", [&](QPainter& p) { p.drawImage(QRectF(0, 0, 150, 200), translucent, QRectF(20.5, 10, 100, 180)); },
         [&](QPainter& p) { BandedPaint::drawImage(p, QRectF(0, 0, 150, 200), translucent, QRectF(20.5, 10, 100, 180)); }},
    };
    for (const Setting& s : kSettings)
        for (const Draw& d : draws) {
            const QImage want = painted(s, d.once);
            const QImage got = painted(s, d.banded);
            // Compared without tolerance: one pixel off by one level fails the pair.
            EXPECT_TRUE(want == got) << d.name << " / " << s.name;
            // Two draws that both painted nothing would be equal too, so the reference must differ
            // from the bare canvas. The size here has to match the one in painted, or this check
            // would pass whatever was drawn.
            EXPECT_FALSE(want == pattern(320, 330, s.canvas)) << d.name << " / " << s.name << ": drew nothing";
        }
}
