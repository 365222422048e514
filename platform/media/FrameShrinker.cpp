#include "platform/media/FrameShrinker.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVIK_HAS_AVX2_PATH 1
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace platform::media {

namespace {

constexpr int kWeightBits = FrameShrinker::kWeightBits;
// The passes keep 7 fraction bits: a value of 255 is 32640, which still fits the signed 16-bit
// lanes that the horizontal pass multiplies in pairs.
constexpr int kFractionBits = 7;
// Colour coefficients carry this many bits: the largest, blue from U, stays within 16.
constexpr int kColourBits = 13;

// Vector builds spread the rows' loops over AVX2 where the processor has it; the same code
// compiled for the x86-64 baseline runs elsewhere.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORVIK_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVIK_ROW_CLONES
#endif

// One output row of one plane from `n` source rows, 7 fraction bits kept. Each product is the
// high half of 16 bits by 16 (the pixel as its high byte, the weight in 1/65536), which vector
// units do sixteen at a time; a truncated product is less than 1/256 of a step low.
inline uint16_t weighed(uint8_t pixel, uint16_t weight) {
    return static_cast<uint16_t>((uint32_t(uint16_t(pixel << 8)) * weight) >> 16);
}

template <int N, class Out>
ORVIK_ROW_CLONES void verticalFixed(const uint8_t* const* rows, const uint16_t* weights, int width,
                                    Out* __restrict out) {
    const uint8_t* __restrict r0 = rows[0];
    const uint8_t* __restrict r1 = rows[N > 1 ? 1 : 0];
    const uint8_t* __restrict r2 = rows[N > 2 ? 2 : 0];
    const uint8_t* __restrict r3 = rows[N > 3 ? 3 : 0];
    const uint16_t w0 = weights[0], w1 = weights[N > 1 ? 1 : 0], w2 = weights[N > 2 ? 2 : 0],
                   w3 = weights[N > 3 ? 3 : 0];
    for (int x = 0; x < width; ++x) {
        // Bytes are rounded to whole steps, 16-bit values to 7 fraction bits.
        constexpr int shift = sizeof(Out) == 1 ? 8 : 1;
        if constexpr (N == 1) {
            out[x] = static_cast<Out>(sizeof(Out) == 1 ? r0[x] : r0[x] << kFractionBits);
        } else {
            uint16_t s = static_cast<uint16_t>((1 << (shift - 1)) + weighed(r0[x], w0) + weighed(r1[x], w1));
            if constexpr (N > 2) s = static_cast<uint16_t>(s + weighed(r2[x], w2));
            if constexpr (N > 3) s = static_cast<uint16_t>(s + weighed(r3[x], w3));
            out[x] = static_cast<Out>(s >> shift);
        }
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

// Into 16-bit values, or into bytes when `bytes` is given (then `out` is only room to work in).
void verticalPass(const uint8_t* const* rows, const int16_t* weights, int n, int width, int32_t* sums, int16_t* out,
                  uint8_t* bytes) {
    // Weights in 1/65536; a whole one (a single row) is copied.
    uint16_t wide[4] = {};
    for (int k = 0; k < std::min(n, 4); ++k) wide[k] = static_cast<uint16_t>(std::min(int(weights[k]) * 4, 65535));
    if (bytes && n <= 4) {
        switch (n) {
        case 1: verticalFixed<1>(rows, wide, width, bytes); break;
        case 2: verticalFixed<2>(rows, wide, width, bytes); break;
        case 3: verticalFixed<3>(rows, wide, width, bytes); break;
        default: verticalFixed<4>(rows, wide, width, bytes); break;
        }
        return;
    }
    switch (n) {
    case 1: verticalFixed<1>(rows, wide, width, out); break;
    case 2: verticalFixed<2>(rows, wide, width, out); break;
    case 3: verticalFixed<3>(rows, wide, width, out); break;
    case 4: verticalFixed<4>(rows, wide, width, out); break;
    default: verticalMany(rows, weights, n, width, sums, out); break;
    }
    if (bytes)
        for (int x = 0; x < width; ++x)
            bytes[x] = static_cast<uint8_t>((out[x] + (1 << (kFractionBits - 1))) >> kFractionBits);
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

#if defined(ORVIK_HAS_AVX2_PATH)
// The halves of the sums of output samples at + 0, 1 | at + 2, 3 of one row from windows of
// four: each pair of neighbours' windows comes from one 16-byte load and one shuffle.
__attribute__((target("avx2"))) inline __m256i fourOfRow(const int16_t* row, const int* at, __m256i shuffle,
                                                         __m256i weight) {
    const __m256i pairs =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[0]))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[2])), 1);
    return _mm256_madd_epi16(_mm256_shuffle_epi8(pairs, shuffle), weight);
}

// Windows of four, eight output samples at a time, of two rows that share the filter (the two
// chroma planes, two luma rows): the positions, shuffles and weights are loaded once for both.
template <bool Doubled>
__attribute__((target("avx2"))) int horizontalPairs(const int16_t* const in[2], const FrameShrinker::Axis& axis,
                                                    int count, int16_t* const out[2]) {
    const int* first = axis.first.data();
    const int16_t* weights = axis.weights.data();
    const uint8_t* shuffles = axis.pairShuffles.data();
    const __m256i round = _mm256_set1_epi32(1 << (kWeightBits - 1));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i shuffleA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles + 8 * i));
        const __m256i shuffleB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles + 8 * i + 32));
        const __m256i weightA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 4 * i));
        const __m256i weightB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 4 * i + 16));
        for (int r = 0; r < 2; ++r) {
            // Sums of i, i+1, i+4, i+5 | i+2, i+3, i+6, i+7.
            const __m256i sums = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_hadd_epi32(fourOfRow(in[r], first + i, shuffleA, weightA),
                                                   fourOfRow(in[r], first + i + 4, shuffleB, weightB)),
                                 round),
                kWeightBits);
            // As 16-bit pairs (i, i+1) (i+4, i+5) .. | (i+2, i+3) (i+6, i+7) ..; put in order.
            const __m128i v = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_packs_epi32(sums, sums), order));
            if constexpr (Doubled) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + 2 * i), _mm_unpacklo_epi16(v, v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + 2 * i + 8), _mm_unpackhi_epi16(v, v));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + i), v);
            }
        }
    }
    return i;
}

// Rows rounded to bytes, in the blocks of eight of `axis`: one 16-byte load per block and row,
// then per tap a shuffle that puts each sample's pixel in the high byte of its 16-bit lane and
// the high half of its product with the weight. Two rows share the block's shuffles and weights.
template <bool Doubled>
__attribute__((target("avx2"))) void horizontalBytes(const uint8_t* const in[2], const FrameShrinker::Axis& axis,
                                                     int16_t* const out[2]) {
    const int* first = axis.first.data();
    const __m128i one = _mm_set1_epi16(1);
    for (std::size_t b = 0; b < axis.blockStarts.size(); ++b) {
        const int i = axis.blockStarts[b];
        const auto* shuffles = reinterpret_cast<const __m128i*>(axis.blockShuffles.data() + 64 * b);
        const auto* weights = reinterpret_cast<const __m128i*>(axis.blockWeights.data() + 32 * b);
        const __m128i s0 = _mm_loadu_si128(shuffles), s1 = _mm_loadu_si128(shuffles + 1);
        const __m128i s2 = _mm_loadu_si128(shuffles + 2), s3 = _mm_loadu_si128(shuffles + 3);
        const __m128i w0 = _mm_loadu_si128(weights), w1 = _mm_loadu_si128(weights + 1);
        const __m128i w2 = _mm_loadu_si128(weights + 2), w3 = _mm_loadu_si128(weights + 3);
        for (int r = 0; r < 2; ++r) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[r] + first[i]));
            __m128i sum = _mm_add_epi16(_mm_mulhi_epu16(_mm_shuffle_epi8(pixels, s0), w0),
                                        _mm_mulhi_epu16(_mm_shuffle_epi8(pixels, s1), w1));
            sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mulhi_epu16(_mm_shuffle_epi8(pixels, s2), w2),
                                                   _mm_mulhi_epu16(_mm_shuffle_epi8(pixels, s3), w3)));
            // From 1/256 of a step to 7 fraction bits.
            const __m128i v = _mm_srli_epi16(_mm_add_epi16(sum, one), 1);
            if constexpr (Doubled) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + 2 * i), _mm_unpacklo_epi16(v, v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + 2 * i + 8), _mm_unpackhi_epi16(v, v));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + i), v);
            }
        }
    }
}

std::atomic<bool> baselineOnly{false};

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has && !baselineOnly.load(std::memory_order_relaxed);
}
#endif

// Two rows through the same filter.
template <bool Doubled>
void horizontalPass(const int16_t* const in[2], const FrameShrinker::Axis& axis, int count, int16_t* const out[2]) {
    int done = 0;
#if defined(ORVIK_HAS_AVX2_PATH)
    if (!axis.pairShuffles.empty() && hasAvx2()) done = horizontalPairs<Doubled>(in, axis, count, out);
#endif
    for (int r = 0; r < 2; ++r) {
        int from = done;
#if defined(__SSE2__)
        if (from == 0 && axis.taps == 4)
            from = horizontalFour<Doubled>(in[r], axis, count, out[r]);
        else if (from == 0 && axis.taps % 8 == 0)
            from = horizontalEights<Doubled>(in[r], axis, count, out[r]);
#endif
        horizontalScalar<Doubled>(in[r], axis, from, count, out[r]);
    }
}

// Finished rows of Y, U and V (7 fraction bits, chroma on every column) to B, G, R, 255. The
// values are rounded to whole steps and each term of the sum to the step below, as the former
// path's 8-bit 4:2:2 picture and swscale's conversion of it had them: taking over from it, the
// preview keeps its colours to the step (exact rounding would shift them by a step on average).
// A term is the high half of a 16-bit product, a step being 8 units of the value and the
// coefficients carrying 13 bits, so the vector code and the scalar tail give the same bytes.
inline int term(int eighths, int coefficient) { return (eighths * coefficient) >> 16; }

#if defined(ORVIK_HAS_AVX2_PATH)
// Sixteen values of 7 fraction bits rounded to whole steps.
__attribute__((target("avx2"))) inline __m256i wholeSteps(const int16_t* values, __m256i round) {
    return _mm256_srai_epi16(_mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values)), round),
                             kFractionBits);
}

// Sixteen pixels at a time; returns the pixels done.
__attribute__((target("avx2"))) int toBgraAvx2(const int16_t* y, const int16_t* u, const int16_t* v, int width,
                                               const FrameShrinker::Colour& c, uint32_t* out) {
    const __m256i round = _mm256_set1_epi16(1 << (kFractionBits - 1)), centre = _mm256_set1_epi16(128);
    const __m256i offset = _mm256_set1_epi16(int16_t(c.lumaOffset)), gain = _mm256_set1_epi16(c.lumaGain);
    const __m256i redV = _mm256_set1_epi16(c.redV), blueU = _mm256_set1_epi16(c.blueU);
    const __m256i greenU = _mm256_set1_epi16(int16_t(-c.greenU)), greenV = _mm256_set1_epi16(int16_t(-c.greenV));
    const __m256i opaque = _mm256_set1_epi16(255);
    // Within each half: the first eight bytes' values and the second eight's interleaved.
    const __m256i interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2,
                                                10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i l = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(wholeSteps(y + x, round), offset), 3), gain);
        const __m256i cb = _mm256_slli_epi16(_mm256_sub_epi16(wholeSteps(u + x, round), centre), 3);
        const __m256i cr = _mm256_slli_epi16(_mm256_sub_epi16(wholeSteps(v + x, round), centre), 3);
        const __m256i b = _mm256_add_epi16(l, _mm256_mulhi_epi16(cb, blueU));
        const __m256i g = _mm256_add_epi16(_mm256_add_epi16(l, _mm256_mulhi_epi16(cb, greenU)), _mm256_mulhi_epi16(cr, greenV));
        const __m256i r = _mm256_add_epi16(l, _mm256_mulhi_epi16(cr, redV));
        // Per half (pixels 0-7 | 8-15): B then G bytes, R then 255; interleaved to BG and RA.
        const __m256i bg = _mm256_shuffle_epi8(_mm256_packus_epi16(b, g), interleave);
        const __m256i ra = _mm256_shuffle_epi8(_mm256_packus_epi16(r, opaque), interleave);
        const __m256i low = _mm256_unpacklo_epi16(bg, ra), high = _mm256_unpackhi_epi16(bg, ra);
        auto* to = reinterpret_cast<__m256i*>(out + x);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
    return x;
}
#endif

void toBgra(const int16_t* y, const int16_t* u, const int16_t* v, int width, const FrameShrinker::Colour& c,
            uint32_t* out) {
    constexpr int half = 1 << (kFractionBits - 1);
    int x = 0;
#if defined(ORVIK_HAS_AVX2_PATH)
    if (hasAvx2()) x = toBgraAvx2(y, u, v, width, c, out);
#endif
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi16(half), centre = _mm_set1_epi16(128), offset = _mm_set1_epi16(int16_t(c.lumaOffset));
    const __m128i gain = _mm_set1_epi16(c.lumaGain), redV = _mm_set1_epi16(c.redV), blueU = _mm_set1_epi16(c.blueU);
    const __m128i greenU = _mm_set1_epi16(int16_t(-c.greenU)), greenV = _mm_set1_epi16(int16_t(-c.greenV));
    const __m128i opaque = _mm_set1_epi8(-1);
    // Eight pixels' B, G and R as 16-bit values, not yet clamped.
    auto eight = [&](int at, __m128i& b, __m128i& g, __m128i& r) {
        auto steps = [&](const int16_t* row) {
            return _mm_srai_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), round),
                                  kFractionBits);
        };
        const __m128i l = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(steps(y), offset), 3), gain);
        const __m128i cb = _mm_slli_epi16(_mm_sub_epi16(steps(u), centre), 3);
        const __m128i cr = _mm_slli_epi16(_mm_sub_epi16(steps(v), centre), 3);
        b = _mm_add_epi16(l, _mm_mulhi_epi16(cb, blueU));
        g = _mm_add_epi16(_mm_add_epi16(l, _mm_mulhi_epi16(cb, greenU)), _mm_mulhi_epi16(cr, greenV));
        r = _mm_add_epi16(l, _mm_mulhi_epi16(cr, redV));
    };
    for (; x + 16 <= width; x += 16) {
        __m128i b0, g0, r0, b1, g1, r1;
        eight(x, b0, g0, r0);
        eight(x + 8, b1, g1, r1);
        const __m128i b = _mm_packus_epi16(b0, b1), g = _mm_packus_epi16(g0, g1), r = _mm_packus_epi16(r0, r1);
        const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
        const __m128i raLow = _mm_unpacklo_epi8(r, opaque), raHigh = _mm_unpackhi_epi8(r, opaque);
        auto* to = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(bgLow, raLow));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(bgLow, raLow));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
    }
#endif
    for (; x < width; ++x) {
        const int l = term((((y[x] + half) >> kFractionBits) - c.lumaOffset) * 8, c.lumaGain);
        const int cb = (((u[x] + half) >> kFractionBits) - 128) * 8, cr = (((v[x] + half) >> kFractionBits) - 128) * 8;
        const int r = std::clamp(l + term(cr, c.redV), 0, 255);
        const int g = std::clamp(l + term(cb, -c.greenU) + term(cr, -c.greenV), 0, 255);
        const int b = std::clamp(l + term(cb, c.blueU), 0, 255);
        out[x] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

bool acceptedSize(int w, int h) { return w > 0 && h > 0 && av_image_check_size(unsigned(w), unsigned(h), 0, nullptr) == 0; }

}  // namespace

void FrameShrinker::keepToBaseline(bool keep) {
#if defined(ORVIK_HAS_AVX2_PATH)
    baselineOnly.store(keep, std::memory_order_relaxed);
#else
    (void)keep;
#endif
}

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
    if (axis.taps == 4 && n >= 8) {
        // Blocks of eight from the start, the last one ending at the last sample (overlapping
        // the one before where the count is no multiple of eight).
        for (std::size_t start = 0; start + 8 <= n; start += 8) axis.blockStarts.push_back(int(start));
        if (n % 8 != 0) axis.blockStarts.push_back(int(n - 8));
        axis.blockShuffles.assign(axis.blockStarts.size() * 64, 0x80);
        axis.blockWeights.assign(axis.blockStarts.size() * 32, 0);
        for (std::size_t b = 0; b < axis.blockStarts.size(); ++b) {
            const auto start = std::size_t(axis.blockStarts[b]);
            const std::size_t shuffleAt = 64 * b, weightAt = 32 * b;
            if (axis.first[start + 7] + 3 - axis.first[start] > 15) {
                axis.blockStarts.clear();
                axis.blockShuffles.clear();
                axis.blockWeights.clear();
                break;
            }
            for (std::size_t k = 0; k < 8; ++k)
                for (std::size_t t = 0; t < 4; ++t) {
                    axis.blockShuffles[shuffleAt + 16 * t + 2 * k + 1] =
                        static_cast<uint8_t>(axis.first[start + k] + int(t) - axis.first[start]);
                    axis.blockWeights[weightAt + 8 * t + k] =
                        static_cast<uint16_t>(std::min(axis.weights[4 * (start + k) + t] * 4, 65535));
                }
        }
    }
    if (axis.taps == 4) {
        // Pairs of neighbours, the last one short of a partner paired with itself.
        axis.pairShuffles.assign((n + 1) / 2 * 16, 0);
        for (std::size_t pair = 0; pair * 2 < n; ++pair) {
            const std::size_t a = 2 * pair, b = std::min(a + 1, n - 1);
            const int offset = axis.first[b] - axis.first[a];
            if (offset > 4) {
                axis.pairShuffles.clear();
                break;
            }
            uint8_t* shuffle = axis.pairShuffles.data() + 16 * pair;
            for (int t = 0; t < 8; ++t) {
                const int sample = t < 4 ? t : offset + t - 4;
                shuffle[2 * t] = static_cast<uint8_t>(2 * sample);
                shuffle[2 * t + 1] = static_cast<uint8_t>(2 * sample + 1);
            }
        }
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
    for (auto& columns : columnsY_) columns.assign(std::size_t(key.sourceW + lumaX_.taps + 8), 0);
#if defined(ORVIK_HAS_AVX2_PATH)
    lumaBytes_ = !lumaX_.blockStarts.empty() && hasAvx2();
    chromaBytes_ = !chromaX_.blockStarts.empty() && hasAvx2();
#endif
    // Room for the 16 bytes read from a block's first sample.
    for (auto& bytes : bytesY_) bytes.assign(lumaBytes_ ? std::size_t(key.sourceW + 16) : 0, 0);
    bytesU_.assign(chromaBytes_ ? std::size_t(sourceCW + 16) : 0, 0);
    bytesV_.assign(bytesU_.size(), 0);
    columnsU_.assign(std::size_t(sourceCW + chromaX_.taps + 8), 0);
    columnsV_.assign(columnsU_.size(), 0);
    for (auto& row : rowY_) row.assign(std::size_t(key.width + 8), 0);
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
    colour_.lumaOffset = key.fullRange ? 0 : 16;
    colour_.lumaGain = static_cast<int16_t>(std::lround(cy * one));
    colour_.redV = static_cast<int16_t>(std::lround(crv * one));
    colour_.blueU = static_cast<int16_t>(std::lround(std::min(cbu * one, 32767.0)));
    colour_.greenU = static_cast<int16_t>(std::lround(cgu * one));
    colour_.greenV = static_cast<int16_t>(std::lround(cgv * one));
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
                        std::vector<int16_t>& columns, std::vector<uint8_t>& bytes) {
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
                     columns.data(), bytes.empty() ? nullptr : bytes.data());
        // The last column repeated under the last window's zero-weighted reach.
        if (bytes.empty()) std::fill(columns.begin() + planeW, columns.end(), columns[std::size_t(planeW - 1)]);
    };
    auto horizontal = [](bool inBytes, auto doubled, const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                         const std::vector<uint8_t>& bytesA, const std::vector<uint8_t>& bytesB, const Axis& axis,
                         int count, int16_t* const into[2]) {
        constexpr bool twice = decltype(doubled)::value;
#if defined(ORVIK_HAS_AVX2_PATH)
        if (inBytes) {
            const uint8_t* const in[2] = {bytesA.data(), bytesB.data()};
            horizontalBytes<twice>(in, axis, into);
            return;
        }
#else
        (void)inBytes;
        (void)bytesA;
        (void)bytesB;
#endif
        const int16_t* const in[2] = {a.data(), b.data()};
        horizontalPass<twice>(in, axis, count, into);
    };
    int16_t* const chromaOut[2] = {rowU_.data(), rowV_.data()};
    int16_t* const lumaOut[2] = {rowY_[0].data(), rowY_[1].data()};
    for (int y = 0; y < height; y += 2) {
        // Two rows at a time, the last one twice when the height is odd.
        const int second = std::min(y + 1, height - 1);
        vertical(source.planes[0], source.strides[0], source.height, lumaY_, y, source.width, columnsY_[0], bytesY_[0]);
        vertical(source.planes[0], source.strides[0], source.height, lumaY_, second, source.width, columnsY_[1],
                 bytesY_[1]);
        horizontal(lumaBytes_, std::false_type{}, columnsY_[0], columnsY_[1], bytesY_[0], bytesY_[1], lumaX_, width,
                   lumaOut);
        for (int k = 0; k < 2 && y + k < height; ++k) {
            vertical(source.planes[1], source.strides[1], sourceCH, chromaY_, y + k, sourceCW, columnsU_, bytesU_);
            vertical(source.planes[2], source.strides[2], sourceCH, chromaY_, y + k, sourceCW, columnsV_, bytesV_);
            horizontal(chromaBytes_, std::true_type{}, columnsU_, columnsV_, bytesU_, bytesV_, chromaX_, chromaW,
                       chromaOut);
            toBgra(rowY_[k].data(), rowU_.data(), rowV_.data(), width, colour_,
                   reinterpret_cast<uint32_t*>(out + std::ptrdiff_t(y + k) * std::ptrdiff_t(outStride)));
        }
    }
    return true;
}

}  // namespace platform::media
