#pragma once
// Gaussian-looking blurs of premultiplied ARGB pictures (three box passes), for the text's
// soft shadow and its blur animation.

#include <QColor>
#include <QImage>


namespace tavlen::TextBlur {

// Blurs every channel in place; `sigma` in pixels, nothing happens below 0.5.
void gaussian(QImage& image, double sigma);
// The shadow a picture casts: its alpha in `color`, blurred, worked out at 1/`factor` of
// the picture's size (to be drawn scaled up by it).
struct Shadow {
    QImage picture;
    int factor = 1;
};
// Reuses `out`'s picture when it already has the size.
void shadow(const QImage& picture, const QColor& color, double sigma, Shadow& out);

}  // namespace tavlen::TextBlur
