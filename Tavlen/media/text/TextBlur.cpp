#include "Tavlen/media/text/TextBlur.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavlen::TextBlur {

namespace {

// Radii of three boxes whose repeated average approximates a Gaussian of `sigma`.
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

// An 8-bit picture of `C` interleaved channels, `stride` bytes a row.
struct Plane {
    std::uint8_t* data;
    int width, height, stride, channels;
};

// One box average along the rows, then along the columns; outside counts as zero. The
// column pass keeps one running sum per column so that it walks memory row by row.
void boxPass(const Plane& p, int radius, std::vector<std::uint8_t>& copy, std::vector<std::uint32_t>& sums) {
    if (radius <= 0) return;
    const int c = p.channels, w = p.width, h = p.height;
    const std::uint32_t width = static_cast<std::uint32_t>(2 * radius + 1);
    // Dividing by the box width as a multiply and a shift (sums stay below 2^16 · 255).
    const std::uint32_t inverse = (65536u + width / 2) / width;
    auto average = [inverse](std::uint32_t sum) { return static_cast<std::uint8_t>(std::min<std::uint32_t>((sum * inverse + 32768u) >> 16, 255u)); };
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(c);
    copy.resize(rowBytes);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = p.data + static_cast<std::ptrdiff_t>(y) * p.stride;
        std::copy(row, row + rowBytes, copy.begin());
        for (int k = 0; k < c; ++k) {
            std::uint32_t sum = 0;
            for (int x = 0; x < std::min(radius, w); ++x) sum += copy[static_cast<std::size_t>(x * c + k)];
            for (int x = 0; x < w; ++x) {
                if (x + radius < w) sum += copy[static_cast<std::size_t>((x + radius) * c + k)];
                row[x * c + k] = average(sum);
                if (x - radius >= 0) sum -= copy[static_cast<std::size_t>((x - radius) * c + k)];
            }
        }
    }
    copy.resize(rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        std::copy(p.data + static_cast<std::ptrdiff_t>(y) * p.stride, p.data + static_cast<std::ptrdiff_t>(y) * p.stride + rowBytes,
                  copy.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y)));
    sums.assign(rowBytes, 0);
    auto source = [&](int y) { return copy.data() + rowBytes * static_cast<std::size_t>(y); };
    for (int y = 0; y < std::min(radius, h); ++y)
        for (std::size_t i = 0; i < rowBytes; ++i) sums[i] += source(y)[i];
    for (int y = 0; y < h; ++y) {
        if (y + radius < h) {
            const std::uint8_t* add = source(y + radius);
            for (std::size_t i = 0; i < rowBytes; ++i) sums[i] += add[i];
        }
        std::uint8_t* out = p.data + static_cast<std::ptrdiff_t>(y) * p.stride;
        for (std::size_t i = 0; i < rowBytes; ++i) out[i] = average(sums[i]);
        if (y - radius >= 0) {
            const std::uint8_t* sub = source(y - radius);
            for (std::size_t i = 0; i < rowBytes; ++i) sums[i] -= sub[i];
        }
    }
}

void blurPlane(const Plane& p, double sigma) {
    thread_local std::vector<std::uint8_t> copy;
    thread_local std::vector<std::uint32_t> sums;
    for (int radius : boxRadii(sigma)) boxPass(p, radius, copy, sums);
    // Kept for the next frame, unless a large picture would hold its memory afterwards.
    if (copy.capacity() > (std::size_t{16} << 20)) std::vector<std::uint8_t>().swap(copy);
}

}  // namespace

void gaussian(QImage& image, double sigma) {
    if (!(sigma >= 0.5) || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurPlane({image.bits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()), 4}, sigma);
}

void shadow(const QImage& picture, const QColor& color, double sigma, Shadow& out) {
    // Only the alpha is blurred; a wide blur is worked out at a half or a quarter of the
    // size, where it costs a quarter or a sixteenth, and is drawn back smoothly scaled.
    const int shift = sigma >= 6 ? 2 : sigma >= 2 ? 1 : 0;
    const int factor = 1 << shift;
    const int w = picture.width(), h = picture.height();
    const int pw = (w + factor - 1) / factor, ph = (h + factor - 1) / factor;
    // Kept between calls: an animated text asks for the same sizes every frame.
    thread_local std::vector<std::uint32_t> sums;
    thread_local std::vector<std::uint8_t> alpha;
    sums.assign(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0);
    const auto* bits = picture.constBits();
    const auto line = static_cast<std::size_t>(picture.bytesPerLine());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(bits + line * static_cast<std::size_t>(y));
        std::uint32_t* sum = sums.data() + static_cast<std::size_t>(y >> shift) * static_cast<std::size_t>(pw);
        for (int x = 0; x < w; ++x) sum[x >> shift] += row[x] >> 24;
    }
    const auto strength = static_cast<std::uint32_t>(color.alpha());
    const std::uint32_t divisor = 255u * static_cast<std::uint32_t>(factor * factor);
    alpha.resize(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) alpha[i] = static_cast<std::uint8_t>((sums[i] * strength + divisor / 2) / divisor);
    blurPlane({alpha.data(), pw, ph, pw, 1}, sigma / factor);

    if (out.picture.size() != QSize(pw, ph) || out.picture.format() != QImage::Format_ARGB32_Premultiplied)
        out.picture = QImage(pw, ph, QImage::Format_ARGB32_Premultiplied);
    out.factor = factor;
    const std::uint32_t red = static_cast<std::uint32_t>(color.red()), green = static_cast<std::uint32_t>(color.green()),
                        blue = static_cast<std::uint32_t>(color.blue());
    for (int y = 0; y < ph; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.picture.scanLine(y));
        const std::uint8_t* a = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pw);
        for (int x = 0; x < pw; ++x) {
            const std::uint32_t v = a[x];
            row[x] = (v << 24) | (((red * v + 127) / 255) << 16) | (((green * v + 127) / 255) << 8) | ((blue * v + 127) / 255);
        }
    }
}

}  // namespace tavlen::TextBlur
