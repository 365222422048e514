/*
 * Holds the clip, zoom and still from which each paint fills a fresh painter. Painting requests
 * missing tiles, the tile cache loads them and announces their file, and the announcement
 * schedules another paint that finds them. Stills go another way: they are decoded on a queue
 * shared by all strips and handed back to the main thread with a request number that tells the
 * current answer from outdated ones.
 */
#include "Tavlen/media/thumbnails/ThumbnailStripView.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaFileIdentity.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "Tavlen/media/thumbnails/ThumbnailPainter.h"
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"
#include "core/media/FileURL.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace tavlen {

namespace {
// Still decodes leave the main thread here, one at a time.
OperationQueue& stillQueue() {
    static auto* queue = new OperationQueue("Tavlen.ThumbnailStills", 1);
    return *queue;
}
}  // namespace

ThumbnailStripView::ThumbnailStripView(QWidget* parent, ThumbnailTileCache* tiles, ClipThumbnailCache* stills)
    : QWidget(parent),
      tiles_(tiles ? tiles : &ThumbnailTileCache::shared()),
      stills_(stills ? stills : &ClipThumbnailCache::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // With this as the context object, the connection ends when the widget is destroyed.
    connect(&tiles_->announcer(), &MediaLoadAnnouncer::didLoad, this, [this](const QString& file) {
        if (file_ && file.toStdString() == file_->string()) {
            ++revision_;
            update();
        }
    });
}

ThumbnailStripView::~ThumbnailStripView() = default;

void ThumbnailStripView::setClip(const EditClip& clip) {
    const bool stillChanged = clip.stillImageURL != clip_.stillImageURL;
    clip_ = clip;
    std::optional<std::filesystem::path> path = FileURL::toPath(clip_.sourceURL);
    // Standardized because the tile cache announces files by their standardized path, and the
    // comparison in the constructor is by exact string.
    file_ = path ? std::optional(standardizedPath(*path)) : std::nullopt;
    // A still that is null although the clip names one is asked for again, so a read that failed
    // is retried at the next setClip.
    if (stillChanged || (clip_.stillImageURL && still_.isNull())) loadStill();
    update();
}

void ThumbnailStripView::setPixelsPerSecond(double pps) {
    if (pps == pps_) return;
    pps_ = pps;
    update();
}

void ThumbnailStripView::loadStill() {
    // Counted up before the path is checked, so removing the still also outdates a load under way.
    const std::uint64_t request = ++stillRequest_;
    std::optional<std::filesystem::path> path;
    if (clip_.stillImageURL) path = FileURL::toPath(*clip_.stillImageURL);
    if (!path) {
        still_ = QImage();
        return;
    }
    QPointer<ThumbnailStripView> self(this);
    // Copied out so that the job need not touch the widget, which may be destroyed on the main
    // thread during the decode.
    ClipThumbnailCache* stills = stills_;
    stillQueue().add([self, stills, request, file = *path] {
        QImage image = stills->still(file);
        MainThread::post([self, request, image] {
            // A newer still URL has replaced this request meanwhile.
            if (!self || self->stillRequest_ != request) return;
            // A failed read arrives here as a null picture; it replaces the old one and emits
            // stillLoaded as well.
            self->still_ = image;
            self->update();
            emit self->stillLoaded();
        });
    });
}

void ThumbnailStripView::paintEvent(QPaintEvent* event) {
    PerfCounters::countBody("ThumbnailStripView");
    PerfCounters::countView(PerfCounters::Kind::canvas, "ThumbnailStripView");
    QPainter painter(this);
    ThumbnailPainter p;
    p.clip = clip_;
    p.pps = pps_;
    p.still = still_;
    p.cache = tiles_;
    // Passing the exposed rectangle limits both the drawing and the requests for missing frames to
    // the tiles in it.
    p.draw(painter, size(), event->rect());
}

}  // namespace tavlen
