#pragma once
// Gaussian-looking blurs of premultiplied ARGB pictures (three box passes), for the text's
// soft shadow and its blur animation.

#include <QColor>
#include <QImage>

namespace tavlen::TextBlur {

// Blurs every channel in place; `sigma` in pixels, nothing happens below 0.5.
void gaussian(QImage& image, double sigma);
// The picture's alpha in `color`, blurred: the shadow that the picture casts.
QImage shadow(const QImage& picture, const QColor& color, double sigma);

}  // namespace tavlen::TextBlur
