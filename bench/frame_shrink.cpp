// links: PlatformMedia
// A 640x360 frame shrunk to the 422x237 it spans on the preview's canvas, as the reader does for
// every frame while playing: our one-pass shrinker beside swscale's scaling pass plus its
// unscaled conversion (the reader's former path) in the same rounds, and the ratio of the two.
#include "bench/MediaBenchFiles.h"
#include "bench/SideBySide.h"
#include "platform/media/FrameShrinker.h"
#include "platform/media/ScalerPadding.h"
#include "platform/media/tests/SwscaleTwoPass.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

using namespace platform::media;

namespace {

constexpr int kSourceW = 640, kSourceH = 360, kW = 422, kH = 237;

void BM_ShrinkPreviewFrame(benchmark::State& state) {
    const auto file = bench::mediaFile("shrink-640x360.yuv", {"-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v", "1",
                                                              "-pix_fmt", "yuv420p", "-f", "rawvideo"});
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t luma = std::size_t(kSourceW) * kSourceH, chroma = luma / 4;
    if (bytes.size() != luma + 2 * chroma) {
        state.SkipWithError("ffmpeg made no picture");
        return;
    }
    Planar420 source;
    source.planes[0] = bytes.data();
    source.planes[1] = bytes.data() + luma;
    source.planes[2] = bytes.data() + luma + chroma;
    source.strides[0] = kSourceW;
    source.strides[1] = source.strides[2] = kSourceW / 2;
    source.width = kSourceW;
    source.height = kSourceH;

    const int stride = ScalerPadding::stride((kW + 1) * 4);
    std::vector<uint8_t> ours(ScalerPadding::bufferBytes(stride, kH + 1)), theirs(ours.size());
    FrameShrinker shrinker;
    mediatest::SwscaleTwoPass twoPass(kSourceW, kSourceH, kW, kH, AVCOL_SPC_SMPTE170M, false);
    if (!twoPass.valid()) {
        state.SkipWithError("swscale refused the sizes");
        return;
    }
    // Tables made and pages touched before the rounds.
    shrinker.shrink(source, AVCOL_SPC_SMPTE170M, false, ours.data(), stride, kW, kH);
    twoPass.run(source, theirs.data(), stride);

    bench::SideBySide side("swscale_two_pass");
    for (auto _ : state) {
        side.round([&] { shrinker.shrink(source, AVCOL_SPC_SMPTE170M, false, ours.data(), stride, kW, kH); },
                   [&] { twoPass.run(source, theirs.data(), stride); });
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(theirs.data());
        benchmark::ClobberMemory();
    }
    side.report(state);
    state.counters["ours_us"] = state.counters["ours_s"] * 1e6;
    state.counters["swscale_two_pass_us"] = state.counters["swscale_two_pass_s"] * 1e6;
}

}  // namespace

BENCHMARK(BM_ShrinkPreviewFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
