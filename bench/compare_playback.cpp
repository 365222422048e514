// links: TavlenCloud
// The compare window playing 20 s of two 1080p30 files (the original with its sound, the
// upscaled side) on its one clock, beside `ffmpeg -i a -i b -f null -` decoding the same two
// picture streams in the same run. Reported: the late frames of each side at 30 fps (goal: none)
// and the processor seconds of the whole window (decoding, conversion, painting, sound) over
// ffmpeg's (goal: at most 1.25).
#include "ChildTimes.h"
#include "GuiBenchMain.h"
#include "MediaBenchFiles.h"
#include "Tavlen/cloud/upscale/ui/ComparePlayback.h"
#include "Tavlen/cloud/upscale/ui/CompareWindow.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "core/media/FileURL.h"
#include "model/timeline/SettingsStore.h"
#include "platform/audio/AudioOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

double processSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return bench::cpuSeconds(usage);
}

// A project holding one clip on the upscaled file, whose record leads back to the original.
std::unique_ptr<VideoEditProject> projectOn(const fs::path& original, const fs::path& upscaled) {
    ProjectServices services;
    services.settings = std::make_shared<InMemorySettingsStore>();
    services.videoEngine = [] { return std::nullopt; };
    auto project = std::make_unique<VideoEditProject>(std::move(services));
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(upscaled);
    clip.sourceDuration = 20;
    MediaInfo info;
    info.displaySize = {1920, 1080};
    info.duration = 20;
    info.frameRate = 30;
    clip.info = info;
    ClipUpscaleRecord record(FileURL::fromPath(original));
    record.originalInfo = info;
    clip.upscale = record;
    TimelineState state = project->state();
    state.mainClips = {clip};
    project->setState(std::move(state));
    return project;
}

}  // namespace

static void BM_ComparePlaybackBesideFFmpeg(benchmark::State& state) {
    const fs::path original = bench::mediaFile(
        "compare-original-1080p30-20s.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
         "yuv420p", "-c:a", "aac"});
    const fs::path upscaled = bench::mediaFile(
        "compare-upscaled-1080p30-20s.mp4",
        {"-f", "lavfi", "-i", "mandelbrot=size=1920x1080:rate=30", "-t", "20", "-c:v", "libx264", "-preset",
         "veryfast", "-pix_fmt", "yuv420p"});
    if (!fs::exists(original) || !fs::exists(upscaled)) {
        state.SkipWithError("ffmpeg could not make the 1080p files");
        return;
    }
    auto project = projectOn(original, upscaled);
    double ours = 0, theirs = 0, wall = 0;
    int lateOriginal = 0, lateUpscaled = 0;
    for (auto _ : state) {
        UpscaleCompareTarget target{UpscaleCompareTarget::Kind::clip, project->state().mainClips[0].id};
        UpscaleComparePlayback::Options options;
        // The benchmark machine has no sound card; the silent output asks at a device's pace.
        options.makeOutput = [] { return platform::audio::AudioOutput::silent(512); };
        UpscaleCompareView window(*project, target, nullptr, nullptr, options);
        window.setZoom(UpscaleCompareZoom::fit);
        window.show();
        UpscaleComparePlayback& playback = window.playback();
        playback.setLoops(false);
        QElapsedTimer opening;
        opening.start();
        while (playback.duration() <= 0 && opening.elapsed() < 10000) QCoreApplication::processEvents();
        // Both stand at their first frame before the clock starts.
        while ((playback.upscaledFrame().time < 0 || playback.originalFrame().time < 0) && opening.elapsed() < 10000)
            QCoreApplication::processEvents();
        const double cpu0 = processSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        // The window's own event loop runs until the upscaled file's end stops the pair.
        QEventLoop loop;
        QObject::connect(&playback, &UpscaleComparePlayback::isPlayingChanged, &loop, [&] {
            if (!playback.isPlaying()) loop.quit();
        });
        playback.play(0);
        loop.exec();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ours += processSeconds() - cpu0;
        lateOriginal += playback.originalLateFrames();
        lateUpscaled += playback.upscaledLateFrames();

        const bench::ChildTimes ffmpeg =
            bench::runTimed({"ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + original.string(), "-i",
                             "file:" + upscaled.string(), "-map", "0:v", "-map", "1:v", "-f", "null", "-"});
        if (ffmpeg.wall < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        theirs += ffmpeg.cpu;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / n;
    state.counters["late_original"] = lateOriginal / n;
    state.counters["late_upscaled"] = lateUpscaled / n;
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["ffmpeg_cpu_s"] = theirs / n;
    state.counters["ours_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ComparePlaybackBesideFFmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) { return bench::runWithGuiApplication<QApplication>(argc, argv); }
