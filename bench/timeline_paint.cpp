// links: TavlenEditor
// One frame of the timeline at 1600 × 400: a timeline of 500, 5,000 or 50,000 clips over four
// lanes (main track, two overlay lanes, an audio lane), each clip a block with its cached
// thumbnail tiles or its cached waveform, painted through the timeline view's scroll area into
// an image at three zoom levels and while scrolling. Beside it, in the same run, the same visible
// rectangles and images drawn with bare QPainter calls (visible clips found by binary search, no
// view). Counters (thread CPU time): "view_ms" and "bare_ms" per frame and "view_over_bare" (goals: at most 4 ms
// a frame, within 2x of the bare drawing, and no growth with the clips outside the view).
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"
#include "Tavlen/editor/timelineview/TimelineRuler.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/rules/RulerScale.h"
#include "Tavlen/editor/rules/TimelineViewRules.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <memory>

using namespace tavlen;

namespace {

constexpr int kWidth = 1600, kHeight = 400;
constexpr double kClipLength = 2, kClipGap = 0.5;
const double kZooms[] = {12, 120, 1200};

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_timeline_paint";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The images a block draws, made once as a thumbnail and waveform cache would hold them.
struct Cache {
    QImage thumbnail{64, 36, QImage::Format_ARGB32_Premultiplied};
    QImage waveform{128, 40, QImage::Format_ARGB32_Premultiplied};
    Cache() {
        QPainter t(&thumbnail);
        QLinearGradient g(0, 0, 64, 36);
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(200, 120, 40));
        t.fillRect(thumbnail.rect(), g);
        waveform.fill(Qt::transparent);
        QPainter w(&waveform);
        for (int x = 0; x < 128; ++x) {
            const int h = 4 + static_cast<int>(16 * std::abs(std::sin(x * 0.37)));
            w.fillRect(QRect(x, 20 - h, 1, 2 * h), QColor(255, 255, 255, 180));
        }
    }
};
const Cache& cache() {
    static Cache c;
    return c;
}

// What both sides draw for one clip: the rounded block, then the cached images tiled across the
// part in view.
void paintBlock(QPainter& p, const QRectF& block, const QRectF& exposed, bool audio, const QColor& fill) {
    const QRectF visible = block.intersected(exposed.adjusted(-8, 0, 8, 0));
    if (visible.isEmpty()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(visible.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QImage& image = audio ? cache().waveform : cache().thumbnail;
    const double top = audio ? block.top() + (block.height() - image.height()) / 2 : block.top() + 2;
    const double first = block.left() + std::floor((visible.left() - block.left()) / image.width()) * image.width();
    p.save();
    p.setClipRect(block.adjusted(2, 2, -2, -2), Qt::IntersectClip);
    for (double x = first; x < visible.right(); x += image.width()) p.drawImage(QPointF(x, top), image);
    p.restore();
}

// The clips of one lane meeting [t0, t1]; lanes are kept in time order.
template <class List, class Visit>
void visibleClips(const List& clips, double t0, double t1, Visit visit) {
    auto it = std::partition_point(clips.begin(), clips.end(), [t0](const EditClip& c) { return c.timelineEnd() < t0; });
    for (; it != clips.end() && it->timelineStart <= t1; ++it) visit(*it);
}

const SharedList<EditClip>* laneClips(const TimelineState& s, TrackSlot slot) {
    switch (slot.kind) {
    case TrackSlot::Kind::main: return &s.mainClips;
    case TrackSlot::Kind::overlay: return &s.overlayTracks[static_cast<std::size_t>(slot.index)].clips;
    case TrackSlot::Kind::audio: return &s.audioTracks[static_cast<std::size_t>(slot.index)].clips;
    }
    return nullptr;
}

class BlockItem final : public TimelineCanvasItem {
public:
    BlockItem(QRectF frame, bool audio, QColor fill) : frame_(frame), audio_(audio), fill_(fill) {}
    QRectF frame() const override { return frame_; }
    int stackOrder() const override { return 1; }
    void paint(QPainter& p, const TimelinePaintContext& context) const override {
        paintBlock(p, frame_, context.exposed, audio_, fill_);
    }
    bool press(const TimelinePointer&) override { return true; }

private:
    QRectF frame_;
    bool audio_;
    QColor fill_;
};

// The timeline view with these blocks in its track rows (the clip blocks proper come from
// their own builder).
class BenchTimelineView final : public VideoEditTimelineView {
public:
    using VideoEditTimelineView::VideoEditTimelineView;
    void appendRowItems(const TimelineRowSpec& row, const TimelineRowRange& range, TimelineItems& items) override {
        VideoEditTimelineView::appendRowItems(row, range, items);
        if (!row.slot) return;
        const double pps = project().pixelsPerSecond();
        const bool audio = row.slot->kind == TrackSlot::Kind::audio;
        const QColor fill = AppThemes::laneFill(AppTheme::forest, row.slot->index, audio, QColor());
        visibleClips(*laneClips(project().state(), *row.slot), range.t0, range.t1, [&](const EditClip& c) {
            const QRectF frame(c.timelineStart * pps, range.row.minY, c.timelineDuration() * pps,
                               range.row.maxY - range.row.minY);
            items.push_back(std::make_unique<BlockItem>(frame, audio, fill));
        });
    }
};

TimelineState timelineOf(int clips) {
    TimelineState s;
    const int perLane = clips / 4;
    auto lane = [perLane](bool audio) {
        std::vector<EditClip> out;
        out.reserve(static_cast<std::size_t>(perLane));
        for (int i = 0; i < perLane; ++i) {
            EditClip c;
            c.sourceURL = "/tmp/orvik-bench-missing.mp4";
            c.isAudioOnly = audio;
            c.sourceDuration = kClipLength;
            c.timelineStart = i * (kClipLength + kClipGap);
            out.push_back(std::move(c));
        }
        return out;
    };
    s.mainClips = lane(false);
    EditLane a, b, sound;
    a.clips = lane(false);
    b.clips = lane(false);
    sound.clips = lane(true);
    s.overlayTracks = {a, b};
    s.audioTracks = {sound};
    return s;
}

// The same frame with bare QPainter calls: background, four row backgrounds, the visible blocks
// with their images, the ruler's labels and dots, the playhead line.
void paintBare(QPainter& p, const TimelineState& s, const std::vector<TimelineRowLayout>& rows, double pps,
               double contentWidth, QPointF offset, double playhead) {
    const QRectF exposed(offset, QSizeF(kWidth, kHeight));
    p.fillRect(QRect(0, 0, kWidth, kHeight), AppThemes::windowBackground(AppTheme::forest));
    p.save();
    p.translate(-offset);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double t0 = exposed.left() / pps, t1 = exposed.right() / pps;
    for (const TimelineRowLayout& r : rows) {
        if (r.spec.isRuler || !r.spec.slot) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemes::quaternaryFill(AppTheme::forest, 0.35));
        const double left = std::max(0.0, exposed.left() - 8), right = std::min(contentWidth, exposed.right() + 8);
        p.drawRoundedRect(QRectF(left, r.minY, right - left, r.maxY - r.minY), 4, 4);
        const bool audio = r.spec.slot->kind == TrackSlot::Kind::audio;
        const QColor fill = AppThemes::laneFill(AppTheme::forest, r.spec.slot->index, audio, QColor());
        visibleClips(*laneClips(s, *r.spec.slot), t0, t1, [&](const EditClip& c) {
            paintBlock(p, QRectF(c.timelineStart * pps, r.minY, c.timelineDuration() * pps, r.maxY - r.minY), exposed,
                       audio, fill);
        });
    }
    const QRectF ruler(exposed.left(), offset.y() + 2, kWidth, 26);
    p.fillRect(QRectF(ruler.left(), ruler.top() - 2, ruler.width(), 33), AppThemes::windowBackground(AppTheme::forest));
    const RulerScale scale = RulerScale::choose(s.frameRate, pps);
    const double step = scale.major * pps;
    QFont font;
    font.setPointSizeF(9);
    p.setFont(font);
    for (double k = std::max(std::floor(exposed.left() / step) - 1, 0.0); k <= std::ceil(exposed.right() / step); ++k) {
        const double x = k * step;
        p.setPen(QColor(25, 34, 29, 140));
        p.drawText(QPointF(x + 2, ruler.center().y() + 3),
                   TimelineRulerItem::labelText(k * scale.major, s.frameRate, scale.showsFrames));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(25, 34, 29, 70));
        for (int i = 1; i < scale.minorCount; ++i)
            p.drawEllipse(QRectF(x + step * i / scale.minorCount - 1, ruler.center().y() - 1, 2, 2));
    }
    p.fillRect(QRectF(playhead * pps - 0.75, exposed.top(), 1.5, exposed.height()),
               TimelinePlayheadLines::lineColor(AppTheme::forest));
    p.restore();
}

// Arguments: clip count, zoom (0, 1, 2) or 3 for scrolling at the middle zoom.
void BM_TimelineFrame(benchmark::State& state) {
    application();
    AppThemeStore::shared().setThemeValue(AppTheme::forest);
    const int clips = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const double pps = kZooms[mode == 3 ? 1 : mode];
    VideoEditProject project;
    project.setState(timelineOf(clips));
    project.setPixelsPerSecond(pps);
    BenchTimelineView view(project, project.clock());
    // The header column and the scroll bars beside a viewport of 1600 × 400.
    view.resize(kWidth + 200, kHeight + 40);
    view.show();
    QCoreApplication::processEvents();
    TimelineCanvasArea& area = *view.scrollArea();
    QScrollBar& bar = *area.horizontalScrollBar();
    const int middle = bar.maximum() / 2;
    bar.setValue(middle);
    const double playhead = (middle + kWidth / 2.0) / pps;
    project.clock().seek(playhead);
    const TimelineState& s = project.state();
    const std::vector<TimelineRowLayout> rows = view.layout().layouts;
    const double contentWidth = view.contentWidth();

    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // Thread CPU time: the machine these run on is shared, and a frame is one thread's work.
    auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
    };
    double ours = 0, bare = 0;
    int frame = 0;
    for (auto _ : state) {
        if (mode == 3) bar.setValue(middle + (frame % 200) * 37);
        ++frame;
        const QPointF offset = area.offset();
        const double t0 = now();
        {
            QPainter p(&image);
            area.paintViewport(p, QRect(0, 0, kWidth, kHeight));
        }
        const double t1 = now();
        {
            QPainter p(&image);
            paintBare(p, s, rows, pps, contentWidth, offset, playhead);
        }
        const double t2 = now();
        ours += t1 - t0;
        bare += t2 - t1;
        benchmark::DoNotOptimize(image.constBits());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["view_ms"] = 1000 * ours / n;
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["view_over_bare"] = bare > 0 ? ours / bare : 0;
    state.counters["pps"] = pps;
}
BENCHMARK(BM_TimelineFrame)
    ->ArgNames({"clips", "zoom"})
    ->ArgsProduct({{500, 5000, 50000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
