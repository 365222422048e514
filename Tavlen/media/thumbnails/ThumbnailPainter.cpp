/*
 * Paints the exposed part of a strip tile by tile: row height and picture shape give the tile
 * width, a tile's place gives a source time, and that time, snapped to a step, is looked up in the
 * tile cache. Snapping lets redraws at nearby zoom levels ask for the same times and reuse frames.
 * Times without an exact frame are collected and requested together after the loop.
 */
#include "Tavlen/media/thumbnails/ThumbnailPainter.h"

#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"
#include "core/media/FileURL.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavlen {

double ThumbnailPainter::tileWidth(double rowHeight) const {
    double w = 16, h = 9;
    if (clip.info) {
        w = clip.info->displaySize.width;
        h = clip.info->displaySize.height;
    }
    // The clamp keeps extreme shapes usable: in a row 60 high, a 4:1 picture gets tiles 150 wide
    // instead of 240.
    double aspect = h > 0 ? std::clamp(w / h, 0.5, 2.5) : 16.0 / 9.0;
    return std::max(rowHeight * aspect, 24.0);
}

double ThumbnailPainter::quantisationStep(double tile) const {
    double frameStep = 1.0 / 30;
    if (clip.info && clip.info->frameRate >= 1) {
        frameStep = 1.0 / clip.info->frameRate;
    } else if (clip.info && clip.info->frameRate > 0) {
        frameStep = 1;
    }
    const double secondsPerTile = tile / pps * std::max(clip.speed, EditClip::minimumSpeed);
    if (secondsPerTile <= frameStep) return frameStep;
    // Rounds up to a power of two, so zooming changes the step only when a boundary is crossed:
    // 0.8 seconds per tile gives 1, and 1.2 gives 2.
    return std::exp2(std::ceil(std::log2(secondsPerTile)));
}

double ThumbnailPainter::tileTime(int index, double tile, double width, double step) const {
    // A last tile that sticks out of the strip samples just inside the right edge instead of its
    // own centre.
    const double c = std::min(width - 0.5, tile * index + tile / 2);
    double t = clip.sourceStart + clip.speed * (c / pps);
    const double lastInstant =
        clip.sourceDuration < 0.001 ? clip.sourceStart : clip.sourceStart + clip.sourceDuration - 0.001;
    t = std::min(std::max(t, clip.sourceStart), lastInstant);
    // The middle of the step stands for all of it: with tiles 120 wide, 100 points per second,
    // speed 1 and start 0, tile 3 is centred on 4.2 s, and step 2 turns that into 5 s.
    return step * (std::floor(t / step) + 0.5);
}

void ThumbnailPainter::draw(QPainter& painter, QSizeF size, QRectF exposed) const {
    const double W = size.width(), H = size.height();
    // Written as negations so that NaN is turned away too.
    if (!(W > 0) || !(H > 0) || !(pps > 0)) return;
    const double T = tileWidth(H);
    const int first = std::max(0, static_cast<int>(std::floor(exposed.left() / T)));
    const int last = static_cast<int>(std::ceil(std::min(exposed.right(), W) / T));
    if (last < first) return;
    painter.fillRect(QRectF(0, 0, W, H), QColor::fromRgbF(0, 0, 0, 0.25f));
    const double step = quantisationStep(T);
    ThumbnailTileCache& tiles = cache ? *cache : ThumbnailTileCache::shared();
    const std::optional<std::filesystem::path> file = FileURL::toPath(clip.sourceURL);
    std::vector<double> missing;
    for (int i = first; i <= last; ++i) {
        const QRectF tile(T * i, 0, T, H);
        QImage picture = still;
        if (picture.isNull() && file) {
            const double t = tileTime(i, T, W, step);
            picture = tiles.image(*file, t);
            if (picture.isNull()) {
                missing.push_back(t);
                picture = tiles.nearestImage(*file, t);
            }
        }
        if (picture.isNull()) continue;
        // Aspect-filled and clipped to the tile.
        const double pictureAspect = picture.width() / std::max(1.0, static_cast<double>(picture.height()));
        const double tileAspect = T / std::max(H, 1.0);
        QRectF target;
        // A picture wider than the tile fills the height and loses its sides: a 2:1 picture in a
        // 100 by 100 tile is drawn 200 wide, with 50 cut off left and right.
        if (tileAspect < pictureAspect) {
            const double w = pictureAspect * H;
            target = QRectF(tile.center().x() - w / 2, 0, w, H);
        } else {
            const double h = T / pictureAspect;
            target = QRectF(tile.left(), H / 2 - h / 2, T, h);
        }
        painter.save();
        painter.setClipRect(tile, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, picture);
        painter.restore();
    }
    // The times lie mid-step, so half a step of tolerance accepts a frame from anywhere within the
    // step.
    if (!missing.empty() && file) tiles.request(*file, missing, step * 0.5);
}

}  // namespace tavlen
