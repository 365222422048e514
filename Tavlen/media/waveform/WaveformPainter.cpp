/*
 * Maps a strip of timeline x positions to source frames, samples a low and high for each column,
 * and fills the result as one polygon per lane. `draw` narrows the exposed rectangle and picks the
 * lanes, `columns` does the sampling, and `drawLane` turns samples into pixels. Gain is looked up
 * per column and multiplied in at drawing time, so changing a fade or a volume needs no new audio
 * data. Nothing here waits for samples: a column whose detail tile is not loaded yet is drawn from
 * the reduced peaks.
 */
#include "Tavlen/media/waveform/WaveformPainter.h"

#include "Tavlen/media/waveform/WaveformDetailCache.h"
#include "core/media/FileURL.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace tavlen {

// The power lifts quiet audio so it stays visible: 0.1 becomes about 0.2, while 1 stays 1. The cap
// keeps amplified samples inside the lane.
double WaveformPainter::shape(double v) {
    double s = std::pow(std::min(std::fabs(v), 1.0), 0.7);
    return v < 0 ? -s : s;
}

// `t` is in timeline seconds, so the source duration is divided by speed: 10 s of source at speed
// 2 lasts 5 s, and with a 1 s fade-out t = 4.5 gives 0.5. Where the fades overlap the smaller one
// counts, not their product.
double WaveformPainter::gainAt(double t) const {
    const FadeWindow fades = clip.clampedAudioFades();
    const double length = clip.sourceDuration / std::max(clip.speed, EditClip::minimumSpeed);
    double fadeIn = 1, fadeOut = 1;
    if (fades.fadeIn > 0 && t < fades.fadeIn) fadeIn = t < 0 ? 0 : t / fades.fadeIn;
    if (fades.fadeOut > 0 && t > length - fades.fadeOut) fadeOut = length - t < 0 ? 0 : (length - t) / fades.fadeOut;
    const double fade = std::min(fadeIn, fadeOut);
    double volume = 0;
    if (!clip.isMuted) {
        // The curve is keyed by source time, hence the conversion back from timeline seconds.
        std::optional<double> v = clip.volumeCurve.value(clip.sourceStart + clip.speed * t);
        double db = v ? *v : NAN;
        if (!v) {
            volume = clip.volume;
        } else if (!std::isfinite(db)) {
            volume = 1;
        } else if (db <= -60) {
            volume = 0;
        } else {
            // Decibels become linear gain, so -6 dB is about 0.5; the result is held to at most 2.
            volume = std::min(std::pow(10.0, std::min(db, EditClip::maximumVolumeDecibels) / 20), 2.0);
        }
    }
    return trackGain * volume * fade;
}

std::vector<WaveformPainter::Column> WaveformPainter::columns(std::optional<std::int64_t> channel, double x0,
                                                              double x1) const {
    std::vector<Column> out;
    const double sr = peaks.sampleRate;
    const double p = pixel;
    auto frame = [&](double x) { return sr * (clip.sourceStart + clip.speed * (x / pps)); };
    const double framesPerColumn = std::fabs(frame(x0 + p) - frame(x0));
    const double windowStart = sr * clip.sourceStart;
    // While a file is still being decoded the peaks end early, and the columns stop there too.
    const double windowEnd =
        std::min(sr * (clip.sourceStart + clip.sourceDuration), static_cast<double>(peaks.endFrame()));
    const bool reduced = framesPerColumn >= 64;
    const int level = reduced ? WaveformPeaks::level(framesPerColumn) : 0;
    // Frames per one-second tile; the minimum of 1 keeps the divisions below defined for rates
    // under 1 Hz.
    const std::int64_t R = std::max<std::int64_t>(static_cast<std::int64_t>(sr), 1);
    WaveformDetailCache& cache = detail ? *detail : WaveformDetailCache::shared();
    std::optional<std::filesystem::path> file = FileURL::toPath(clip.sourceURL);
    if (!reduced && file) {
        double a = std::max({frame(x0), windowStart, 0.0});
        double b = std::max(std::min(frame(x1), windowEnd), 0.0);
        std::int64_t first = static_cast<std::int64_t>(std::floor(a / static_cast<double>(R)));
        std::int64_t last = static_cast<std::int64_t>(std::floor(b / static_cast<double>(R)));
        if (last >= first) cache.request(*file, first, last, peaks.channelCount, sr);
    }
    std::int64_t tileIndex = -1;
    std::shared_ptr<const WaveformDetailTile> tile;
    // Starting on a multiple of the column width puts columns at the same x whatever part is
    // redrawn: x0 = 10.3 with p = 0.5 starts at 10.0. A partial redraw therefore lines up with
    // what is already on screen.
    for (double F = p * std::floor(x0 / p); F < x1; F += p) {
        double a = std::max(frame(F), windowStart);
        double b = std::min(frame(F + p), windowEnd);
        if (!(a < b)) continue;
        std::int64_t firstFrame = static_cast<std::int64_t>(a);
        // Zoomed in far enough, a column spans less than one frame; 100.25 to 100.5 still has to
        // read frame 100.
        std::int64_t endFrame = std::max(static_cast<std::int64_t>(b), firstFrame + 1);
        std::optional<std::pair<float, float>> pair;
        if (reduced) {
            pair = peaks.peak(channel, firstFrame, endFrame, level);
        } else {
            std::int64_t index = firstFrame / R;
            // Neighbouring columns mostly share a tile, so the cache is asked again just when the
            // second changes. The shared pointer keeps the tile usable even if it is evicted
            // meanwhile.
            if (index != tileIndex) {
                tileIndex = index;
                tile = file ? cache.tile(*file, index) : nullptr;
            }
            if (tile) pair = tile->peak(channel, firstFrame, endFrame);
            if (!pair) pair = peaks.peak(channel, firstFrame, endFrame, 0);
        }
        if (!pair) continue;
        out.push_back({F + p / 2, pair->first, pair->second, gainAt((F + p / 2) / pps)});
    }
    return out;
}

void WaveformPainter::drawLane(QPainter& painter, const std::vector<Column>& cols, QRectF lane) const {
    if (cols.size() < 2) return;
    const double M = lane.center().y();
    const double h = lane.height() * 0.5 - 0.5;
    auto top = [&](const Column& c) { return M - h * shape(c.gain * c.high); };
    // Silence has equal top and bottom, so the half point of thickness keeps a thin line visible.
    auto bottom = [&](const Column& c) { return std::max(M - h * shape(c.gain * c.low), top(c) + 0.5); };
    // One figure: along the top points, back along the bottom points, so that columns skipped
    // in the middle of a lane are bridged by the lines between their neighbours.
    QPolygonF envelope;
    envelope.reserve(static_cast<int>(cols.size() * 2));
    for (const Column& c : cols) envelope.append(QPointF(c.x, top(c)));
    for (auto it = cols.rbegin(); it != cols.rend(); ++it) envelope.append(QPointF(it->x, bottom(*it)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(normalColor);
    painter.drawPolygon(envelope, Qt::WindingFill);
    painter.restore();

    const double bar = std::max(pixel, cols[1].x - cols[0].x);
    QPainterPath marks;
    for (const Column& c : cols) {
        // Marks depend on the gained level before shaping, since `shape` caps at 1: a 0.8 peak at
        // gain 1.5 reaches 1.2 and is marked, exactly 1 is not.
        if (c.gain * std::max(std::fabs(c.low), std::fabs(c.high)) <= 1) continue;
        const double y = M - h * shape(c.gain * c.high);
        const double height = std::max((M - h * shape(c.gain * c.low)) - y, 1.0);
        marks.addRect(QRectF(c.x - bar / 2, y, bar, height));
    }
    if (!marks.isEmpty()) painter.fillPath(marks, clipColor());
}

void WaveformPainter::draw(QPainter& painter, QSizeF size, QRectF exposed) const {
    const double W = size.width(), H = size.height();
    if (!(peaks.sampleRate > 0) || !(pps > 0)) return;
    // Four extra points on each side let the envelope run on past the edge of the redrawn part
    // instead of ending in a vertical cut there.
    const double x0 = std::max(exposed.left() - 4, 0.0);
    const double x1 = std::min(exposed.right() + 4, W);
    if (!(x0 < x1) || !(H > 1)) return;
    if (H >= 40 && peaks.channelCount >= 2) {
        drawLane(painter, columns(0, x0, x1), QRectF(0, 0, W, H / 2));
        drawLane(painter, columns(1, x0, x1), QRectF(0, H / 2, W, H / 2));
    } else {
        drawLane(painter, columns(std::nullopt, x0, x1), QRectF(0, 0, W, H));
    }
}

}  // namespace tavlen
