#pragma once
// The blur and mosaic of picture covers, on premultiplied ARGB buffers, split by rows over a
// few threads. Edges repeat their outermost pixels, so a covered area never darkens at its
// border.
#include <QImage>

namespace platform::media {

// Gaussian blur of standard deviation `sigma` pixels (three box passes).
void gaussianBlur(QImage& image, double sigma, int threads = 0);
// Blocks of `block` × `block` pixels from the top-left corner, each the average of its pixels.
void pixellate(QImage& image, int block, int threads = 0);

}  // namespace platform::media
