// links: TavlenCloud
// The editing copy of a generated video: a 30 s 1080p30 VP9/Opus WebM turned into its H.264/AAC
// copy through PellamEditingCopy::normalizeVideo (the hidden output, ffmpeg through the one
// child runner, the check of the copy, its sync and the no-replace move into place) beside bare
// ffmpeg with the very same arguments writing into the same folder, in rounds that take turns at
// going first. The ratio is ours over bare, the median over the rounds; the goal is at most 1.05.
// The time of the decoding test that decides whether a copy is needed is shown beside it. The
// result's download, which comes before the copy in a generation run, is not measured here.
#include "Tavlen/cloud/generation/PellamEditingCopy.h"
#include "bench/InterleavedRounds.h"
#include "bench/MediaBenchFiles.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

fs::path source() {
    return bench::mediaFile("generation-copy-30s-1080p30.webm",
                            {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=30", "-f", "lavfi", "-i",
                             "sine=f=330:duration=30", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                             "-row-mt", "1", "-b:v", "6M", "-c:a", "libopus", "-b:a", "128k", "-shortest"});
}

fs::path outFolder() {
    fs::path f = fs::temp_directory_path() / "orvik-bench-generation-copy";
    fs::create_directories(f);
    return f;
}

const fs::path kFFmpeg = "/usr/bin/ffmpeg";

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ours(const fs::path& input) {
    const fs::path copy = outFolder() / "ours.mp4";
    std::error_code ec;
    fs::remove(copy, ec);
    const auto t0 = std::chrono::steady_clock::now();
    try {
        PellamEditingCopy::normalizeVideo(input, copy, kFFmpeg);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the editing copy failed: %s\n", error.what());
    }
    return seconds(t0);
}

double bare(const fs::path& input) {
    const fs::path copy = outFolder() / "bare.mp4";
    std::error_code ec;
    fs::remove(copy, ec);
    std::vector<std::string> words{kFFmpeg.string()};
    for (std::string& word : PellamEditingCopy::arguments(input, copy)) words.push_back(std::move(word));
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly(words);
    const double took = seconds(t0);
    if (rc != 0) std::fprintf(stderr, "bare ffmpeg failed (%d)\n", rc);
    return took;
}

void BM_EditingCopyAgainstBareFFmpeg(benchmark::State& state) {
    const fs::path input = source();
    // Untimed: the decoding test, which a run asks first, and a warm file cache for both sides.
    const auto judged = std::chrono::steady_clock::now();
    const bool needs = PellamEditingCopy::needsNormalizing(input);
    const double judging = seconds(judged);
    bare(input);
    const bench::Interleaved r = bench::interleavedRounds(
        state, [&] { return ours(input); }, [&] { return bare(input); }, [](double o, double b) { return o / b; },
        [](std::size_t round, double o, double b, double ratio) {
            std::printf("  round %zu: ours %.3f s, bare ffmpeg %.3f s, ratio %.4f\n", round, o, b, ratio);
        });
    state.counters["ours_s"] = r.oursMean;
    state.counters["bare_ffmpeg_s"] = r.referenceMean;
    state.counters["median_ratio"] = r.medianRatio;
    state.counters["needs_copy_test_s"] = judging;
    std::printf("editing copy of a 30 s 1080p WebM: ours %.3f s, bare ffmpeg %.3f s (means of %zu rounds), median ratio "
                "%.4f (goal <= 1.05); the decoding test took %.3f s and says %s\n",
                r.oursMean, r.referenceMean, r.rounds, r.medianRatio, judging,
                needs ? "a copy is needed" : "this build plays the file without a copy");
    std::error_code ec;
    fs::remove_all(outFolder(), ec);
}

}  // namespace

int main(int argc, char** argv) {
    // The children inherit this process's cores: run it as `taskset -c 0-3 bench_generation_copy`,
    // off the cores other work loads.
    return bench::runRoundsBenchmark(argc, argv, "BM_EditingCopyAgainstBareFFmpeg", BM_EditingCopyAgainstBareFFmpeg,
                                     bench::roundsAsked(5));
}
