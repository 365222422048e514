#include "platform/media/FrameShrinker.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::media {

namespace {

constexpr int kWeightBits = FrameShrinker::kWeightBits;
// The passes keep 7 fraction bits: a value of 255 is 32640, which still fits the signed 16-bit
// lanes that the horizontal pass multiplies in pairs.
constexpr int kFractionBits = 7;
constexpr int kHalf = 128 << kFractionBits;
// Colour coefficients carry this many bits; with the values' 7 the sums stay within 32 bits.
constexpr int kColourBits = 14;

// Vector builds spread the rows' loops over AVX2 where the processor has it; the same code
// compiled for the x86-64 baseline runs elsewhere.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORVIK_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVIK_ROW_CLONES
#endif

// One output row of one plane from `n` source rows: the weighted sum, 7 fraction bits kept.
template <int N>
ORVIK_ROW_CLONES void verticalFixed(const uint8_t* const* rows, const int16_t* weights, int width,
                                    int16_t* __restrict out) {
    const uint8_t* __restrict r0 = rows[0];
    const uint8_t* __restrict r1 = rows[N > 1 ? 1 : 0];
    const uint8_t* __restrict r2 = rows[N > 2 ? 2 : 0];
    const uint8_t* __restrict r3 = rows[N > 3 ? 3 : 0];
    const int w0 = weights[0], w1 = N > 1 ? weights[1] : 0, w2 = N > 2 ? weights[2] : 0, w3 = N > 3 ? weights[3] : 0;
    constexpr int shift = kWeightBits - kFractionBits;
    for (int x = 0; x < width; ++x) {
        int s = (1 << (shift - 1)) + w0 * r0[x];
        if constexpr (N > 1) s += w1 * r1[x];
        if constexpr (N > 2) s += w2 * r2[x];
        if constexpr (N > 3) s += w3 * r3[x];
        out[x] = static_cast<int16_t>(s >> shift);
    }
}

// More than four rows: summed four at a time through `sums`.
ORVIK_ROW_CLONES void verticalMany(const uint8_t* const* rows, const int16_t* weights, int n, int width,
                                   int32_t* __restrict sums, int16_t* __restrict out) {
    constexpr int shift = kWeightBits - kFractionBits;
    for (int x = 0; x < width; ++x) sums[x] = 1 << (shift - 1);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const uint8_t* __restrict r0 = rows[k];
        const uint8_t* __restrict r1 = rows[k + 1];
        const uint8_t* __restrict r2 = rows[k + 2];
        const uint8_t* __restrict r3 = rows[k + 3];
        const int w0 = weights[k], w1 = weights[k + 1], w2 = weights[k + 2], w3 = weights[k + 3];
        for (int x = 0; x < width; ++x) sums[x] += w0 * r0[x] + w1 * r1[x] + w2 * r2[x] + w3 * r3[x];
    }
    for (; k < n; ++k) {
        const uint8_t* __restrict r = rows[k];
        const int w = weights[k];
        for (int x = 0; x < width; ++x) sums[x] += w * r[x];
    }
    for (int x = 0; x < width; ++x) out[x] = static_cast<int16_t>(sums[x] >> shift);
}

void verticalPass(const uint8_t* const* rows, const int16_t* weights, int n, int width, int32_t* sums, int16_t* out) {
    switch (n) {
    case 1: verticalFixed<1>(rows, weights, width, out); break;
    case 2: verticalFixed<2>(rows, weights, width, out); break;
    case 3: verticalFixed<3>(rows, weights, width, out); break;
    case 4: verticalFixed<4>(rows, weights, width, out); break;
    default: verticalMany(rows, weights, n, width, sums, out); break;
    }
}

// One output row from the vertical pass's row: each output sample's window of `taps` values.
// `Doubled` writes every sample to two neighbouring columns (chroma at half the width).
template <bool Doubled>
void horizontalScalar(const int16_t* in, const FrameShrinker::Axis& axis, int from, int to, int16_t* out) {
    const int taps = axis.taps;
    for (int i = from; i < to; ++i) {
        const int16_t* window = in + axis.first[std::size_t(i)];
        const int16_t* w = axis.weights.data() + std::size_t(i) * std::size_t(taps);
        int s = 1 << (kWeightBits - 1);
        for (int t = 0; t < taps; ++t) s += w[t] * window[t];
        const auto v = static_cast<int16_t>(s >> kWeightBits);
        if constexpr (Doubled) {
            out[2 * i] = v;
            out[2 * i + 1] = v;
        } else {
            out[i] = v;
        }
    }
}

#if defined(__SSE2__)
// Four sums of products (one output sample each, as pairs from _mm_madd_epi16) rounded to
// four 16-bit samples.
inline __m128i roundFour(__m128i sums) {
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kWeightBits - 1))), kWeightBits);
}

template <bool Doubled>
inline void storeFour(__m128i values32, int16_t* out, int i) {
    const __m128i v = _mm_packs_epi32(values32, values32);
    if constexpr (Doubled)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(v, v));
    else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), v);
}

// Windows of four: two output samples per multiply.
template <bool Doubled>
int horizontalFour(const int16_t* in, const FrameShrinker::Axis& axis, int count, int16_t* out) {
    const int* first = axis.first.data();
    const int16_t* weights = axis.weights.data();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[i])),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[i + 1])));
        const __m128i b = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[i + 2])),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[i + 3])));
        const __m128i pa = _mm_madd_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * i)));
        const __m128i pb = _mm_madd_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * i + 8)));
        // pa = a0 a1 b0 b1, pb = c0 c1 d0 d1 (halves of each sample's sum)
        const __m128 fa = _mm_castsi128_ps(pa), fb = _mm_castsi128_ps(pb);
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
        storeFour<Doubled>(roundFour(_mm_add_epi32(even, odd)), out, i);
    }
    return i;
}

// Windows of a multiple of eight: one multiply per eight taps, four samples reduced together.
template <bool Doubled>
int horizontalEights(const int16_t* in, const FrameShrinker::Axis& axis, int count, int16_t* out) {
    const int* first = axis.first.data();
    const int taps = axis.taps;
    const int16_t* weights = axis.weights.data();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p[4];
        for (int k = 0; k < 4; ++k) {
            const int16_t* window = in + first[i + k];
            const int16_t* w = weights + std::size_t(i + k) * std::size_t(taps);
            __m128i s = _mm_setzero_si128();
            for (int t = 0; t < taps; t += 8)
                s = _mm_add_epi32(s, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + t)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t))));
            p[k] = s;
        }
        const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(p[0], p[1]), _mm_unpackhi_epi32(p[0], p[1]));
        const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(p[2], p[3]), _mm_unpackhi_epi32(p[2], p[3]));
        const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        storeFour<Doubled>(roundFour(sums), out, i);
    }
    return i;
}
#endif

template <bool Doubled>
void horizontalPass(const int16_t* in, const FrameShrinker::Axis& axis, int count, int16_t* out) {
    int done = 0;
#if defined(__SSE2__)
    if (axis.taps == 4)
        done = horizontalFour<Doubled>(in, axis, count, out);
    else if (axis.taps % 8 == 0)
        done = horizontalEights<Doubled>(in, axis, count, out);
#endif
    horizontalScalar<Doubled>(in, axis, done, count, out);
}

// Finished rows of Y, U and V (7 fraction bits, chroma on every column) to B, G, R, 255. The
// values are rounded to whole steps and each term of the sum to the step below, as the former
// path's 8-bit 4:2:2 picture and swscale's conversion of it had them: taking over from it, the
// preview keeps its colours to the step (exact rounding would shift them by a step on average).
ORVIK_ROW_CLONES void toBgra(const int16_t* __restrict y, const int16_t* __restrict u, const int16_t* __restrict v,
                             int width, int lumaOffset, int lumaGain, int redV, int greenU, int greenV, int blueU,
                             uint32_t* __restrict out) {
    constexpr int shift = kColourBits + kFractionBits;
    constexpr int half = 1 << (kFractionBits - 1);
    for (int x = 0; x < width; ++x) {
        const int l = ((((y[x] + half) >> kFractionBits) << kFractionBits) - lumaOffset) * lumaGain >> shift;
        const int cb = (((u[x] + half) >> kFractionBits) << kFractionBits) - kHalf;
        const int cr = (((v[x] + half) >> kFractionBits) << kFractionBits) - kHalf;
        const int r = std::clamp(l + (redV * cr >> shift), 0, 255);
        const int g = std::clamp(l + (-greenU * cb >> shift) + (-greenV * cr >> shift), 0, 255);
        const int b = std::clamp(l + (blueU * cb >> shift), 0, 255);
        out[x] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

bool acceptedSize(int w, int h) { return w > 0 && h > 0 && av_image_check_size(unsigned(w), unsigned(h), 0, nullptr) == 0; }

}  // namespace

FrameShrinker::Axis FrameShrinker::makeAxis(int source, int target, int tapMultiple) {
    Axis axis;
    const std::size_t n = std::size_t(target);
    axis.first.resize(n);
    axis.count.resize(n);
    const double ratio = double(source) / double(target);
    const double reach = std::max(1.0, ratio);
    std::vector<std::vector<double>> folded(n);
    int most = 1;
    for (std::size_t i = 0; i < n; ++i) {
        // The output sample's centre on the source grid.
        const double centre = (double(i) + 0.5) * ratio - 0.5;
        const int from = static_cast<int>(std::floor(centre - reach)) + 1;
        const int to = static_cast<int>(std::ceil(centre + reach)) - 1;
        const int first = std::clamp(from, 0, source - 1), last = std::clamp(to, 0, source - 1);
        std::vector<double>& w = folded[i];
        w.assign(std::size_t(last - first + 1), 0.0);
        for (int j = from; j <= to; ++j) {
            const double weight = 1.0 - std::abs(double(j) - centre) / reach;
            if (weight > 0) w[std::size_t(std::clamp(j, 0, source - 1) - first)] += weight;
        }
        axis.first[i] = first;
        most = std::max(most, last - first + 1);
    }
    axis.taps = (most + tapMultiple - 1) / tapMultiple * tapMultiple;
    axis.weights.assign(n * std::size_t(axis.taps), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<double>& w = folded[i];
        double total = 0;
        for (double x : w) total += x;
        int16_t* out = axis.weights.data() + i * std::size_t(axis.taps);
        int sum = 0;
        std::size_t largest = 0;
        for (std::size_t t = 0; t < w.size(); ++t) {
            out[t] = static_cast<int16_t>(std::lround(w[t] / total * (1 << kWeightBits)));
            sum += out[t];
            if (w[t] > w[largest]) largest = t;
        }
        // The rounding's remainder goes to the largest weight: a flat picture stays flat.
        out[largest] = static_cast<int16_t>(out[largest] + (1 << kWeightBits) - sum);
        axis.count[i] = static_cast<int>(w.size());
    }
    return axis;
}

void FrameShrinker::prepare(const Key& key) {
    key_ = key;
    prepared_ = true;
    const int sourceCW = (key.sourceW + 1) / 2, sourceCH = (key.sourceH + 1) / 2;
    const int chromaW = (key.width + 1) / 2;
    // The horizontal windows are read four or eight at a time.
    lumaX_ = makeAxis(key.sourceW, key.width, 4);
    if (lumaX_.taps > 4) lumaX_ = makeAxis(key.sourceW, key.width, 8);
    lumaY_ = makeAxis(key.sourceH, key.height, 1);
    // Chroma stays at half the width, as a 4:2:2 picture has it, and comes to every row; its
    // samples sit at the centres of their own grid, as swscale places a 4:2:0 source's.
    chromaX_ = makeAxis(sourceCW, chromaW, 4);
    if (chromaX_.taps > 4) chromaX_ = makeAxis(sourceCW, chromaW, 8);
    chromaY_ = makeAxis(sourceCH, key.height, 1);

    // Room past the last source column for the last window's zero-weighted taps.
    columnsY_.assign(std::size_t(key.sourceW + lumaX_.taps + 8), 0);
    columnsU_.assign(std::size_t(sourceCW + chromaX_.taps + 8), 0);
    columnsV_.assign(columnsU_.size(), 0);
    rowY_.assign(std::size_t(key.width + 8), 0);
    rowU_.assign(std::size_t(2 * chromaW + 8), 0);
    rowV_.assign(rowU_.size(), 0);
    sums_.assign(std::size_t(key.sourceW), 0);

    const int* c = sws_getCoefficients(key.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : key.colorspace);
    // swscale's table: red from V, blue from U, green from U and V, for limited-range chroma.
    double crv = c[0] / 65536.0, cbu = c[1] / 65536.0, cgu = c[2] / 65536.0, cgv = c[3] / 65536.0, cy = 1.0;
    if (key.fullRange) {
        crv *= 224.0 / 255;
        cbu *= 224.0 / 255;
        cgu *= 224.0 / 255;
        cgv *= 224.0 / 255;
    } else {
        cy = 255.0 / 219;
    }
    const double one = 1 << kColourBits;
    lumaOffset_ = key.fullRange ? 0 : 16 << kFractionBits;
    lumaGain_ = static_cast<int>(std::lround(cy * one));
    redV_ = static_cast<int>(std::lround(crv * one));
    blueU_ = static_cast<int>(std::lround(cbu * one));
    greenU_ = static_cast<int>(std::lround(cgu * one));
    greenV_ = static_cast<int>(std::lround(cgv * one));
}

bool FrameShrinker::shrink(const Planar420& source, int colorspace, bool fullRange, uint8_t* out, int outStride,
                           int width, int height) {
    if (!acceptedSize(source.width, source.height) || !acceptedSize(width, height) || !out) return false;
    const int sourceCW = (source.width + 1) / 2, sourceCH = (source.height + 1) / 2;
    if (!source.planes[0] || !source.planes[1] || !source.planes[2] || source.strides[0] < source.width ||
        source.strides[1] < sourceCW || source.strides[2] < sourceCW || outStride / 4 < width)
        return false;
    const Key key{source.width, source.height, width, height, colorspace, fullRange};
    if (!prepared_ || !(key == key_)) prepare(key);

    const int chromaW = (width + 1) / 2;
    const uint8_t* rows[64];
    std::vector<const uint8_t*> manyRows;
    auto vertical = [&](const uint8_t* plane, int stride, int planeH, const Axis& axis, int y, int planeW,
                        std::vector<int16_t>& columns) {
        const int n = axis.count[std::size_t(y)];
        const uint8_t** list = rows;
        if (n > 64) {
            manyRows.resize(std::size_t(n));
            list = manyRows.data();
        }
        const int first = axis.first[std::size_t(y)];
        for (int k = 0; k < n; ++k)
            list[k] = plane + std::ptrdiff_t(std::min(first + k, planeH - 1)) * std::ptrdiff_t(stride);
        verticalPass(list, axis.weights.data() + std::size_t(y) * std::size_t(axis.taps), n, planeW, sums_.data(),
                     columns.data());
        // The last column repeated under the last window's zero-weighted reach.
        std::fill(columns.begin() + planeW, columns.end(), columns[std::size_t(planeW - 1)]);
    };
    for (int y = 0; y < height; ++y) {
        vertical(source.planes[0], source.strides[0], source.height, lumaY_, y, source.width, columnsY_);
        vertical(source.planes[1], source.strides[1], sourceCH, chromaY_, y, sourceCW, columnsU_);
        vertical(source.planes[2], source.strides[2], sourceCH, chromaY_, y, sourceCW, columnsV_);
        horizontalPass<false>(columnsY_.data(), lumaX_, width, rowY_.data());
        horizontalPass<true>(columnsU_.data(), chromaX_, chromaW, rowU_.data());
        horizontalPass<true>(columnsV_.data(), chromaX_, chromaW, rowV_.data());
        toBgra(rowY_.data(), rowU_.data(), rowV_.data(), width, lumaOffset_, lumaGain_, redV_, greenU_, greenV_, blueU_,
               reinterpret_cast<uint32_t*>(out + std::ptrdiff_t(y) * std::ptrdiff_t(outStride)));
    }
    return true;
}

}  // namespace platform::media
