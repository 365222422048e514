#include "platform/media/ColorCube.h"

#include "platform/media/ParallelRows.h"

#include <immintrin.h>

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

bool hasWideVectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// The pixel's unpremultiplied channels, 0...255.
struct Channels {
    std::uint32_t a, r, g, b;
};
inline Channels channelsOf(std::uint32_t p) {
    Channels c{p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    if (c.a != 255) {
        c.r = std::min<std::uint32_t>(255, (c.r * 255 + c.a / 2) / c.a);
        c.g = std::min<std::uint32_t>(255, (c.g * 255 + c.a / 2) / c.a);
        c.b = std::min<std::uint32_t>(255, (c.b * 255 + c.a / 2) / c.a);
    }
    return c;
}

// The interpolated channels (within 0...255 and the lift, see the constructor) as a pixel
// again, premultiplied by `a`.
inline std::uint32_t pixelOf(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    std::uint32_t out[3] = {std::min<std::uint32_t>(r, 255), std::min<std::uint32_t>(g, 255), std::min<std::uint32_t>(b, 255)};
    if (a != 255)
        for (std::uint32_t& o : out) o = (o * a + 127) / 255;
    return (a << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}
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
            const Channels c = channelsOf(p);
            const float wr = weight_[c.r], wg = weight_[c.g], wb = weight_[c.b];
            const float* q = L + index_[c.b] * db + index_[c.g] * dg + index_[c.r] * dr;
            // The three channels at once: along red, then green, then blue.
            const Lanes x00 = mix(point(q), point(q + dr), wr), x10 = mix(point(q + dg), point(q + dg + dr), wr);
            const Lanes x01 = mix(point(q + db), point(q + db + dr), wr);
            const Lanes x11 = mix(point(q + db + dg), point(q + db + dg + dr), wr);
            const Lanes v = mix(mix(x00, x10, wg), mix(x01, x11, wg), wb);
            // Every lattice value lies in 0...255 (and the lift), and so does what lies between them.
            row[x] = pixelOf(a, static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                             static_cast<std::uint32_t>(v[2]));
            lastIn = p;
            lastOut = row[x];
            seen.in[at] = p;
            seen.out[at] = lastOut;
        }
    }
}

// The loop above with the lattice read in pairs: a point and the one after it along red lie side
// by side, so four 256-bit loads bring all eight. Each lane does the very operations of the
// loop above (no fused multiply-add), so every colour comes out the same.
__attribute__((target("avx2"))) void ColorCube::applyRowsWide(const std::uint32_t* in, std::uint32_t* out,
                                                              std::ptrdiff_t stride, int width, int first,
                                                              int last) const {
    const float* L = lattice_.data();
    const std::ptrdiff_t dr = 4, dg = 4 * static_cast<std::ptrdiff_t>(n_), db = dg * n_;
    SeenColours seen;
    for (int y = first; y < last; ++y) {
        const std::uint32_t* from = in + y * stride;
        std::uint32_t* row = out + y * stride;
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
            const Channels c = channelsOf(p);
            const float* q = L + index_[c.b] * db + index_[c.g] * dg + index_[c.r] * dr;
            // [q | q + dr], [q + dg | q + dg + dr], and the same a blue step on.
            const __m256 near0 = _mm256_loadu_ps(q), near1 = _mm256_loadu_ps(q + dg);
            const __m256 far0 = _mm256_loadu_ps(q + db), far1 = _mm256_loadu_ps(q + db + dg);
            // Along red: [x00 | x10] and [x01 | x11].
            const __m256 wr = _mm256_set1_ps(weight_[c.r]);
            const __m256 lo0 = _mm256_permute2f128_ps(near0, near1, 0x20), hi0 = _mm256_permute2f128_ps(near0, near1, 0x31);
            const __m256 lo1 = _mm256_permute2f128_ps(far0, far1, 0x20), hi1 = _mm256_permute2f128_ps(far0, far1, 0x31);
            const __m256 x0 = _mm256_add_ps(lo0, _mm256_mul_ps(_mm256_sub_ps(hi0, lo0), wr));
            const __m256 x1 = _mm256_add_ps(lo1, _mm256_mul_ps(_mm256_sub_ps(hi1, lo1), wr));
            // Along green: [y0 | y1] from [x00 | x01] and [x10 | x11].
            const __m256 g0 = _mm256_permute2f128_ps(x0, x1, 0x20), g1 = _mm256_permute2f128_ps(x0, x1, 0x31);
            const __m256 yv = _mm256_add_ps(g0, _mm256_mul_ps(_mm256_sub_ps(g1, g0), _mm256_set1_ps(weight_[c.g])));
            // Along blue.
            const __m128 y0 = _mm256_castps256_ps128(yv), y1 = _mm256_extractf128_ps(yv, 1);
            const __m128 v = _mm_add_ps(y0, _mm_mul_ps(_mm_sub_ps(y1, y0), _mm_set1_ps(weight_[c.b])));
            const __m128i whole = _mm_cvttps_epi32(v);
            row[x] = pixelOf(a, static_cast<std::uint32_t>(_mm_extract_epi32(whole, 0)),
                             static_cast<std::uint32_t>(_mm_extract_epi32(whole, 1)),
                             static_cast<std::uint32_t>(_mm_extract_epi32(whole, 2)));
            lastIn = p;
            lastOut = row[x];
            seen.in[at] = p;
            seen.out[at] = lastOut;
        }
    }
}

void ColorCube::gradeRows(Lookup lookup, const std::uint32_t* in, std::uint32_t* out, std::ptrdiff_t stride, int width,
                          int first, int last) const {
    if (lookup == Lookup::fastest && hasWideVectors()) applyRowsWide(in, out, stride, width, first, last);
    else applyRows(in, out, stride, width, first, last);
}

int ColorCube::threadsFor(int wanted, int width, int height) {
    if (wanted > 0) return wanted;
    const long long pixels = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
    return static_cast<int>(std::clamp<long long>(pixels / kPixelsPerThread, 1, 8));
}

void ColorCube::apply(QImage& image, int threads, Lookup lookup) const {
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
                 [&](int first, int last) { gradeRows(lookup, bits, bits, stride, width, first, last); });
    if (straight) image = image.convertToFormat(QImage::Format_ARGB32);
}

bool ColorCube::applyInto(const QImage& source, QImage& into, int threads, Lookup lookup) const {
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
                 [&](int first, int last) { gradeRows(lookup, in, out, stride, width, first, last); });
    return true;
}

}  // namespace platform::media
