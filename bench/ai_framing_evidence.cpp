// links: TavlenAI
// The framing evidence of a 20-second clip (30 frames decoded at 640 pixels, each analysed for
// faces, people, salient regions and text on the analysis queue one after the other) beside
// decoding the same 30 frames alone, reported as a ratio (evidence time / decoding time) from one
// run. The clip is OpenCV's sample photo of faces over a moving test picture, so the detectors
// have something to find.
#include "Tavlen/ai/clip/AIFramingEvidence.h"
#include "model/timeline/EditClip.h"
#include "Tavlen/media/perception/AIFrameSampler.h"
#include "bench/MediaBenchFiles.h"
#include "core/media/FileURL.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_FramingEvidenceBesideDecoding(benchmark::State& state) {
    const auto movie = bench::mediaFile(
        "framing-evidence-20s.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=20", "-loop", "1", "-i",
         "/usr/share/doc/opencv-doc/examples/data/messi5.jpg", "-filter_complex", "[1]scale=-2:480[p];[0][p]overlay=x='t*20':y=120:shortest=1",
         "-c:v", "libx264", "-preset", "ultrafast", "-g", "60"});
    tavlen::EditClip clip;
    clip.sourceURL = tavlen::FileURL::fromPath(movie);
    clip.sourceDuration = 20;
    using Clock = std::chrono::steady_clock;
    double ours = 0, decoding = 0;
    std::size_t samples = 0, decoded = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        samples = tavlen::AIFramingEvidence::collectSubjectSamples(clip).size();
        const auto t1 = Clock::now();
        decoded = tavlen::AIFrameSampler::frames(clip, tavlen::AIFramingEvidence::subjectSampleCount(clip),
                                                 tavlen::AIFramingEvidence::kSubjectFrameSize)
                      .size();
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        decoding += std::chrono::duration<double>(t2 - t1).count();
    }
    if (samples != 30 || decoded != 30) state.SkipWithError("the clip did not give 30 frames");
    state.counters["evidence_s"] = ours / state.iterations();
    state.counters["decode_s"] = decoding / state.iterations();
    state.counters["evidence_over_decode"] = decoding > 0 ? ours / decoding : 0;
    state.counters["frames"] = double(samples);
}

BENCHMARK(BM_FramingEvidenceBesideDecoding)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
