#pragma once
// Shrinks a decoded 8-bit 4:2:0 picture to opaque BGRA in one pass: the tent filter swscale's
// bilinear scaler uses when shrinking, vertical first so that the horizontal work runs over the
// output rows only, with the colour conversion done on each finished row. The preview's frames
// go through here instead of swscale's scaling pass plus its unscaled conversion.
#include <cstdint>
#include <vector>

namespace platform::media {

// The three planes of a yuv420p picture; the chroma planes are (width+1)/2 × (height+1)/2.
struct Planar420 {
    const uint8_t* planes[3] = {};
    int strides[3] = {};
    int width = 0, height = 0;
};

class FrameShrinker {
public:
    // Writes `width` × `height` pixels as bytes B, G, R, 255 into `out`, `outStride` bytes from one
    // row to the next. `colorspace` is the frame's AVColorSpace (unspecified: swscale's default
    // matrix), `fullRange` for AVCOL_RANGE_JPEG and yuvj420p. False, with nothing written, for
    // sizes a decoder would refuse, strides shorter than a row or missing planes.
    bool shrink(const Planar420& source, int colorspace, bool fullRange, uint8_t* out, int outStride, int width,
                int height);

    // Keeps the hand-written passes to their x86-64 baseline code even where the processor has
    // AVX2, so that the tests judge that code too (the loops the compiler vectorises still take
    // their AVX2 build). Process-wide; not for use while frames are shrunk.
    static void keepToBaseline(bool keep);

    // The filter of one axis: for each output sample, the first source sample and the weights
    // (summing to 1 << kWeightBits) of the ones from there on, edge samples folded in.
    struct Axis {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<int16_t> weights;  // `taps` per output sample, zero past its count
        int taps = 0;
        // Windows of four whose pairs of neighbours lie within eight samples of the pair's first:
        // for each pair, the byte shuffle that picks both windows out of those eight.
        std::vector<uint8_t> pairShuffles;
        // Blocks of eight output samples whose windows of four lie within 16 source samples of
        // the block's first: where each block starts, and per block and tap the byte shuffle
        // that picks each sample's pixel out of those 16 and its weight in 1/65536.
        std::vector<int> blockStarts;
        std::vector<uint8_t> blockShuffles;  // 4 × 16 per block
        std::vector<uint16_t> blockWeights;  // 4 × 8 per block
    };
    static constexpr int kWeightBits = 14;
    // A tent over `source` samples for `target` ones, centres mapped onto centres, as wide as
    // the source span per output sample and never narrower than one sample each side; `taps`
    // is rounded up to a multiple of `tapMultiple`.
    static Axis makeAxis(int source, int target, int tapMultiple);

    // The conversion to RGB for whole steps: luma less its offset times the gain, chroma less
    // its centre times its coefficients (13 fraction bits each).
    struct Colour {
        int lumaOffset = 0;
        int16_t lumaGain = 0, redV = 0, greenU = 0, greenV = 0, blueU = 0;
    };

private:
    struct Key {
        int sourceW = 0, sourceH = 0, width = 0, height = 0, colorspace = -1;
        bool fullRange = false;
        bool operator==(const Key&) const = default;
    };
    void prepare(const Key& key);

    Key key_;
    bool prepared_ = false;
    Axis lumaX_, lumaY_, chromaX_, chromaY_;
    Colour colour_;
    // One row each: the vertical pass's (source width, padded for the last window), the
    // horizontal pass's (output width; chroma doubled to every column), and 32-bit sums.
    // Luma goes two rows at a time.
    std::vector<int16_t> columnsY_[2], columnsU_, columnsV_;
    std::vector<int16_t> rowY_[2], rowU_, rowV_;
    // Where a plane's horizontal filter runs over bytes, its vertical pass rounds to them.
    bool lumaBytes_ = false, chromaBytes_ = false;
    std::vector<uint8_t> bytesY_[2], bytesU_, bytesV_;
    std::vector<int32_t> sums_;
};

}  // namespace platform::media
