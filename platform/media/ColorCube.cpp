#include "platform/media/ColorCube.h"

#include "platform/media/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::media {

namespace {
// The red, green and blue of a lattice point (and the next point's red, never used), worked on
// side by side.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes point(const float* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline Lanes mix(Lanes a, Lanes b, float w) { return a + (b - a) * w; }
using Whole = std::int32_t __attribute__((vector_size(16)));

constexpr float kTruncationLift = 1.0f / 512;

// Colours graded before in the same run of rows, found by a hash of the pixel. A picture
// repeats its colours far beyond runs of equal neighbours (flat areas a row apart, graphics,
// titles, bars), and a lookup costs a fraction of the interpolation. Transparent pixels are
// looked up like any other: 0 marks an empty slot, and transparent black is graded to itself.
constexpr int kSeenBits = 12;
struct SeenColours {
    std::uint32_t in[1 << kSeenBits] = {};
    std::uint32_t out[1 << kSeenBits] = {};  // read for every pixel, so never left unset
    static std::uint32_t slot(std::uint32_t p) { return (p * 2654435761u) >> (32 - kSeenBits); }
};
}  // namespace

ColorCube::ColorCube(std::span<const float> table, int dimension) {
    if (dimension < 2) return;
    const std::size_t entries = static_cast<std::size_t>(dimension) * dimension * dimension;
    if (table.size() < entries * 4) return;
    n_ = dimension;
    // Three values a point, with no pad: the lattice is read at random, a cell at a time, and a
    // quarter fewer bytes stay in the cache. One spare value at the end lets the last point be
    // read four lanes wide.
    lattice_.assign(entries * 3 + 1, 0.0f);
    for (std::size_t i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) {
            const float v = table[i * 4 + c];
            const float clamped = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
            // Scaled to 8-bit steps. The export's lut3d cuts its result down to the step below;
            // the preview does the same so that both show the same colours. The small lift keeps
            // a value that is a whole step in exact arithmetic on that step despite float error.
            lattice_[i * 3 + c] = clamped * 255.0f + kTruncationLift;
        }
    stepG_ = 3 * static_cast<std::ptrdiff_t>(n_);
    stepB_ = stepG_ * n_;
    for (int v = 0; v < 256; ++v) {
        const double pos = static_cast<double>(v) * (n_ - 1) / 255.0;
        const int i = std::min(static_cast<int>(pos), n_ - 2);
        offsetR_[v] = 3 * i;
        offsetG_[v] = static_cast<std::int32_t>(stepG_) * i;
        offsetB_[v] = static_cast<std::int32_t>(stepB_) * i;
        weight_[v] = static_cast<float>(pos - i);
    }
}

// Inlined into the row loop, its one caller.
[[gnu::always_inline]] inline std::uint32_t ColorCube::interpolate(std::uint32_t p) const {
    const std::uint32_t a = p >> 24;
    std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 255) [[unlikely]] {
        if (a == 0) return p;  // transparent: nothing to grade
        r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    }
    const float* q = lattice_.data() + offsetB_[b] + offsetG_[g] + offsetR_[r];
    const std::ptrdiff_t dr = 3, dg = stepG_, db = stepB_;
    const float wr = weight_[r], wg = weight_[g], wb = weight_[b];
    // The three channels at once: along red, then green, then blue.
    const Lanes x00 = mix(point(q), point(q + dr), wr), x10 = mix(point(q + dg), point(q + dg + dr), wr);
    const Lanes x01 = mix(point(q + db), point(q + db + dr), wr);
    const Lanes x11 = mix(point(q + db + dg), point(q + db + dg + dr), wr);
    const Lanes v = mix(mix(x00, x10, wg), mix(x01, x11, wg), wb);
    // Every lattice value lies in 0...255 (and the lift), and so does what lies between them:
    // truncating all lanes at once cuts each down to its step, as one at a time would.
    Whole o = __builtin_convertvector(v, Whole);
    const Whole top = {255, 255, 255, 255};
    o = o > top ? top : o;
    std::uint32_t out[3] = {static_cast<std::uint32_t>(o[0]), static_cast<std::uint32_t>(o[1]),
                            static_cast<std::uint32_t>(o[2])};
    if (a != 255) [[unlikely]]
        for (std::uint32_t& c : out) c = (c * a + 127) / 255;
    return (a << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

void ColorCube::applyRows(const std::uint32_t* in, std::uint32_t* out, std::ptrdiff_t stride, int width, int first,
                          int last) const {
    SeenColours seen;  // transparent black, the empty mark, is found graded to itself
    for (int y = first; y < last; ++y) {
        const std::uint32_t* from = in + y * stride;
        std::uint32_t* row = out + y * stride;
        // A pixel like the one before it (flat areas, titles, screen pictures) takes its result
        // again, else one graded before in these rows. Both are looked at for every pixel and
        // the one branch left is the rare one that grades: a picture's runs and repeats follow
        // no pattern a branch predictor could learn, and a wrong guess costs about what a
        // lookup does.
        std::uint32_t lastIn = 0, lastOut = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = from[x];
            const std::uint32_t at = SeenColours::slot(p);
            const std::uint32_t seenIn = seen.in[at], seenOut = seen.out[at];
            const bool again = p == lastIn;
            std::uint32_t result = again ? lastOut : seenOut;
            if (!again & (seenIn != p)) [[unlikely]] {
                result = interpolate(p);
                seen.in[at] = p;
                seen.out[at] = result;
            }
            row[x] = result;
            lastIn = p;
            lastOut = result;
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
