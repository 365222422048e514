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

    // The filter of one axis: for each output sample, the first source sample and the weights
    // (summing to 1 << kWeightBits) of the ones from there on, edge samples folded in.
    struct Axis {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<int16_t> weights;  // `taps` per output sample, zero past its count
        int taps = 0;
    };
    static constexpr int kWeightBits = 14;
    // A tent over `source` samples for `target` ones, centres mapped onto centres, as wide as
    // the source span per output sample and never narrower than one sample each side; `taps`
    // is rounded up to a multiple of `tapMultiple`.
    static Axis makeAxis(int source, int target, int tapMultiple);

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
    // Colour conversion in fixed point, applied to values with 7 fraction bits.
    int lumaOffset_ = 0, lumaGain_ = 0, redV_ = 0, greenU_ = 0, greenV_ = 0, blueU_ = 0;
    // One row each: the vertical pass's (source width, padded for the last window), the
    // horizontal pass's (output width; chroma doubled to every column), and 32-bit sums.
    std::vector<int16_t> columnsY_, columnsU_, columnsV_;
    std::vector<int16_t> rowY_, rowU_, rowV_;
    std::vector<int32_t> sums_;
};

}  // namespace platform::media
