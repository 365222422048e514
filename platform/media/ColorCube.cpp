#include "platform/media/ColorCube.h"

#include "platform/media/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::media {

namespace {
// The red, green and blue of a lattice point (and its pad), worked on side by side.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes point(const float* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline Lanes mix(Lanes a, Lanes b, float w) { return a + (b - a) * w; }

constexpr float kTruncationLift = 1.0f / 512;

// Colours graded before in the same run of rows, found by a hash of the pixel. A picture
// repeats its colours far beyond runs of equal neighbours (flat areas a row apart, graphics,
// titles, bars), and a lookup costs a fraction of the interpolation. Transparent pixels are
// never looked up, so 0 marks an empty slot.
constexpr int kSeenBits = 12;
struct SeenColours {
    std::uint32_t in[1 << kSeenBits] = {};
    std::uint32_t out[1 << kSeenBits];
    static std::uint32_t slot(std::uint32_t p) { return (p * 2654435761u) >> (32 - kSeenBits); }
};
}  // namespace

ColorCube::ColorCube(std::span<const float> table, int dimension) {
    if (dimension < 2) return;
    const std::size_t entries = static_cast<std::size_t>(dimension) * dimension * dimension;
    if (table.size() < entries * 4) return;
    n_ = dimension;
    lattice_.resize(entries * 4);
    for (std::size_t i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) {
            const float v = table[i * 4 + c];
            const float clamped = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
            // Scaled to 8-bit steps. The export's lut3d cuts its result down to the step below;
            // the preview does the same so that both show the same colours. The small lift keeps
            // a value that is a whole step in exact arithmetic on that step despite float error.
            lattice_[i * 4 + c] = clamped * 255.0f + kTruncationLift;
        }
    for (int v = 0; v < 256; ++v) {
        const double pos = static_cast<double>(v) * (n_ - 1) / 255.0;
        const int i = std::min(static_cast<int>(pos), n_ - 2);
        index_[v] = i;
        weight_[v] = static_cast<float>(pos - i);
    }
}

void ColorCube::applyRows(const std::uint32_t* in, std::uint32_t* out, std::ptrdiff_t stride, int width, int first,
                          int last) const {
    const float* L = lattice_.data();
    const std::ptrdiff_t dr = 4, dg = 4 * static_cast<std::ptrdiff_t>(n_), db = dg * n_;
    SeenColours seen;
    for (int y = first; y < last; ++y) {
        const std::uint32_t* from = in + y * stride;
        std::uint32_t* row = out + y * stride;
        // A pixel like the one before it (flat areas, titles, screen pictures) takes its result
        // again; a transparent one stays as it is, so the run starts as if after one.
        std::uint32_t lastIn = 0, lastOut = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = from[x];
            if (p == lastIn) {
                row[x] = lastOut;
                continue;
            }
            const std::uint32_t a = p >> 24;
            if (a == 0) {
                row[x] = lastIn = lastOut = p;
                continue;
            }
            const std::uint32_t at = SeenColours::slot(p);
            if (seen.in[at] == p) {
                row[x] = lastOut = seen.out[at];
                lastIn = p;
                continue;
            }
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a != 255) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            const float wr = weight_[r], wg = weight_[g], wb = weight_[b];
            const float* q = L + index_[b] * db + index_[g] * dg + index_[r] * dr;
            // The three channels at once: along red, then green, then blue.
            const Lanes x00 = mix(point(q), point(q + dr), wr), x10 = mix(point(q + dg), point(q + dg + dr), wr);
            const Lanes x01 = mix(point(q + db), point(q + db + dr), wr);
            const Lanes x11 = mix(point(q + db + dg), point(q + db + dg + dr), wr);
            const Lanes v = mix(mix(x00, x10, wg), mix(x01, x11, wg), wb);
            // Every lattice value lies in 0...255 (and the lift), and so does what lies between them.
            std::uint32_t out[3] = {static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                                    static_cast<std::uint32_t>(v[2])};
            for (std::uint32_t& o : out) o = std::min<std::uint32_t>(o, 255);
            if (a != 255)
                for (std::uint32_t& o : out) o = (o * a + 127) / 255;
            row[x] = (a << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
            lastIn = p;
            lastOut = row[x];
            seen.in[at] = p;
            seen.out[at] = lastOut;
        }
    }
}

int ColorCube::threadsFor(int wanted, int width, int height) {
    if (wanted > 0) return wanted;
    const long long pixels = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
    return static_cast<int>(std::clamp<long long>(pixels / kPixelsPerThread, 1, 8));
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
    parallelRows(image.height(), threadsFor(threads, width, image.height()),
                 [&](int first, int last) { applyRows(bits, bits, stride, width, first, last); });
    if (straight) image = image.convertToFormat(QImage::Format_ARGB32);
}

bool ColorCube::applyInto(const QImage& source, QImage& into, int threads) const {
    const QImage::Format format = source.format();
    if (source.isNull() || (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) ||
        into.format() != format || into.size() != source.size() || into.bytesPerLine() != source.bytesPerLine())
        return false;
    auto* out = reinterpret_cast<std::uint32_t*>(into.bits());  // detaches before the source is read
    if (lattice_.empty()) {
        std::memcpy(out, source.constBits(), static_cast<std::size_t>(source.sizeInBytes()));
        return true;
    }
    const auto* in = reinterpret_cast<const std::uint32_t*>(source.constBits());
    const std::ptrdiff_t stride = source.bytesPerLine() / 4;
    const int width = source.width();
    parallelRows(source.height(), threadsFor(threads, width, source.height()),
                 [&](int first, int last) { applyRows(in, out, stride, width, first, last); });
    return true;
}

}  // namespace platform::media
