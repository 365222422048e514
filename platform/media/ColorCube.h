#pragma once
// A colour cube applied to a picture: every pixel's colour looked up in a lattice of
// `dimension`³ output colours (red varying fastest, then green, then blue; four floats an
// entry, the fourth unused) with trilinear interpolation between the eight points around it,
// as ffmpeg's lut3d does with interp=trilinear. The lookup works on the stored (gamma-encoded)
// values; premultiplied pixels that are not opaque are unpremultiplied around it.
#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

namespace platform::media {

class ColorCube {
public:
    // `table` holds dimension³ × 4 floats; a smaller table or a dimension below 2 makes a cube
    // that changes nothing.
    ColorCube(std::span<const float> table, int dimension);

    int dimension() const { return n_; }
    bool isIdentity() const { return lattice_.empty(); }
    // Applies the cube in place, rows split over `threads` threads (0: as many as the picture's
    // size is worth, up to the cores).
    void apply(QImage& image, int threads = 0) const;
    // Grades `source` into `into`, which has its size, format and row length, in one pass: the
    // pixels of copying it there and applying. Only for the formats graded in place as they are
    // (premultiplied ARGB32 and RGB32); false, with nothing written, otherwise.
    bool applyInto(const QImage& source, QImage& into, int threads = 0) const;
    // The threads `apply` asks for: `wanted` when positive; else one for each 512 × 512 pixels
    // (starting a thread costs about what the lookups of that many pixels take, so a picture
    // of preview size is graded on the calling thread), at most eight.
    static int threadsFor(int wanted, int width, int height);
    static constexpr long long kPixelsPerThread = 512 * 512;

private:
    int n_ = 0;
    // Per lattice point red, green, blue as 8-bit values plus the lift that keeps whole steps
    // whole, three floats a point and one spare at the end: the channels are interpolated side
    // by side, four lanes read from each point.
    std::vector<float> lattice_;
    // Floats from one lattice point to the next along green and along blue.
    std::ptrdiff_t stepG_ = 0, stepB_ = 0;
    // Per 8-bit input value: where its lower lattice point starts along each channel, in floats,
    // and the weight of the upper one (0...1).
    std::int32_t offsetR_[256] = {}, offsetG_[256] = {}, offsetB_[256] = {};
    float weight_[256] = {};

    // One pixel's graded colour, worked out.
    std::uint32_t interpolate(std::uint32_t p) const;

    // Rows [first, last) of `in` graded into `out` (the same memory for in place).
    void applyRows(const std::uint32_t* in, std::uint32_t* out, std::ptrdiff_t stride, int width, int first,
                   int last) const;
};

}  // namespace platform::media
