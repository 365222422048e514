/*
 * Shows one source file's waveform and keeps it current while the file is still being read.
 * setClip subscribes to the store's stream when the source changes; each wake of that stream is
 * passed on to the main thread, where takeSnapshots moves the newest snapshot into peaks_ and asks
 * for a repaint. Detail tiles come by a second path: the cache's announcer only triggers a
 * repaint, and paintEvent hands the cache to the painter.
 */
#include "Tavlen/media/waveform/WaveformView.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/waveform/WaveformDetailCache.h"
#include "Tavlen/media/waveform/WaveformPainter.h"
#include "Tavlen/media/waveform/WaveformStore.h"
#include "core/media/FileURL.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace tavlen {

WaveformView::WaveformView(QWidget* parent, WaveformStore* store, WaveformDetailCache* detail)
    : QWidget(parent),
      normalColor_(WaveformPainter::classicColor()),
      store_(store ? store : &WaveformStore::shared()),
      detail_(detail ? detail : &WaveformDetailCache::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&detail_->announcer(), &MediaLoadAnnouncer::didLoad, this, [this](const QString& file) {
        if (file_ && file.toStdString() == file_->string()) {
            ++detailRevision_;
            update();
        }
    });
}

WaveformView::~WaveformView() {
    if (stream_) stream_->cancel();
}

void WaveformView::setClip(const EditClip& clip) {
    // Without a stream it also subscribes for an unchanged URL: on the first call, or after a URL
    // that gave no path.
    const bool sourceChanged = clip.sourceURL != clip_.sourceURL || !stream_;
    clip_ = clip;
    if (sourceChanged) subscribe();
    update();
}

void WaveformView::setPixelsPerSecond(double pps) {
    if (pps == pps_) return;
    pps_ = pps;
    update();
}

void WaveformView::setTrackGain(double gain) {
    if (gain == trackGain_) return;
    trackGain_ = gain;
    update();
}

void WaveformView::setNormalColor(const QColor& color) {
    if (color == normalColor_) return;
    normalColor_ = color;
    update();
}

void WaveformView::subscribe() {
    // The old snapshot stays on screen until the new file's first one arrives.
    if (stream_) stream_->cancel();
    stream_.reset();
    std::optional<std::filesystem::path> path = FileURL::toPath(clip_.sourceURL);
    file_ = path ? std::optional(standardizedPath(*path)) : std::nullopt;
    if (!file_) return;
    stream_ = store_->peaks(*file_);
    QPointer<WaveformView> self(this);
    std::weak_ptr<WaveformStream> weak = stream_;
    // Holding the stream weakly keeps its own callback from keeping it alive. The comparison on
    // the main thread drops a wake posted by a stream that has since been replaced.
    stream_->setWake([self, weak] {
        MainThread::post([self, weak] {
            if (self && weak.lock() == self->stream_) self->takeSnapshots();
        });
    });
}

void WaveformView::takeSnapshots() {
    // A late wake can find the weak pointer and stream_ both empty, which compare equal.
    if (!stream_) return;
    if (auto snapshot = stream_->take()) {
        peaks_ = std::move(*snapshot);
        update();
    }
}

void WaveformView::paintEvent(QPaintEvent* event) {
    PerfCounters::countBody("WaveformView");
    PerfCounters::countView(PerfCounters::Kind::canvas, "WaveformView");
    // Written as !(x > 0) so that NaN is turned away along with zero and negatives.
    if (!peaks_ || !(peaks_->sampleRate > 0) || !(pps_ > 0)) return;
    QPainter painter(this);
    WaveformPainter p;
    p.clip = clip_;
    p.pps = pps_;
    p.trackGain = trackGain_;
    p.peaks = *peaks_;
    // The size of one device pixel in widget units: a ratio of 2 gives 0.5.
    p.pixel = 1.0 / std::max(devicePixelRatioF(), 1.0);
    p.normalColor = normalColor_;
    p.detail = detail_;
    p.draw(painter, size(), event->rect());
}

}  // namespace tavlen
