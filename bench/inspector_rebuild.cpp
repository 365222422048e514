// links: TavlenEditor
// The inspector column on a project of 5,000 clips (4,000 on the main track, 1,000 on an
// overlay lane). "Select": selecting another clip builds the clip's sections afresh (header,
// upscale, speed, sound, transition, transform with keyframes, flip and crop, animation, Split
// and Delete); beside it, in the same run, the same number of bare Qt widgets (labels in a
// shown parent) are made and destroyed. Counters (thread CPU time): "inspector_ms" and
// "bare_ms" per selection, "inspector_over_bare", and "widgets" (goal: under 16 ms, one frame).
// "Scrub": a scrub of the entrance length field of one clip, 20 moves and the release;
// counters "step_ms" per move, "rebuilds_during" and "rebuilds_after" (preview rebuilds: the
// goal is 0 during the scrub and 1 after it) and "section_rebuilds" (0: the section stays).
#include "BenchClips.h"

#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/ClipAnimationSection.h"
#include "Tavlen/editor/inspector/ClipPresetRow.h"
#include "Tavlen/editor/inspector/ClipSections.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/ScrubGesture.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace tavlen;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_inspector_rebuild";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class NoPreview : public PreviewEngine {
public:
    Build build(const TimelineState&) override { return {}; }
    void install(const TimelineState&, const Build&) override {}
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Bench {
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QWidget> window;
    VideoEditInspectorView* view = nullptr;

    explicit Bench(int clips) {
        application();
        ProjectServices services;
        services.preview = std::make_shared<NoPreview>();
        services.settings = std::make_shared<InMemorySettingsStore>();
        services.videoEngine = [] { return std::nullopt; };
        project = std::make_unique<VideoEditProject>(std::move(services));
        const int overlay = clips / 5;
        TimelineState s;
        std::vector<EditClip> main, upper;
        for (int i = 0; i < clips - overlay; ++i) main.push_back(bench::makeClip(i));
        for (int i = 0; i < overlay; ++i) {
            EditClip c = bench::makeClip(i);
            c.timelineStart = i * 8.0;
            c.transitionAfter = ClipTransition::none;
            upper.push_back(c);
        }
        s.mainClips = main;
        EditLane lane;
        lane.clips = upper;
        s.overlayTracks = {lane};
        s.packMainTrack();
        project->setState(std::move(s));
        window = std::make_unique<QWidget>();
        window->resize(320, 1400);
        view = new VideoEditInspectorView(*project, project->clock(), &project->clock().whilePaused(), {},
                                          window.get());
        view->setGeometry(0, 0, 320, 1400);
        window->show();
        QApplication::processEvents();
    }
    void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

void BM_SelectAnotherClip(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)));
    const TimelineState& s = bench.project->state();
    std::vector<platform::Uuid> ids;
    for (std::size_t i = 0; i < s.mainClips.size(); i += 97) ids.push_back(s.mainClips[i].id);
    for (std::size_t i = 0; i < s.overlayTracks[0].clips.size(); i += 31) ids.push_back(s.overlayTracks[0].clips[i].id);
    bench.project->selectClips({ids[0]});
    bench.flush();
    const int widgets = static_cast<int>(bench.view->currentSection()->findChildren<QWidget*>().size()) + 1;

    QWidget bareParent;
    bareParent.resize(320, 1400);
    bareParent.show();
    double ours = 0, bare = 0;
    std::size_t next = 1;
    for (auto _ : state) {
        const double t0 = now();
        bench.project->selectClips({ids[next++ % ids.size()]});
        bench.flush();
        const double t1 = now();
        {
            auto* holder = new QWidget(&bareParent);
            auto* column = new QVBoxLayout(holder);
            for (int i = 1; i < widgets; ++i) column->addWidget(new QLabel(QStringLiteral("Label"), holder));
            holder->show();
            delete holder;
        }
        const double t2 = now();
        ours += t1 - t0;
        bare += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["inspector_ms"] = 1000 * ours / n;
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["inspector_over_bare"] = bare > 0 ? ours / bare : 0;
    state.counters["widgets"] = widgets;
}
BENCHMARK(BM_SelectAnotherClip)->ArgName("clips")->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_ScrubALength(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)));
    const platform::Uuid id = bench.project->state().mainClips[4].id;
    bench.project->mutate([&](TimelineState& s) {
        s.mainClips.edit(4).presetAnimation.entrance = ClipPresetKind::fade;
        s.mainClips.edit(4).videoFadeInDuration = 0.5;
    });
    bench.project->selectClips({id});
    QApplication::processEvents();  // the rebuild the setup asked for runs before the scrubs
    auto* sections = dynamic_cast<ClipSections*>(bench.view->currentSection());
    ScrubbableNumberField* box = sections->animation()->entranceRow()->lengthField()->field();
    double clock = 0;
    bool down = false;
    box->setClock([&] { return clock; });
    box->setLeftButtonState([&] { return down; });
    auto send = [&](QEvent::Type type, double px) {
        down = type != QEvent::MouseButtonRelease;
        const QPointF local(px, 5);
        QMouseEvent e(type, local, box->mapTo(box->window(), local), box->mapToGlobal(local), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(box, &e);
    };
    constexpr int moves = 20;
    double steps = 0;
    std::uint64_t during = 0, after = 0, sectionRebuilds = 0;
    // One scrub: press, hold past the delay that tells a scrub from a click, 20 moves, release.
    auto scrub = [&](double& stepSeconds) {
        send(QEvent::MouseButtonPress, 0);
        clock += ScrubMath::holdDelay + 0.01;
        const double t0 = now();
        for (int i = 1; i <= moves; ++i) {
            clock += 0.01;
            send(QEvent::MouseMove, 2.5 + (i % 3) * 0.3);
        }
        stepSeconds += now() - t0;
    };
    // A first gesture on a fresh field is taken as a click (it only focuses the field): warm up.
    double warm = 0;
    scrub(warm);
    clock += 0.3;
    send(QEvent::MouseButtonRelease, 0);
    if (bench.project->canUndo()) bench.project->undo();
    clock += 1;
    for (auto _ : state) {
        const std::uint64_t g0 = bench.project->preview().generation();
        scrub(steps);
        during += bench.project->preview().generation() - g0;
        clock += 0.3;
        send(QEvent::MouseButtonRelease, 0);
        after += bench.project->preview().generation() - g0;
        if (bench.view->currentSection() != sections) ++sectionRebuilds;
        bench.project->undo();
        clock += 1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["step_ms"] = 1000 * steps / (n * moves);
    state.counters["rebuilds_during"] = static_cast<double>(during) / n;
    state.counters["rebuilds_after"] = static_cast<double>(after) / n;
    state.counters["section_rebuilds"] = static_cast<double>(sectionRebuilds);
}
BENCHMARK(BM_ScrubALength)->ArgName("clips")->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
