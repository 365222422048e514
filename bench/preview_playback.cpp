// links: TavlenEditor
// The live preview playing a 1080p30 project of three layers (the main track and two lanes,
// one scaled and turned, one scaled and fading) for 10 s in a real window: frames shown and
// dropped, counted by the frames the preview widget painted. Run it under Xvfb
// (xvfb-run -a -s "-screen 0 1600x1000x24"). The reference in the same run is ffmpeg
// composing the same layers at the preview's size, paced to real time (-re) for the same
// 10 s: the ratio is our shown frames a second over ffmpeg's. The second run has a colour look
// over the whole timeline, graded on the preview's render worker; its reference runs the same
// table through ffmpeg's lut3d.
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/CompositionPreviewEngine.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/playback/PreviewFrameQueue.h"
#include "Tavlen/media/looks/FilterLUT.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"
#include "bench/MediaBenchFiles.h"
#include "bench/ThreeLayerTimeline.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr double kSeconds = 10;

fs::path source(const std::string& name, const std::string& pattern) {
    return bench::mediaFile(name, {"-f", "lavfi", "-i", pattern + "=size=1920x1080:rate=30:duration=12", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}


bool spinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void playThreeLayers(benchmark::State& state, bool withLook) {
    const fs::path a = source("preview-main.mp4", "testsrc2"), b = source("preview-lane1.mp4", "smptehdbars"),
                   c = source("preview-lane2.mp4", "testsrc");
    const fs::path folder = fs::temp_directory_path() / "orvik-bench-preview";
    fs::create_directories(folder);
    BlackBaseVideoFactory bases(folder / "bases");
    LivePreviewOptions options;
    options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
    options.baseVideos = &bases;
    ProjectServices services;
    services.makePreview = livePreview(options);

    double shownFps = 0, droppedPercent = 0, ffmpegFps = 0;
    std::int64_t shown = 0, dropped = 0, graded = 0;
    QSize stage;
    for (auto _ : state) {
        VideoEditProject project(services);
        PreviewColumnView column(project);
        column.resize(1280, 780);
        column.show();
        TimelineState timeline = bench::threeLayerTimeline(project.state(), a, b, c, 12);
        if (withLook) {
            FilterClip look;
            look.preset = FilterPreset::tealOrange;
            look.strength = 0.8;
            look.duration = 12;
            timeline.filters = {look};
        }
        project.replaceState(timeline, true, false);
        if (!spinUntil([&] { return project.preview().buildsInstalled() >= 1; }, 60000)) {
            state.SkipWithError("the preview was never built");
            return;
        }
        auto* engine = dynamic_cast<CompositionPreviewEngine*>(&project.previewEngine());
        auto frames = engine ? engine->frames() : nullptr;
        if (!frames) {
            state.SkipWithError("no frames");
            return;
        }
        stage = project.clock().player().shownSize();
        spin(500);  // the first frames and the decoders' start
        frames->resetCounts();
        QElapsedTimer played;
        project.clock().play();
        played.start();
        spin(static_cast<int>(kSeconds * 1000));
        project.clock().pause();
        const double seconds = static_cast<double>(played.elapsed()) / 1000;
        const PreviewFrameQueue::Counts counts = frames->counts();
        shown = counts.shown;
        graded = frames->graded();
        dropped = counts.dropped;
        shownFps = static_cast<double>(shown) / seconds;
        droppedPercent = 100.0 * static_cast<double>(dropped) / static_cast<double>(std::max<std::int64_t>(1, shown + dropped));
    }

    // The reference: ffmpeg composing the same layers at the stage's size, paced to real time.
    const int w = stage.width() > 0 ? stage.width() : 1280, h = stage.height() > 0 ? stage.height() : 720;
    const std::string W = std::to_string(w), H = std::to_string(h), hw = std::to_string(w / 2), hh = std::to_string(h / 2);
    std::string graph = "[0]scale=" + W + ":" + H + "[base];[1]scale=" + hw + ":" + hh +
                              ",format=rgba,rotate=15*PI/180:ow=rotw(15*PI/180):oh=roth(15*PI/180):c=none[o1];"
                              "[2]scale=" + hw + ":" + hh + ",format=rgba,fade=t=in:st=0:d=2:alpha=1[o2];"
                              "[base][o1]overlay=x=" + std::to_string(w / 10) + "+(" + hw + "-w)/2:y=" +
                              std::to_string(h / 4) + "+(" + hh + "-h)/2[m];[m][o2]overlay=x=" + std::to_string(w / 20) +
                              ":y=" + std::to_string(h / 20);
    const fs::path cube = folder / "look.cube";
    if (withLook) {
        std::ofstream(cube) << FilterLUT::cubeFileText(FilterPreset::tealOrange, 0.8);
        graph += ",format=gbrp,lut3d=file=" + cube.string() + ":interp=trilinear";
    }
    graph += ",format=bgra";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly({"ffmpeg", "-nostdin", "-re", "-i", a.string(), "-re", "-i", b.string(), "-re", "-i",
                                      c.string(), "-filter_complex", graph, "-t", "10", "-f", "null", "-"});
    const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc == 0) ffmpegFps = 300 / theirs;
    state.counters["frames_shown"] = static_cast<double>(shown);
    state.counters["frames_dropped"] = static_cast<double>(dropped);
    state.counters["frames_graded"] = static_cast<double>(graded);
    state.counters["shown_fps"] = shownFps;
    state.counters["dropped_percent"] = droppedPercent;
    state.counters["stage_w"] = w;
    state.counters["stage_h"] = h;
    state.counters["ffmpeg_paced_fps"] = ffmpegFps;
    state.counters["ratio_ours_over_ffmpeg"] = ffmpegFps > 0 ? shownFps / ffmpegFps : 0;
}

}  // namespace

void BM_PreviewPlaysThreeLayers1080p30(benchmark::State& state) { playThreeLayers(state, false); }
void BM_PreviewPlaysThreeLayers1080p30WithALook(benchmark::State& state) { playThreeLayers(state, true); }

BENCHMARK(BM_PreviewPlaysThreeLayers1080p30)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PreviewPlaysThreeLayers1080p30WithALook)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
