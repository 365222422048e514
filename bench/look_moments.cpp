// links: TavlenMedia
// The pictures of a look at 12 moments of a one-minute 1080p H.264 movie (frames read at most
// 1280 pixels through the frame generator, laid out as the contact sheet and encoded as JPEG),
// beside ffmpeg extracting the same 12 frames at the same size as one process each, in the same
// run. The counter "ours_over_ffmpeg" is the ratio (goal: at most 1).
#include "Tavlen/media/perception/ContactSheet.h"
#include "Tavlen/media/perception/FrameGenerator.h"

#include "bench/GuiBenchMain.h"
#include "bench/MediaBenchFiles.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>


namespace {

void BM_TwelveMomentsAgainstFFmpeg(benchmark::State& state) {
    const auto file = bench::mediaFile(
        "h264-1080p-60s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-c:v", "libx264",
                               "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "60", "-threads", "4"});
    std::vector<double> times;
    for (int i = 0; i < 12; ++i) times.push_back(60.0 * (i + 0.5) / 12);
    const auto out = std::filesystem::temp_directory_path() / "orvik-bench-media" / "look-frame.png";
    bench::SideBySide sides("ffmpeg");
    for (auto _ : state) {
        sides.round(
            [&] {
                tavlen::FrameGenerator generator(file, tavlen::FrameGeneratorSettings::fileMoments());
                std::vector<tavlen::ContactSheet::LabelledFrame> frames;
                for (double t : times)
                    if (auto image = generator.image(t)) frames.push_back({"0.00s", std::move(*image)});
                if (frames.size() != times.size()) state.SkipWithError("a moment is missing");
                const auto jpeg = tavlen::ContactSheet::jpegData(tavlen::ContactSheet::renderContactSheet(frames, 1), 0.8);
                benchmark::DoNotOptimize(jpeg);
            },
            [&] {
                for (double t : times)
                    bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-ss", std::to_string(t), "-i", file.string(),
                                       "-frames:v", "1", "-vf", "scale=1280:-2", out.string()});
            });
    }
    sides.report(state);
}
BENCHMARK(BM_TwelveMomentsAgainstFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::runWithGuiApplication(argc, argv); }
