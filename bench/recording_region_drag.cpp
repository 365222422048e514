// links: TavlenEditor
// The region overlay under a drag: a mouse press, 60 moves and a release on a 1600 × 1000
// overlay, the overlay repainted after each (dim, cleared selection, outline, handles, size
// label, buttons laid out). Beside it, in the same run, a bare QWidget of the same size
// repainting the same dimmed full-screen rectangle 62 times (once per event). Counters:
// "ours_s", "bare_s", "ours_over_bare". Goal: within 1.5x of the bare repaint.
// Run pinned: `taskset -c 4,5 build/bin/bench_recording_region_drag`.
#include "GuiBenchMain.h"
#include "SideBySide.h"

#include "Tavlen/editor/recording/RegionOverlayPanel.h"
#include "Tavlen/editor/recording/RegionSelectionView.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

using namespace tavlen;

namespace {

constexpr int kWidth = 1600, kHeight = 1000, kSteps = 60;

class BareDim : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.28f));
    }
};

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void BM_RegionDrag(benchmark::State& state) {
    RegionOverlayScreen screen;
    screen.displayID = 1;
    screen.display = {{0, 0, kWidth, kHeight}, {kWidth, kHeight}};
    screen.mainDisplayHeightInPoints = kHeight;
    ScreenRecordingRegionPanel panel(RegionAspectRatio::free);
    panel.setScreenSource([screen] { return std::vector<RegionOverlayScreen>{screen}; });
    panel.present(false, [](std::optional<ScreenRecordingRegionPanel::Result>) {});
    RegionSelectionView* view = panel.panels().front()->selectionView();

    BareDim bare;
    bare.setAttribute(Qt::WA_TranslucentBackground);
    bare.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    bare.resize(kWidth, kHeight);
    bare.show();
    QCoreApplication::processEvents();

    bench::SideBySide side("bare");
    for (auto _ : state) {
        side.round(
            [&] {
                // From outside the default selection, growing a new one across the screen.
                send(view, QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton);
                view->repaint();
                for (int i = 1; i <= kSteps; ++i) {
                    send(view, QEvent::MouseMove, {100.0 + i * 20, 80.0 + i * 14}, Qt::LeftButton);
                    view->repaint();
                }
                send(view, QEvent::MouseButtonRelease, {100.0 + kSteps * 20, 80.0 + kSteps * 14}, Qt::NoButton);
                view->repaint();
            },
            [&] {
                for (int i = 0; i < kSteps + 2; ++i) bare.repaint();
            });
    }
    side.report(state);
    panel.finish(std::nullopt);
}

}  // namespace

BENCHMARK(BM_RegionDrag)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) { return bench::runWithGuiApplication<QApplication>(argc, argv); }
