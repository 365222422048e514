// links: TavlenEditor
// The live preview playing a 1080p30 project of three layers (the main track and two lanes,
// one scaled and turned, one scaled and fading) for 10 s in a real window: frames shown
// (the pictures the preview widget painted on screen) and dropped (the frames of the grid it
// never painted), and the processor time its threads took (decoding, composing and grading,
// the main thread); a run that painted nothing ends with an error. Run it under Xvfb
// (xvfb-run -a -s "-screen 0 1600x1000x24"), held to the cores it is measured on (taskset).
// The references in the same run are ffmpeg's: composing the same layers at the preview's size
// paced to real time (-re) for the same 10 s, which says whether both keep real time (the
// ratio is our shown frames a second over ffmpeg's); the same graph unpaced, whose frame rate
// and processor time are the headroom; and the unpaced decoding alone of the three sources,
// the floor of what decoding costs. The second run has a colour look over the whole timeline,
// graded on the preview's render worker; its references run the same table through ffmpeg's
// lut3d.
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
#include "bench/ThreadTimes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr double kSeconds = 10;
// A run in which the preview painted nothing: the program then ends with an error.
bool nothingShown = false;

fs::path source(const std::string& name, const std::string& pattern) {
    return bench::mediaFile(name, {"-f", "lavfi", "-i", pattern + "=size=1920x1080:rate=30:duration=12", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}


// Runs the event loop as the application does (waiting for events, not polling) until `done`
// holds, looking every 10 ms; false after `limitMs`.
bool spinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > limitMs) loop.quit();
    });
    look.start();
    if (!done()) loop.exec();
    return done();
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processor seconds of this process's threads so far, by thread name.
double childSeconds() {
    rusage r{};
    ::getrusage(RUSAGE_CHILDREN, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// One ffmpeg run: its wall seconds and processor seconds; wall 0 when it failed.
struct Run {
    double wall = 0, cpu = 0;
};
Run timed(const std::vector<std::string>& args) {
    const double before = childSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly(args);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) return {};
    return {wall, childSeconds() - before};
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
    double decodeCpu = 0, renderCpu = 0, mainCpu = 0, totalCpu = 0;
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
        auto* view = column.findChild<PreviewView*>("PreviewView");
        if (!engine || !engine->frames() || !view) {
            state.SkipWithError("no frames");
            nothingShown = true;
            return;
        }
        stage = project.clock().player().shownSize();
        spin(500);  // the first frames and the decoders' start
        // Counted where they reach the screen: a later build replaces the frame queue of the first.
        view->resetPaintedPictures();
        const std::map<std::string, double> cpuBefore = bench::threadSeconds();
        QElapsedTimer played;
        project.clock().play();
        played.start();
        spin(static_cast<int>(kSeconds * 1000));
        shown = view->paintedPictures();
        project.clock().pause();
        std::map<std::string, double> cpu = bench::threadSeconds();
        for (auto& [name, seconds] : cpu)
            if (auto it = cpuBefore.find(name); it != cpuBefore.end()) seconds -= it->second;
        // The decoders' own threads and the threads that convert their frames.
        decodeCpu = cpu["VideoDecode"] + cpu["FrameDecode"];
        renderCpu = cpu["Tavlen.PreviewF"];
        mainCpu = cpu[std::string(program_invocation_short_name).substr(0, 15)];
        totalCpu = 0;
        for (const auto& [name, seconds] : cpu) totalCpu += seconds;
        const double seconds = static_cast<double>(played.elapsed()) / 1000;
        // The frames of the 30 fps grid that passed while playing and were never painted.
        dropped = std::max<std::int64_t>(0, std::llround(seconds * 30) - shown);
        const auto frames = engine->frames();
        graded = frames ? frames->graded() : 0;
        shownFps = static_cast<double>(shown) / seconds;
        droppedPercent = 100.0 * static_cast<double>(dropped) / static_cast<double>(std::max<std::int64_t>(1, shown + dropped));
    }
    if (shown == 0) {
        state.SkipWithError("the preview painted no frame while playing");
        nothingShown = true;
        return;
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
    const std::string frames = std::to_string(static_cast<int>(kSeconds * 30));
    const Run paced = timed({"ffmpeg", "-nostdin", "-re", "-i", a.string(), "-re", "-i", b.string(), "-re", "-i",
                             c.string(), "-filter_complex", graph, "-frames:v", frames, "-f", "null", "-"});
    if (paced.wall > 0) ffmpegFps = kSeconds * 30 / paced.wall;
    const Run unpaced = timed({"ffmpeg", "-nostdin", "-i", a.string(), "-i", b.string(), "-i", c.string(),
                               "-filter_complex", graph, "-frames:v", frames, "-f", "null", "-"});
    const std::string seconds = std::to_string(kSeconds);
    const Run decoding = timed({"ffmpeg", "-nostdin", "-t", seconds, "-i", a.string(), "-t", seconds, "-i", b.string(),
                                "-t", seconds, "-i", c.string(), "-map", "0:v", "-map", "1:v", "-map", "2:v", "-f",
                                "null", "-"});
    state.counters["frames_shown"] = static_cast<double>(shown);
    state.counters["frames_dropped"] = static_cast<double>(dropped);
    state.counters["frames_graded"] = static_cast<double>(graded);
    state.counters["shown_fps"] = shownFps;
    state.counters["dropped_percent"] = droppedPercent;
    state.counters["stage_w"] = w;
    state.counters["stage_h"] = h;
    state.counters["ffmpeg_paced_fps"] = ffmpegFps;
    state.counters["ratio_ours_over_ffmpeg"] = ffmpegFps > 0 ? shownFps / ffmpegFps : 0;
    state.counters["ffmpeg_unpaced_fps"] = unpaced.wall > 0 ? kSeconds * 30 / unpaced.wall : 0;
    state.counters["ffmpeg_unpaced_cpu_s"] = unpaced.cpu;
    state.counters["ours_cpu_s"] = totalCpu;
    state.counters["ours_decode_cpu_s"] = decodeCpu;
    state.counters["ours_render_cpu_s"] = renderCpu;
    state.counters["ours_main_cpu_s"] = mainCpu;
    state.counters["decode_floor_cpu_s"] = decoding.cpu;
    state.counters["decode_floor_wall_s"] = decoding.wall;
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
    return nothingShown ? 1 : 0;
}
