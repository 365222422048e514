// links: TavlenEditor
// One frame of the timeline view at 1600 × 400: a timeline of 500, 5,000 or 50,000 clips over
// four lanes of real media files, with looks, shapes, texts, subtitle cues, ruler markers,
// marker pins, volume curves, keyframes and cross-fade masks (bench/TimelinePaintScene.h),
// painted by the real view (VideoEditTimelineView's canvas and the real row builders) at three
// zoom levels and while scrolling, after the thumbnail, waveform and detail caches are warm.
// Beside it, in the same run, the same visible rectangles and cached images drawn with bare
// QPainter calls (bench/TimelinePaintBare.h). Counters per frame: "view_cpu_ms" / "bare_cpu_ms"
// (thread CPU time), "view_wall_ms" / "bare_wall_ms", "view_over_bare" (CPU) and
// "blocks_painted" (block images the view painted afresh, per frame: the rest it copied from
// the images it keeps). While scrolling, the view's block images are dropped each time the
// scroll positions start over, so every block that comes into view is painted once, as when
// scrolling on into parts not yet seen. Zoom 4 is the middle zoom with the preview playing: each
// frame moves the playhead one step of 30 fps (on for a second, then back) and paints only the
// strips it left and entered, as the view asks for them (no bare side). Goals: at
// most 4 ms a frame, within 2x of the bare drawing, and no growth with the clips outside the
// view. Run pinned: `taskset -c 0,1 build/bin/bench_timeline_paint`.
#include "Tavlen/editor/blocks/ClipBlockMedia.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/TimelineItemImageCache.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"
#include "Tavlen/media/waveform/WaveformPainter.h"
#include "Tavlen/media/waveform/WaveformStore.h"
#include "bench/TimelinePaintBare.h"
#include "bench/TimelinePaintScene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

using namespace tavlen;

namespace {

constexpr int kWidth = 1600, kHeight = 400, kScrollSteps = 200, kScrollStride = 37;
const double kZooms[] = {12, 120, 1200};

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_timeline_paint";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Paints every scroll position the run will use until two passes draw the same pixels with
// no load pending: the thumbnail frames, waveform peaks and detail tiles are then all cached.
bool warmCaches(TimelineCanvasArea& area, const std::vector<int>& positions) {
    QImage before(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied), now = before;
    std::vector<QImage> last(positions.size());
    QElapsedTimer clock;
    clock.start();
    int stable = 0;
    while (stable < 2) {
        if (clock.elapsed() > 120'000) return false;
        bool same = true;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            area.horizontalScrollBar()->setValue(positions[i]);
            QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
            {
                QPainter p(&frame);
                area.paintViewport(p, QRect(0, 0, kWidth, kHeight));
            }
            if (last[i] != frame) same = false;
            last[i] = std::move(frame);
        }
        ThumbnailTileCache::shared().waitUntilIdle();
        WaveformStore::shared().waitForReads();
        QThread::msleep(30);
        QCoreApplication::processEvents();
        const bool idle = ThumbnailTileCache::shared().queuedKeys().empty() && !ThumbnailTileCache::shared().isDraining();
        stable = same && idle ? stable + 1 : 0;
    }
    return true;
}

// The bare side's cached images: one thumbnail frame and one waveform strip per file, the
// latter over the source seconds the clips show, at this zoom and the rows' wave heights.
bench::BareImages bareImages(const TimelineState& s, double pps, const std::vector<TimelineRowLayout>& rows) {
    namespace R = ClipBlockRules;
    bench::BareImages out;
    const double from = out.waveFrom, to = 1 + 1.5 + bench::kClipLength;
    for (const TimelineRowLayout& r : rows) {
        if (!r.spec.slot) continue;
        const auto& clips = *bench::bareLane(s, *r.spec.slot);
        const bool audio = r.spec.slot->kind == TrackSlot::Kind::audio;
        const double h = r.maxY - r.minY;
        const double waveHeight = audio ? h - R::labelHeight - 2 : R::pictureSplit(h, true, false).wave;
        for (std::size_t i = 0; i < std::min<std::size_t>(clips.size(), 8); ++i) {
            const EditClip& c = clips[i];
            if (!audio && !out.thumbnail.count(c.sourceURL))
                out.thumbnail[c.sourceURL] = ThumbnailTileCache::shared().nearestImage(*FileURL::toPath(c.sourceURL), 2);
            if (out.waveform.count(c.sourceURL)) continue;
            QImage wave(static_cast<int>(std::ceil((to - from) * pps)), std::max(1, static_cast<int>(waveHeight)),
                        QImage::Format_ARGB32_Premultiplied);
            wave.fill(Qt::transparent);
            if (const WaveformPeaks* peaks = ClipBlockMedia::shared().peaks(c)) {
                WaveformPainter w;
                w.clip = c;
                w.clip.sourceStart = from;
                w.clip.sourceDuration = to - from;
                w.clip.volumeCurve = {};
                w.pps = pps;
                w.peaks = *peaks;
                QPainter p(&wave);
                w.draw(p, QSizeF(wave.size()), QRectF(QPointF(), QSizeF(wave.size())));
            }
            out.waveform[c.sourceURL] = wave;
        }
    }
    return out;
}

// Arguments: clip count, zoom (0, 1, 2) or 3 for scrolling at the middle zoom.
void BM_TimelineFrame(benchmark::State& state) {
    application();
    AppThemeStore::shared().setThemeValue(AppTheme::forest);
    const int clips = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const double pps = kZooms[mode >= 3 ? 1 : mode];
    VideoEditProject project;
    project.setState(bench::sceneTimeline(clips));
    project.setPixelsPerSecond(pps);
    VideoEditTimelineView view(project, project.clock());
    view.resize(kWidth + 200, kHeight + 40);
    view.show();
    QCoreApplication::processEvents();
    TimelineCanvasArea& area = *view.scrollArea();
    // Grow or shrink the view until its viewport is exactly 1600 × 400.
    for (int i = 0; i < 3 && area.viewport()->size() != QSize(kWidth, kHeight); ++i) {
        view.resize(view.size() + QSize(kWidth, kHeight) - area.viewport()->size());
        QCoreApplication::processEvents();
    }
    if (area.viewport()->size() != QSize(kWidth, kHeight)) {
        state.SkipWithError("the viewport is not 1600 × 400");
        return;
    }
    QScrollBar& bar = *area.horizontalScrollBar();
    const int middle = bar.maximum() / 2;
    std::vector<int> positions{middle};
    if (mode == 3)
        for (int i = 1; i < kScrollSteps; ++i) positions.push_back(middle + i * kScrollStride);
    project.clock().seek((middle + kWidth / 2.0) / pps);
    if (!warmCaches(area, positions)) {
        state.SkipWithError("the thumbnail and waveform caches did not settle");
        return;
    }
    const TimelineState& s = project.state();
    const std::vector<TimelineRowLayout> rows = view.layout().layouts;
    const double contentWidth = view.contentWidth();
    const double playhead = project.clock().time();
    const bench::BareImages images = bareImages(s, pps, rows);
    // The detail tiles the reference images asked for load now, not while frames are timed.
    QThread::msleep(500);
    QCoreApplication::processEvents();

    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double viewCpu = 0, viewWall = 0, bareCpu = 0, bareWall = 0;
    std::size_t frame = 0;
    TimelineItemImageCache& blockImages = area.itemImages();
    const std::uint64_t paintedBefore = blockImages.paints();
    for (auto _ : state) {
        if (mode == 3 && frame % positions.size() == 0) blockImages.clear();
        if (mode == 4) {
            const double from = project.clock().time();
            const double to = from + ((frame++ / 30) % 2 == 0 ? 1.0 : -1.0) / 30.0;
            project.clock().seek(to);
            // The line and the ruler's cap with its glow, at both times.
            auto strip = [&](double t) {
                return QRect(static_cast<int>(std::floor(t * pps - area.offset().x())) - 9, 0, 18, kHeight);
            };
            const double c0 = threadSeconds(), w0 = wallSeconds();
            {
                QPainter p(&image);
                area.paintViewport(p, strip(from).united(strip(to)));
            }
            viewCpu += threadSeconds() - c0;
            viewWall += wallSeconds() - w0;
            benchmark::DoNotOptimize(image.constBits());
            continue;
        }
        bar.setValue(positions[frame++ % positions.size()]);
        const QRectF exposed(area.offset(), QSizeF(kWidth, kHeight));
        const double c0 = threadSeconds(), w0 = wallSeconds();
        {
            QPainter p(&image);
            area.paintViewport(p, QRect(0, 0, kWidth, kHeight));
        }
        const double c1 = threadSeconds(), w1 = wallSeconds();
        {
            QPainter p(&image);
            bench::paintBare(p, s, rows, pps, contentWidth, exposed, playhead, images);
        }
        const double c2 = threadSeconds(), w2 = wallSeconds();
        viewCpu += c1 - c0;
        viewWall += w1 - w0;
        bareCpu += c2 - c1;
        bareWall += w2 - w1;
        benchmark::DoNotOptimize(image.constBits());
    }
    const std::uint64_t painted = blockImages.paints() - paintedBefore;
    // ORVIK_BENCH_SHOTS=folder: the last frame of both sides as PNG, to see what was measured.
    if (const QString shots = qEnvironmentVariable("ORVIK_BENCH_SHOTS"); !shots.isEmpty()) {
        const QString stem = QStringLiteral("%1/timeline-%2-%3-").arg(shots).arg(clips).arg(mode);
        image.save(stem + "bare.png");
        QImage ours(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&ours);
        area.paintViewport(p, QRect(0, 0, kWidth, kHeight));
        p.end();
        ours.save(stem + "view.png");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["view_cpu_ms"] = 1000 * viewCpu / n;
    state.counters["view_wall_ms"] = 1000 * viewWall / n;
    state.counters["bare_cpu_ms"] = 1000 * bareCpu / n;
    state.counters["bare_wall_ms"] = 1000 * bareWall / n;
    state.counters["view_over_bare"] = bareCpu > 0 ? viewCpu / bareCpu : 0;
    state.counters["pps"] = pps;
    state.counters["blocks_painted"] = static_cast<double>(painted) / n;
}
BENCHMARK(BM_TimelineFrame)
    ->ArgNames({"clips", "zoom"})
    ->ArgsProduct({{500, 5000, 50000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
