#include "Tavlen/media/text/TextBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavlen::TextBlur {

namespace {

// Widths of three boxes whose repeated average approximates a Gaussian of `sigma`.
std::array<int, 3> boxRadii(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a row (or column) of `count` pixels `stride` apart, outside counting
// as transparent.
void boxLine(std::uint32_t* line, int count, int stride, int radius, std::vector<std::uint32_t>& scratch) {
    if (radius <= 0 || count <= 0) return;
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) scratch[static_cast<std::size_t>(i)] = line[i * stride];
    const int width = 2 * radius + 1;
    std::uint32_t sum[4] = {0, 0, 0, 0};
    auto add = [&](int i, int sign) {
        if (i < 0 || i >= count) return;
        const std::uint32_t p = scratch[static_cast<std::size_t>(i)];
        for (int c = 0; c < 4; ++c) sum[c] += static_cast<std::uint32_t>(sign) * ((p >> (8 * c)) & 0xff);
    };
    for (int i = -radius; i < radius; ++i) add(i, 1);
    for (int i = 0; i < count; ++i) {
        add(i + radius, 1);
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) out |= ((sum[c] + static_cast<std::uint32_t>(width / 2)) / static_cast<std::uint32_t>(width)) << (8 * c);
        line[i * stride] = out;
        add(i - radius, -1);
    }
}

}  // namespace

void gaussian(QImage& image, double sigma) {
    if (!(sigma >= 0.5) || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> scratch;
    for (int radius : boxRadii(sigma)) {
        for (int y = 0; y < h; ++y) boxLine(pixels + y * stride, w, 1, radius, scratch);
        for (int x = 0; x < w; ++x) boxLine(pixels + x, h, stride, radius, scratch);
    }
}

QImage shadow(const QImage& picture, const QColor& color, double sigma) {
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb tint = color.rgba();
    const double alpha = qAlpha(tint) / 255.0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int a = static_cast<int>(std::lround(qAlpha(in[x]) * alpha));
            o[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), a));
        }
    }
    gaussian(out, sigma);
    return out;
}

}  // namespace tavlen::TextBlur
