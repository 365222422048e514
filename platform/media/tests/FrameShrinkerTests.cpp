/*
 * Checks FrameShrinker, which scales a yuv420p picture to BGRA, against judges that work
 * independently of it. ffmpeg makes the source pictures, which are loaded into planes of exact
 * size; one copy goes through the shrinker, another through swscale's two passes, a
 * double-precision tent filter or ffmpeg's scale filter, and the two BGRA results are compared
 * channel by channel. Further tests spoil the input to prove that the comparison notices, check
 * the filter tables by themselves, and cover refused arguments and a reused shrinker. The last one
 * switches FrameShrinker to its baseline code through a class-wide setting, which has to be
 * switched back before anything else shrinks.
 */
#include "platform/media/FrameShrinker.h"
#include "platform/media/ScalerPadding.h"

#include "SwscaleTwoPass.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

using namespace platform::media;

namespace {

// A yuv420p picture held in planes of exactly their size, so that a read past one is caught
// by the sanitizer build.
struct Picture {
    // Default members describe an empty picture, which is also what load returns when the file has
    // the wrong length.
    int width = 0, height = 0;
    std::vector<uint8_t> planes[3];

    // The view borrows the vectors' memory, so the Picture has to outlive it and its planes must
    // not be resized meanwhile. Chroma rows are half the width rounded up: a 641-pixel picture has
    // chroma strides of 321.
    Planar420 view() const {
        Planar420 p;
        for (int i = 0; i < 3; ++i) {
            p.planes[i] = planes[i].data();
            p.strides[i] = i == 0 ? width : (width + 1) / 2;
        }
        p.width = width;
        p.height = height;
        return p;
    }
};

// Any colorspace but BT.709 becomes bt601, the unspecified one included. That agrees with
// byDefinition, which takes swscale's default matrix, also BT.601, for the unspecified case.
const char* matrixName(int colorspace) {
    return colorspace == AVCOL_SPC_BT709 ? "bt709" : "bt601";
}

// ffmpeg's own test picture, made in RGB and written as raw yuv420p with the case's matrix and
// range; `source` is the lavfi source and what it passes through before the conversion.
std::filesystem::path rawPicture(const std::string& source, int w, int h, int colorspace, bool fullRange) {
    const std::string scale = "scale=" + std::to_string(w) + ":" + std::to_string(h) +
                              ":flags=bicubic:out_color_matrix=" + matrixName(colorspace) +
                              ":out_range=" + (fullRange ? "full" : "limited");
    // The file name carries the source, size, matrix and range, because pictures that differ in
    // one of them must not share a cached file.
    std::string name = source + "-" + std::to_string(w) + "x" + std::to_string(h) + "-" + matrixName(colorspace) +
                       (fullRange ? "-full" : "-limited") + ".yuv";
    // The separators of the lavfi syntax are replaced to give a plain file name:
    // "testsrc2=size=640x360" becomes "testsrc2_size_640x360".
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '=' || c == ':' || c == ','; }, '_');
    // Going through rgb24 first makes the scale filter do the RGB to YUV conversion itself, so the
    // matrix and range asked for decide the sample values.
    return mediatest::cachedMedia(name, {"-f", "lavfi", "-i", source, "-frames:v", "1", "-vf",
                                         "format=rgb24," + scale + ",format=yuv420p", "-f", "rawvideo"});
}

// Splits a raw file into its Y, U and V planes, which follow each other without padding. The
// length must match exactly: 641x361 needs 231401 luma bytes and twice 321 x 181 = 58101 chroma
// bytes, 347603 in all. A file that cannot be opened reads as zero bytes and ends in the same
// empty Picture.
Picture load(const std::filesystem::path& file, int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t luma = std::size_t(w) * std::size_t(h);
    const std::size_t chroma = std::size_t((w + 1) / 2) * std::size_t((h + 1) / 2);
    if (bytes.size() != luma + 2 * chroma) return {};
    p.planes[0].assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(luma));
    p.planes[1].assign(bytes.begin() + std::ptrdiff_t(luma), bytes.begin() + std::ptrdiff_t(luma + chroma));
    p.planes[2].assign(bytes.begin() + std::ptrdiff_t(luma + chroma), bytes.end());
    return p;
}

// BGRA rows, `stride` bytes apart, with swscale's room around them.
struct Bgra {
    // The constructor computes bytes from stride, and members are initialised in the order of
    // declaration, so stride has to stay declared before bytes.
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bytes;
    // Width and height are rounded up to even before the padding is worked out: 161 pixels are
    // given room for 162, or 648 bytes a row, before ScalerPadding sets the final stride. The zero
    // fill lets the refusal test see whether anything was written.
    Bgra(int w, int h)
        : width(w), height(h), stride(ScalerPadding::stride((w + (w & 1)) * 4)),
          bytes(ScalerPadding::bufferBytes(stride, h + (h & 1)), 0) {}
    const uint8_t* pixel(int x, int y) const { return bytes.data() + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x); }
    uint8_t* pixel(int x, int y) { return bytes.data() + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x); }
};

// Takes a new FrameShrinker each time, so no tables from an earlier size or matrix can affect the
// result. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
Bgra shrunk(const Picture& p, int w, int h, int colorspace, bool fullRange) {
    Bgra out(w, h);
    FrameShrinker shrinker;
    EXPECT_TRUE(shrinker.shrink(p.view(), colorspace, fullRange, out.bytes.data(), out.stride, w, h));
    return out;
}

Bgra twoPass(const Picture& p, int w, int h, int colorspace, bool fullRange) {
    Bgra out(w, h);
    mediatest::SwscaleTwoPass reference(p.width, p.height, w, h, colorspace, fullRange);
    EXPECT_TRUE(reference.valid());
    // An invalid reference is not run; the picture then stays zero and the failed expectation
    // above has already marked the test.
    if (reference.valid()) reference.run(p.view(), out.bytes.data(), out.stride);
    return out;
}

// The tent from its definition in double precision, with the former path's rounding (8-bit
// Y, U and V, each term of the conversion rounded down): a judge that does not share the
// shrinker's tables, for sizes where swscale shortens its filter below the tent (it keeps at
// most the source width minus two taps, so a 4-pixel source is not tent-filtered).
double tent(const std::vector<uint8_t>& plane, int pw, int ph, double cx, double cy, double rx, double ry) {
    double sum = 0, total = 0;
    // The loop bounds may reach past the tent, and the weight checks drop what lies outside. With
    // cx = 0.5 and rx = 1, columns -1 to 2 are visited, -1 and 2 weigh -0.5 and are skipped, and 0
    // and 1 weigh 0.5 each.
    for (int j = int(std::floor(cy - ry)); j <= int(std::ceil(cy + ry)); ++j) {
        const double wy = 1 - std::abs(j - cy) / ry;
        if (wy <= 0) continue;
        for (int i = int(std::floor(cx - rx)); i <= int(std::ceil(cx + rx)); ++i) {
            const double wx = 1 - std::abs(i - cx) / rx;
            if (wx <= 0) continue;
            // Positions outside the plane take the nearest edge sample but keep their own weight,
            // so the picture continues flat past its border.
            sum += wx * wy * plane[std::size_t(std::clamp(j, 0, ph - 1) * pw + std::clamp(i, 0, pw - 1))];
            total += wx * wy;
        }
    }
    // Dividing by the summed weights keeps a flat area at its value. The total cannot be zero: the
    // radii are at least 1, and some sample is always within half a step of the centre.
    return sum / total;
}

Bgra byDefinition(const Picture& p, int w, int h, int colorspace, bool fullRange) {
    Bgra out(w, h);
    // Chroma is filtered to half the output width, rounded up, but to the full output height. An
    // output 161 pixels wide has 81 chroma columns.
    const int W = p.width, H = p.height, cW = (W + 1) / 2, cH = (H + 1) / 2, cw = (w + 1) / 2;
    const int* c = sws_getCoefficients(colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : colorspace);
    // swscale's coefficients are scaled for limited-range chroma, which spans 224 steps;
    // full-range chroma spans 255, so its terms shrink by that ratio.
    const double chroma = fullRange ? 224.0 / 255 : 1.0;
    const double crv = c[0] / 65536.0 * chroma, cbu = c[1] / 65536.0 * chroma, cgu = c[2] / 65536.0 * chroma,
                 cgv = c[3] / 65536.0 * chroma;
    // Limited-range luma runs from 16 to 235 and is stretched to the whole byte: (235 - 16) x 255
    // / 219 = 255. Full-range luma passes unchanged.
    const double gain = fullRange ? 1.0 : 255.0 / 219, offset = fullRange ? 0 : 16;
    // The tent reaches one source-to-target ratio each way, so 1920 to 480 gives a radius of 4
    // pixels. It never falls below 1, where the filter is plain bilinear interpolation.
    const double rx = std::max(1.0, double(W) / w), ry = std::max(1.0, double(H) / h);
    const double crx = std::max(1.0, double(cW) / cw), cry = std::max(1.0, double(cH) / h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel centres are mapped, not corners, hence the halves: for 640 to 422, output
            // column 0 is centred at 0.5 x 640 / 422 - 0.5, about 0.26. Without them the judge's
            // picture would be shifted against the shrinker's.
            const double Y = std::round(tent(p.planes[0], W, H, (x + 0.5) * W / w - 0.5, (y + 0.5) * H / h - 0.5, rx, ry));
            // The integer division x / 2 gives output columns 0 and 1 the same chroma sample, as
            // the half-width chroma requires.
            const double chromaX = (x / 2 + 0.5) * cW / cw - 0.5, chromaY = (y + 0.5) * cH / h - 0.5;
            const double U = std::round(tent(p.planes[1], cW, cH, chromaX, chromaY, crx, cry)) - 128;
            const double V = std::round(tent(p.planes[2], cW, cH, chromaX, chromaY, crx, cry)) - 128;
            // Luma and each chroma term are rounded down separately and then added, so the sums
            // are already whole numbers and the cast in clamp drops no fraction. Rounding the
            // finished sum instead could differ by a step or more.
            const double l = std::floor((Y - offset) * gain);
            auto clamp = [](double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); };
            uint8_t* px = out.pixel(x, y);
            // Bytes are stored as B, G, R, A. Both green terms are negated before the floor, so a
            // term of -0.4 becomes -1, not 0.
            px[0] = clamp(l + std::floor(cbu * U));
            px[1] = clamp(l + std::floor(-cgu * U) + std::floor(-cgv * V));
            px[2] = clamp(l + std::floor(crv * V));
            px[3] = 255;
        }
    return out;
}

// Mean and largest absolute difference per channel, indexed in the pixels' byte order: B, G, R.
struct Difference {
    double mean[3] = {};
    int most[3] = {};
    double worstMean() const { return std::max({mean[0], mean[1], mean[2]}); }
    int worst() const { return std::max({most[0], most[1], most[2]}); }
};

Difference compare(const Bgra& a, const Bgra& b) {
    Difference d;
    // Pictures of different sizes get the largest possible difference, so passes rejects them
    // without any pixel being read out of bounds.
    if (a.width != b.width || a.height != b.height) {
        for (int c = 0; c < 3; ++c) d.mean[c] = d.most[c] = 255;
        return d;
    }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
                d.mean[c] += diff;
                d.most[c] = std::max(d.most[c], diff);
            }
    // Until here mean holds plain sums; alpha is not part of them and is checked by opaque.
    for (double& m : d.mean) m /= double(a.width) * a.height;
    return d;
}

std::string describe(const Difference& d) {
    char text[160];
    std::snprintf(text, sizeof text, "mean B %.3f G %.3f R %.3f, most B %d G %d R %d", d.mean[0], d.mean[1], d.mean[2],
                  d.most[0], d.most[1], d.most[2]);
    return text;
}

// Against the former path: a mean of half a step per channel at most, and no pixel farther
// than swscale's own paths are apart. Its one-pass bilinear conversion to BGRA (with or without
// accurate rounding, chroma at the same half width) differs from its two passes by up to 5
// steps on these pictures; anything past that is not rounding.
constexpr double kMostMean = 0.5;
constexpr int kMostSteps = 5;

// Each limit catches what the other misses. One pixel wrong by 255 in a 422x237 picture moves the
// mean by only 0.003, but breaks the limit on steps; a whole picture off by 2 stays within 5
// steps, but breaks the mean.
bool passes(const Difference& d) { return d.worstMean() <= kMostMean && d.worst() <= kMostSteps; }

// The alpha byte is opaque everywhere.
bool opaque(const Bgra& b) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.pixel(x, y)[3] != 255) return false;
    return true;
}

struct ShrinkCase {
    const char* name;
    const char* source;  // lavfi source of the picture
    // The source size is what rawPicture scales to and may differ from the size named in the lavfi
    // source: the odd case stretches 640x360 to 641x361, and the tiny ones reduce 64x64 to 4x4.
    int sourceW, sourceH, w, h;
    int colorspace;
    bool fullRange;
    bool swscaleJudges;  // false where swscale's filter is shorter than the tent (tiny sources)
};

// The table is static, so references to its entries stay valid between calls. Other tests pick
// entries 0 and 1 by index, so new cases belong after those.
const std::vector<ShrinkCase>& cases() {
    static const std::vector<ShrinkCase> table = {
        {"preview of a 360p clip", "testsrc2=size=640x360", 640, 360, 422, 237, AVCOL_SPC_SMPTE170M, false, true},
        {"1080p to a quarter", "testsrc2=size=1920x1080", 1920, 1080, 480, 270, AVCOL_SPC_BT709, false, true},
        {"odd target", "testsrc2=size=640x360", 640, 360, 161, 121, AVCOL_SPC_BT709, true, true},
        {"odd source", "testsrc2=size=640x360", 641, 361, 300, 170, AVCOL_SPC_SMPTE170M, true, true},
        {"strong ratio", "smptebars=size=1280x720", 1280, 720, 100, 56, AVCOL_SPC_UNSPECIFIED, false, true},
        {"bars, full range BT.709", "smptebars=size=640x360", 640, 360, 422, 237, AVCOL_SPC_BT709, true, true},
        {"tiny to one pixel", "testsrc2=size=64x64", 4, 4, 1, 1, AVCOL_SPC_SMPTE170M, false, false},
        {"tiny to two pixels", "testsrc2=size=64x64", 4, 4, 2, 1, AVCOL_SPC_BT709, true, false},
    };
    return table;
}

Picture casePicture(const ShrinkCase& c) {
    return load(rawPicture(c.source, c.sourceW, c.sourceH, c.colorspace, c.fullRange), c.sourceW, c.sourceH);
}

}  // namespace

TEST(FrameShrinker, GivesTheFormerTwoPassPictureWithinRounding) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    for (const ShrinkCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const Picture picture = casePicture(c);
        // Stops here if load returned an empty picture, before the judges index into planes
        // without samples.
        ASSERT_EQ(picture.planes[0].size(), std::size_t(c.sourceW) * std::size_t(c.sourceH));
        const Bgra ours = shrunk(picture, c.w, c.h, c.colorspace, c.fullRange);
        EXPECT_TRUE(opaque(ours));
        const Difference byHand = compare(ours, byDefinition(picture, c.w, c.h, c.colorspace, c.fullRange));
        std::printf("[ measured ] %s: against the tent by definition %s\n", c.name, describe(byHand).c_str());
        EXPECT_TRUE(passes(byHand)) << describe(byHand);
        // The tent by definition judges every case; swscale is asked only where its filter is as
        // long as the tent.
        if (!c.swscaleJudges) continue;
        const Difference former = compare(ours, twoPass(picture, c.w, c.h, c.colorspace, c.fullRange));
        std::printf("[ measured ] %s: against swscale's two passes %s\n", c.name, describe(former).c_str());
        EXPECT_TRUE(passes(former)) << describe(former);
    }
}

TEST(FrameShrinker, MatchesFfmpegsBilinearScale) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // The braced list holds copies of the two entries and lives until the loop ends, so the
    // reference stays valid.
    for (const ShrinkCase& c : {cases()[0], cases()[1]}) {
        SCOPED_TRACE(c.name);
        const auto file = rawPicture(c.source, c.sourceW, c.sourceH, c.colorspace, c.fullRange);
        const Picture picture = load(file, c.sourceW, c.sourceH);
        const Bgra ours = shrunk(picture, c.w, c.h, c.colorspace, c.fullRange);
        const std::string size = std::to_string(c.sourceW) + "x" + std::to_string(c.sourceH);
        // Raw video has no header, so ffmpeg has to be told the pixel format and size, and the
        // filter the matrix and range, all matching what rawPicture wrote.
        const auto raw = mediatest::runTool(
            {"ffmpeg", "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i",
             "file:" + file.string(), "-vf",
             "scale=" + std::to_string(c.w) + ":" + std::to_string(c.h) + ":flags=bilinear:in_color_matrix=" +
                 matrixName(c.colorspace) + ":in_range=" + (c.fullRange ? "full" : "limited") + ",format=bgra",
             "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
        ASSERT_EQ(raw.out.size(), std::size_t(c.w) * std::size_t(c.h) * 4);
        Bgra judged(c.w, c.h);
        // ffmpeg's rows are packed, 422 x 4 = 1688 bytes for the first case, while Bgra rows are a
        // padded stride apart, so they are copied one by one.
        for (int y = 0; y < c.h; ++y)
            std::memcpy(judged.bytes.data() + std::size_t(y) * std::size_t(judged.stride),
                        raw.out.data() + std::size_t(y) * std::size_t(c.w) * 4, std::size_t(c.w) * 4);
        const Difference d = compare(ours, judged);
        std::printf("[ measured ] %s: against ffmpeg's scale filter %s\n", c.name, describe(d).c_str());
        // The reader's tolerance against ffmpeg's pictures.
        EXPECT_LT(d.worstMean(), 3.0) << describe(d);
    }
}

TEST(FrameShrinker, TheJudgeCatchesAShiftedPictureAndSwappedChroma) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const ShrinkCase& c = cases()[0];
    const Picture picture = casePicture(c);
    // The reference comes from the unspoilt picture; only the shrinker's input is spoilt below.
    const Bgra former = twoPass(picture, c.w, c.h, c.colorspace, c.fullRange);

    // The luma one source pixel to the left, its last column repeated.
    Picture shifted = picture;
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = shifted.planes[0].data() + std::size_t(y) * std::size_t(picture.width);
        // Source and destination overlap, which memmove allows and memcpy does not. The row's last
        // byte is not overwritten, which is what repeats the last column.
        std::memmove(row, row + 1, std::size_t(picture.width - 1));
    }
    Picture swapped = picture;
    std::swap(swapped.planes[1], swapped.planes[2]);
    // Every plane one row down, the first row repeated.
    Picture lowered = picture;
    for (int p = 0; p < 3; ++p) {
        const int pw = p == 0 ? picture.width : (picture.width + 1) / 2;
        std::vector<uint8_t>& plane = lowered.planes[p];
        // Moves all rows but the last down by one row length, pw bytes, in a single overlapping
        // move; the top row stays in place and so appears twice.
        std::memmove(plane.data() + pw, plane.data(), plane.size() - std::size_t(pw));
    }
    const struct {
        const char* name;
        const Picture& picture;
    } faults[] = {{"luma shifted", shifted}, {"chroma swapped", swapped}, {"rows lowered", lowered}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        const Difference d = compare(shrunk(fault.picture, c.w, c.h, c.colorspace, c.fullRange), former);
        std::printf("[ measured ] %s: against swscale's two passes %s\n", fault.name, describe(d).c_str());
        EXPECT_FALSE(passes(d)) << describe(d);
    }
}

TEST(FrameShrinker, FiltersKeepTheirWindowsInsideTheSourceAndTheirWeightsWhole) {
    // The pairs include enlarging (180 to 237, 1 to 7), equal sizes, a single source sample and an
    // extreme reduction, where windows are most likely to meet the ends of the source.
    const struct {
        int source, target, tapMultiple;
    } axes[] = {{640, 422, 4}, {320, 211, 4}, {180, 237, 1}, {1280, 100, 8}, {361, 170, 1}, {4, 1, 4},
                {2, 1, 1},     {1, 1, 4},     {1, 7, 1},     {3, 2, 8},     {7, 7, 4},     {16384, 3, 8}};
    for (const auto& a : axes) {
        SCOPED_TRACE(std::to_string(a.source) + " to " + std::to_string(a.target));
        const FrameShrinker::Axis axis = FrameShrinker::makeAxis(a.source, a.target, a.tapMultiple);
        ASSERT_EQ(axis.first.size(), std::size_t(a.target));
        EXPECT_EQ(axis.taps % a.tapMultiple, 0);
        for (int i = 0; i < a.target; ++i) {
            // first and count give the source samples that an output sample reads; first + count
            // may equal the source length but not pass it.
            const int first = axis.first[std::size_t(i)], count = axis.count[std::size_t(i)];
            EXPECT_GE(first, 0);
            EXPECT_GE(count, 1);
            EXPECT_LE(first + count, a.source);
            EXPECT_LE(count, axis.taps);
            int sum = 0;
            for (int t = 0; t < axis.taps; ++t) {
                // Weights lie in runs of axis.taps per output sample. Slots from count onwards are
                // padding up to the tap multiple and must be zero, so that code working on whole
                // runs adds nothing from them.
                const int w = axis.weights[std::size_t(i) * std::size_t(axis.taps) + std::size_t(t)];
                EXPECT_GE(w, 0);
                if (t >= count) {
                    EXPECT_EQ(w, 0);
                }
                sum += w;
            }
            // The sum must be exact, not merely close: a flat area keeps its value only if the
            // fixed-point weights add up to one.
            EXPECT_EQ(sum, 1 << FrameShrinker::kWeightBits);
        }
        // The blocks of eight read 16 samples from their first one's window: every window of
        // the block lies inside, and the blocks cover every output sample.
        std::vector<bool> covered(std::size_t(a.target), axis.blockStarts.empty());
        for (const int start : axis.blockStarts) {
            ASSERT_GE(start, 0);
            ASSERT_LE(start + 8, a.target);
            for (int k = 0; k < 8; ++k) {
                // The distance from the block's first window to the end of this one must fit into
                // 16 samples. With 4 taps, for example, a window may begin at most 12 samples
                // after the block's first.
                EXPECT_LE(axis.first[std::size_t(start + k)] + axis.taps - axis.first[std::size_t(start)], 16);
                covered[std::size_t(start + k)] = true;
            }
        }
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](bool c) { return c; }));
    }
}

TEST(FrameShrinker, RefusesSizesAndStridesItCannotServe) {
    Picture picture;
    picture.width = 8;
    picture.height = 6;
    // Planes for 8x6: 48 luma samples and 4 x 3 = 12 in each chroma plane.
    picture.planes[0].assign(48, 100);
    picture.planes[1].assign(12, 128);
    picture.planes[2].assign(12, 128);
    Bgra out(4, 3);
    // Each row departs from a valid 8x6 to 4x3 call in the one respect it names. The short output
    // stride is 15 because four BGRA pixels need 16 bytes; the huge source gets a matching luma
    // stride, so that its size is what is refused.
    const struct {
        const char* name;
        int sourceW, sourceH, w, h, lumaStride, outStride;
        bool dropChroma;
    } refusals[] = {
        {"no output width", 8, 6, 0, 3, 8, out.stride, false},
        {"negative output height", 8, 6, 4, -3, 8, out.stride, false},
        {"no source height", 8, 0, 4, 3, 8, out.stride, false},
        {"output no decoder accepts", 8, 6, 100000, 100000, 8, out.stride, false},
        {"source no decoder accepts", 100000, 100000, 4, 3, 100000, out.stride, false},
        {"luma stride shorter than a row", 8, 6, 4, 3, 7, out.stride, false},
        {"flipped rows", 8, 6, 4, 3, -8, out.stride, false},
        {"output stride shorter than a row", 8, 6, 4, 3, 8, 15, false},
        {"a missing plane", 8, 6, 4, 3, 8, out.stride, true},
    };
    FrameShrinker shrinker;
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        Planar420 view = picture.view();
        // The view may now claim more samples than the planes hold, so the shrinker has to refuse
        // before it reads any.
        view.width = r.sourceW;
        view.height = r.sourceH;
        view.strides[0] = r.lumaStride;
        if (r.dropChroma) view.planes[2] = nullptr;
        EXPECT_FALSE(shrinker.shrink(view, AVCOL_SPC_BT709, false, out.bytes.data(), r.outStride, r.w, r.h));
        // A refused call must leave the output untouched. The buffer is shared by all rows and not
        // cleared between them, so one stray write would show in every later row too.
        EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == 0; }));
    }
    // The same picture is served.
    EXPECT_TRUE(shrinker.shrink(picture.view(), AVCOL_SPC_BT709, false, out.bytes.data(), out.stride, 4, 3));
    EXPECT_TRUE(opaque(out));
}

TEST(FrameShrinker, MakesItsTablesAgainWhenTheSizeMatrixOrRangeChanges) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const ShrinkCase& c = cases()[0];
    const Picture picture = casePicture(c);
    // The steps change the matrix alone, then the range, then the size, then return to the first
    // setup, and finally repeat it, where tables already made still have to give the right
    // picture.
    const struct {
        int w, h, colorspace;
        bool fullRange;
    } steps[] = {{422, 237, AVCOL_SPC_SMPTE170M, false}, {422, 237, AVCOL_SPC_BT709, false},
                 {422, 237, AVCOL_SPC_BT709, true},      {211, 119, AVCOL_SPC_BT709, true},
                 {422, 237, AVCOL_SPC_SMPTE170M, false}, {422, 237, AVCOL_SPC_SMPTE170M, false}};
    FrameShrinker reused;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " matrix " + std::to_string(s.colorspace) +
                     (s.fullRange ? " full" : " limited"));
        Bgra again(s.w, s.h);
        ASSERT_TRUE(reused.shrink(picture.view(), s.colorspace, s.fullRange, again.bytes.data(), again.stride, s.w, s.h));
        const Bgra fresh = shrunk(picture, s.w, s.h, s.colorspace, s.fullRange);
        // Whole buffers are compared, padding included, and must match to the byte: reuse may not
        // change even the rounding.
        EXPECT_EQ(again.bytes, fresh.bytes);
    }
}

// Where the processor has AVX2, the horizontal pass of a preview-sized shrink runs over rows
// rounded to bytes; the baseline code keeps 7 fraction bits. Both meet the judges, and they are
// apart by that rounding only: rarely, a step of Y, U or V, which moves a channel by up to
// 4 steps (1.16 for luma plus 2.02 for blue from U), and only where the byte path ran.
TEST(FrameShrinker, TheBaselineCodeMeetsTheJudgesAsTheAvx2CodeDoes) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    for (const ShrinkCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const Picture picture = casePicture(c);
        const Bgra wide = shrunk(picture, c.w, c.h, c.colorspace, c.fullRange);
        // The setting belongs to the class, not to one shrinker, and holds until it is reset.
        // Nothing between the two calls may leave the test early, as a failed ASSERT would, or
        // later tests would run on the baseline code.
        FrameShrinker::keepToBaseline(true);
        const Bgra baseline = shrunk(picture, c.w, c.h, c.colorspace, c.fullRange);
        FrameShrinker::keepToBaseline(false);
        const Difference apart = compare(wide, baseline);
        std::printf("[ measured ] %s: baseline against AVX2 %s\n", c.name, describe(apart).c_str());
        EXPECT_LE(apart.worstMean(), 0.1) << describe(apart);
        EXPECT_LE(apart.worst(), 4) << describe(apart);
        const Bgra reference = c.swscaleJudges ? twoPass(picture, c.w, c.h, c.colorspace, c.fullRange)
                                               : byDefinition(picture, c.w, c.h, c.colorspace, c.fullRange);
        // Only the baseline picture is judged here; the first test holds the default path to the
        // same references and limits.
        const Difference d = compare(baseline, reference);
        EXPECT_TRUE(passes(d)) << describe(d);
    }
}
