#include "platform/media/ColorCube.h"

#include "platform/media/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {
constexpr int kScale = 255 * 64;
}

ColorCube::ColorCube(std::span<const float> table, int dimension) {
    if (dimension < 2) return;
    const std::size_t entries = static_cast<std::size_t>(dimension) * dimension * dimension;
    if (table.size() < entries * 4) return;
    n_ = dimension;
    lattice_.resize(entries * 4);
    for (std::size_t i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) {
            const float v = table[i * 4 + c];
            const double clamped = std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0;
            lattice_[i * 4 + c] = static_cast<std::int32_t>(std::lround(clamped * kScale));
        }
    for (int v = 0; v < 256; ++v) {
        const double pos = static_cast<double>(v) * (n_ - 1) / 255.0;
        const int i = std::min(static_cast<int>(pos), n_ - 2);
        index_[v] = i;
        weight_[v] = static_cast<std::int32_t>(std::lround((pos - i) * 256));
    }
}

void ColorCube::applyRows(std::uint32_t* bits, std::ptrdiff_t stride, int width, int first, int last) const {
    const std::int32_t* L = lattice_.data();
    const std::ptrdiff_t dr = 4, dg = 4 * static_cast<std::ptrdiff_t>(n_), db = dg * n_;
    auto lerp = [](std::int32_t a, std::int32_t b, std::int32_t w) { return a + (((b - a) * w) >> 8); };
    for (int y = first; y < last; ++y) {
        std::uint32_t* row = bits + y * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            if (a == 0) continue;
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a != 255) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            const std::int32_t wr = weight_[r], wg = weight_[g], wb = weight_[b];
            const std::int32_t* c000 = L + index_[b] * db + index_[g] * dg + index_[r] * dr;
            std::uint32_t out[3];
            for (int c = 0; c < 3; ++c) {
                const std::int32_t* q = c000 + c;
                const std::int32_t x00 = lerp(q[0], q[dr], wr), x10 = lerp(q[dg], q[dg + dr], wr);
                const std::int32_t x01 = lerp(q[db], q[db + dr], wr), x11 = lerp(q[db + dg], q[db + dg + dr], wr);
                const std::int32_t v = lerp(lerp(x00, x10, wg), lerp(x01, x11, wg), wb);
                out[c] = static_cast<std::uint32_t>(std::clamp((v + 32) >> 6, 0, 255));
            }
            if (a != 255)
                for (std::uint32_t& o : out) o = (o * a + 127) / 255;
            row[x] = (a << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
        }
    }
}

void ColorCube::apply(QImage& image, int threads) const {
    if (image.isNull() || lattice_.empty()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Straight alpha is looked up as it is; an opaque format has alpha 255 everywhere.
    const bool straight = image.format() == QImage::Format_ARGB32;
    if (straight) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    const int width = image.width();
    parallelRows(image.height(), threads, [&](int first, int last) { applyRows(bits, stride, width, first, last); });
    if (straight) image = image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace platform::media
