// links: TavlenEditor
// The preview stage's overlays as playback paints them: the busy preview scenario's project
// (three main clips, an overlay clip that is selected, a yellow rectangle from 3 to 7 s, a text
// that holds still from 1 to 5 s, three subtitle lines) on a 1000 × 600 stage, each layer painted
// over a fresh copy of the same picture once for every frame of 30 fps while the displayed time
// walks from 0.5 s to 8.5 s; and the whole stage (PreviewView's paintEvent) rendered into an
// image at the same times (the peeked time stands in for the playhead). The figure is thread
// CPU time per painted frame ("cpu_us"); the layers' order is cover, clip frame, shapes, texts,
// subtitles.
// Run: `QT_QPA_PLATFORM=offscreen taskset -c 0 build/bin/bench_preview_stage_paint`.
// The layers' own header asks its host widget for repaints inline.
#include <QWidget>

#include "Tavlen/editor/canvas/ClipTransformCanvas.h"
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/canvas/ShapeOverlayCanvas.h"
#include "Tavlen/editor/canvas/TextOverlayCanvas.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/CoverCanvasLayer.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/QuietProject.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <optional>

using namespace tavlen;

namespace {

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

EditClip clip(double start, double length, const char* name) {
    EditClip c;
    c.sourceURL = std::string("file:///media/") + name;
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

SubtitleCue cue(double start, double end, const char* text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = text;
    return c;
}

struct Stage {
    std::unique_ptr<VideoEditProject> project = testing::quietProject();
    std::shared_ptr<BurnInStyleSource> style = std::make_shared<BurnInStyleSource>();
    std::optional<platform::Uuid> editing;
    std::unique_ptr<PreviewView> view;
    PreviewCanvasLayer* layers[5] = {};

    Stage() {
        project->setRenderSize({1920, 1080});
        testing::startQuietly(*project, [](TimelineState& s) {
            s.mainClips = {clip(0, 10, "main1.mp4"), clip(10, 10, "main2.mp4"), clip(20, 10, "main3.mp4")};
            EditLane lane;
            EditClip over = clip(0.5, 4, "overlay.mp4");
            over.placement = ClipPlacement{0.7, 0.3, 0.4, 0.4};
            lane.clips = {over};
            s.overlayTracks = {lane};
            TextOverlay text;
            text.text = "Tavlen";
            text.timelineStart = 1.0;
            text.duration = 4.0;
            text.centerX = 0.5;
            text.centerY = 0.5;
            text.boxWidth = 0.8;
            text.animation = TextAnimation{};
            s.textOverlays.push_back(text);
            ShapeAnnotation shape(platform::Uuid::random(), ShapeKind::rectangle, 3.0, 4.0, SubtitleColor::yellow, 6.0,
                                  0.5, 0.5, 0.3, 0.2, 0);
            s.shapes.push_back(shape);
            s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{
                cue(0.5, 2.5, "The preview benchmark"), cue(3, 5, "第二行字幕"), cue(6, 8.5, "Three lines in all")});
        });
        project->selectClips({project->state().overlayTracks[0].clips[0].id});
        PlayerClock& clock = project->clock();
        view = std::make_unique<PreviewView>(*project);
        layers[0] = &view->addLayer(std::make_unique<CoverCanvasLayer>(*project, clock));
        layers[1] = &view->addLayer(std::make_unique<ClipTransformCanvas>(*project, clock));
        layers[2] = &view->addLayer(std::make_unique<ShapeOverlayCanvas>(*project, clock));
        layers[3] = &view->addLayer(std::make_unique<TextOverlayCanvas>(*project, clock));
        layers[4] = &view->addLayer(std::make_unique<PreviewSubtitleLayer>(
            *project, clock, style,
            PreviewSubtitleLayer::EditingCueBinding{[this] { return editing; },
                                                    [this](std::optional<platform::Uuid> id) { editing = id; }}));
        view->resize(1020, 620);
    }
};

Stage& stage() {
    static Stage* s = new Stage;
    return *s;
}

constexpr double kFrom = 0.5, kTo = 8.5, kFps = 30;

// Steps the displayed time one frame on, wrapping round; the peek stands in for the playhead.
void nextFrame(Stage& s, double& t) {
    t += 1 / kFps;
    if (t >= kTo) t = kFrom;
    s.project->clock().setPeekTime(t);
    QCoreApplication::processEvents();
}

void BM_Layer(benchmark::State& state) {
    Stage& s = stage();
    PreviewCanvasLayer* layer = s.layers[state.range(0)];
    const PreviewCanvasGeometry geometry = s.view->canvasGeometry();
    QImage backdrop(s.view->size(), QImage::Format_RGB32);
    backdrop.fill(Qt::darkGray);
    QImage target = backdrop;
    double t = kFrom, cpu = 0;
    for (auto _ : state) {
        nextFrame(s, t);
        target = backdrop.copy();
        const double before = threadSeconds();
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        layer->paint(p, geometry);
        p.end();
        cpu += threadSeconds() - before;
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Layer)->ArgName("layer")->DenseRange(0, 4)->Iterations(2400)->Unit(benchmark::kMicrosecond);

void BM_Stage(benchmark::State& state) {
    Stage& s = stage();
    QImage target(s.view->size(), QImage::Format_RGB32);
    double t = kFrom, cpu = 0;
    for (auto _ : state) {
        nextFrame(s, t);
        const double before = threadSeconds();
        s.view->render(&target);
        cpu += threadSeconds() - before;
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Stage)->Iterations(2400)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
