/*
 * Blurs or pixellates a picture in place, averaging the four 8-bit channels of premultiplied
 * pixels separately. Both filters first bring the picture into that format, which the caller then
 * sees too, and split the work into bands for several threads. The blur runs a sliding box average
 * along all rows and then all columns, three times over; the mosaic needs one pass over its
 * blocks.
 */
#include "platform/media/CoverFilters.h"

#include "platform/media/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform::media {

namespace {

// One box pass of radius r along a line of `n` pixels read `stride` pixels apart, into `out`.
void boxLine(const std::uint32_t* in, std::uint32_t* out, int n, std::ptrdiff_t stride, int r) {
    // The window holds 2r + 1 pixels, and its sum is updated by one pixel entering and one
    // leaving. With r = 1 and values 10, 20, 30 the first sum is 10 + 10 + 20 = 40, giving 13, and
    // the next is 60, giving 20. The output must not overlap the input, because pixels already
    // passed are read again when they leave.
    const int w = 2 * r + 1;
    std::uint32_t sum[4] = {0, 0, 0, 0};
    auto px = [&](int i) { return in[std::clamp(i, 0, n - 1) * stride]; };
    for (int i = -r; i <= r; ++i) {
        const std::uint32_t p = px(i);
        for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
    }
    for (int i = 0; i < n; ++i) {
        std::uint32_t v = 0;
        for (int c = 0; c < 4; ++c) v |= ((sum[c] + w / 2) / w) << (8 * c);
        out[i] = v;
        const std::uint32_t add = px(i + r + 1), sub = px(i - r);
        // The difference may wrap below zero, but unsigned arithmetic brings the sum back to its
        // true value.
        for (int c = 0; c < 4; ++c) sum[c] += ((add >> (8 * c)) & 0xFF) - ((sub >> (8 * c)) & 0xFF);
    }
}

}  // namespace

// The box radius is rounded to whole pixels: sigma 4 asks for a width of about 8.06, which becomes
// r = 4 and a box of 9.
void gaussianBlur(QImage& image, double sigma, int threads) {
    if (image.isNull() || !(sigma > 0.3)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = image.width(), H = image.height();
    // Three box passes whose variances add up to sigma².
    const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(12.0 * sigma * sigma / 3 + 1) - 1) / 2)));
    // Taking the writable pointer here detaches shared pixel data once, before any band starts
    // writing.
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    for (int pass = 0; pass < 3; ++pass) {
        parallelRows(H, threads, [&](int a, int b) {
            std::vector<std::uint32_t> line(static_cast<std::size_t>(W));
            for (int y = a; y < b; ++y) {
                boxLine(bits + y * stride, line.data(), W, 1, r);
                std::copy(line.begin(), line.end(), bits + y * stride);
            }
        });
        // Bands are columns this time. They read what the row pass wrote, so that pass has to be
        // complete.
        parallelRows(W, threads, [&](int a, int b) {
            std::vector<std::uint32_t> line(static_cast<std::size_t>(H));
            for (int x = a; x < b; ++x) {
                boxLine(bits + x, line.data(), H, stride, r);
                for (int y = 0; y < H; ++y) bits[y * stride + x] = line[static_cast<std::size_t>(y)];
            }
        });
    }
}

void pixellate(QImage& image, int block, int threads) {
    if (image.isNull() || block < 2) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = image.width(), H = image.height();
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    // Rounded up so a partial last row of blocks counts: height 10 with blocks of 4 gives 3.
    // Splitting by block rows keeps each block within one band.
    const int rows = (H + block - 1) / block;
    parallelRows(rows, threads, [&](int a, int b) {
        for (int by = a; by < b; ++by) {
            const int y0 = by * block, y1 = std::min(H, y0 + block);
            for (int x0 = 0; x0 < W; x0 += block) {
                const int x1 = std::min(W, x0 + block);
                std::uint64_t sum[4] = {0, 0, 0, 0};
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const std::uint32_t p = bits[y * stride + x];
                        for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                    }
                // Blocks cut off by the right or bottom edge are divided by the pixels they really
                // hold.
                const std::uint64_t n = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
                std::uint32_t v = 0;
                for (int c = 0; c < 4; ++c) v |= static_cast<std::uint32_t>((sum[c] + n / 2) / n) << (8 * c);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) bits[y * stride + x] = v;
            }
        }
    });
}

}  // namespace platform::media
