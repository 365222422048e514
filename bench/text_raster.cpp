// links: TavlenMedia
// Rasterising a two-line animated text overlay at 1080p (rising entrance, breathing; plain,
// and with outline and shadow), frame after frame once the fonts and glyph outlines are warm,
// beside one plain QPainter::drawText of the same text into an image of the same size, from
// one run; and the preview's lookup once the render cache holds the frames.
#include "Tavlen/media/text/RenderedText.h"
#include "Tavlen/media/text/TextRenderStore.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "bench_text_raster";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* created = new QGuiApplication(argc, argv);
    return *created;
}

tavlen::TextOverlay overlay(bool styled) {
    tavlen::TextOverlay o;
    o.text = "Orvik renders text\n字幕 in two lines";
    o.duration = 10;
    o.style.fontName = "DejaVu Sans";
    o.style.fontSize = 96;
    if (styled) o.style.stroke = tavlen::TextStroke{tavlen::SubtitleColor{0, 0, 0, 1}, 4};
    else o.style.shadow.reset();
    o.animation.entrance = tavlen::TextAnimationKind::rise;
    o.animation.entranceDuration = 3;
    o.animation.emphasis = tavlen::TextEmphasisKind::breathe;
    return o;
}

constexpr int kFrames = 90;

// range(0): 0 plain white fill, 1 with the new-text shadow and an outline.
void BM_AnimatedTextAgainstDrawText(benchmark::State& state) {
    app();
    const tavlen::TextOverlay o = overlay(state.range(0) == 1);
    auto renderFrame = [&](int frame) {
        const auto s = tavlen::TextAnimationState::evaluate(o, tavlen::ProjectFrameRate::fps30, frame / 30.0, 1080);
        return tavlen::RenderedText::render(o, s, 1920, 1080);
    };
    QSize size;
    for (int f = 0; f < kFrames; ++f) size = renderFrame(f)->image.size();  // warm fonts and outlines

    QFont font("DejaVu Sans");
    font.setPixelSize(96);
    font.setBold(true);
    QImage reference(size, QImage::Format_ARGB32_Premultiplied);
    const QString text = QString::fromStdString(o.text);
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    long frames = 0;
    int frame = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto r = renderFrame(frame);
        benchmark::DoNotOptimize(r);
        const auto t1 = Clock::now();
        reference.fill(Qt::transparent);
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(reference.rect(), Qt::AlignCenter, text);
        p.end();
        benchmark::DoNotOptimize(reference.constBits());
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
        frame = (frame + 1) % kFrames;
    }
    state.counters["ours_ms_per_frame"] = 1000 * ours / double(frames);
    state.counters["drawText_ms"] = 1000 * theirs / double(frames);
    state.counters["ours_over_drawText"] = theirs > 0 ? ours / theirs : 0;
    state.counters["bitmap_w"] = size.width();
    state.counters["bitmap_h"] = size.height();
}
BENCHMARK(BM_AnimatedTextAgainstDrawText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The preview's path once a frame interval's picture is stored: one lookup.
void BM_RenderStoreHit(benchmark::State& state) {
    app();
    const tavlen::TextOverlay o = overlay(true);
    tavlen::TextRenderStore store;
    for (int f = 0; f < 30; ++f) store.render(o, tavlen::ProjectFrameRate::fps30, 1920, 1080, f / 30.0);
    int frame = 0;
    for (auto _ : state) {
        auto r = store.render(o, tavlen::ProjectFrameRate::fps30, 1920, 1080, frame / 30.0);
        benchmark::DoNotOptimize(r);
        frame = (frame + 1) % 30;
    }
}
BENCHMARK(BM_RenderStoreHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
