/*
 * Paints one exposed part of the timeline in a single pass, back to front: background, rows with
 * their blocks, then the ruler and the playhead over them. paintBare turns the exposed pixels into
 * a time range, and meeting picks from each sorted list the items near that range, so the cost
 * follows what is in view and not the project's length. Rows, zoom and images must all belong to
 * the same state, as nothing here is laid out or decoded.
 */
#pragma once
// The drawing benchmark's reference: the frame the timeline view draws, made with bare
// QPainter calls and nothing else — the same row bars, block rectangles, labels, cached
// thumbnail images, cached waveform images (one per file, made before timing), marker pins,
// volume lines, keyframe diamonds, cross-fade masks, look/shape/text/cue bars, ruler labels
// and the playhead, for the items found by binary search over time-ordered lists.
#include "model/rules/ClipBlockRules.h"
#include "model/rules/RulerScale.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"
#include "Tavlen/editor/timelineview/TimelineRuler.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "bench/TimelinePaintScene.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace bench {

// paintBare looks images up with at(), which throws for a missing key: each picture clip drawn
// needs a thumbnail under its source URL, and each clip drawn with a waveform needs one of those
// too.
struct BareImages {
    std::map<std::string, QImage> thumbnail;  // by source URL
    std::map<std::string, QImage> waveform;   // by source URL: source seconds waveFrom… at the zoom
    // The default is the least sourceStart that sceneClip gives, so no clip of the scene asks for
    // a column left of the image.
    double waveFrom = 1;
};

// The items of a time-ordered list meeting [t0, t1], by binary search on their starts; items
// are no longer than `longest` seconds.
template <class List, class Start, class Visit>
void meeting(const List& list, double t0, double t1, double longest, Start start, Visit visit) {
    // The list must be sorted by start. Going back by `longest` catches items that began before
    // the view and reach into it: with t0 = 10 and longest = 4 the walk begins at the first start
    // of 6 or later. It may also visit an item that has already ended, which the visitor has to
    // drop or draw out of view.
    auto it = std::partition_point(list.begin(), list.end(), [&](const auto& x) { return start(x) < t0 - longest; });
    for (; it != list.end() && start(*it) <= t1; ++it) visit(*it);
}

// Gives a pointer into `s`, valid while that state lives unchanged. The slot's index is used as it
// is, so the rows have to be laid out from this same state.
inline const tavlen::SharedList<tavlen::EditClip>* bareLane(const tavlen::TimelineState& s, tavlen::TrackSlot slot) {
    using tavlen::TrackSlot;
    switch (slot.kind) {
    case TrackSlot::Kind::main: return &s.mainClips;
    case TrackSlot::Kind::overlay: return &s.overlayTracks[static_cast<std::size_t>(slot.index)].clips;
    case TrackSlot::Kind::audio: return &s.audioTracks[static_cast<std::size_t>(slot.index)].clips;
    }
    // Reached just for a kind outside the three named ones; paintBare uses the result without a
    // null check.
    return nullptr;
}

// `exposed`, `rows` and `contentWidth` are in content pixels, `playhead` in seconds, and `pps`,
// the pixels per second, must be above zero because the time range is divided by it.
inline void paintBare(QPainter& p, const tavlen::TimelineState& s, const std::vector<tavlen::TimelineRowLayout>& rows,
                      double pps, double contentWidth, QRectF exposed, double playhead, const BareImages& images) {
    using namespace tavlen;
    namespace R = ClipBlockRules;
    const AppTheme theme = AppTheme::forest;
    // Filled before the translation, so it is in the painter's own coordinates; after it,
    // everything is drawn in content coordinates and the exposed corner lands on the origin.
    p.fillRect(QRect(QPoint(0, 0), exposed.size().toSize()), AppThemes::windowBackground(theme));
    p.save();
    p.translate(-exposed.topLeft());
    p.setRenderHint(QPainter::Antialiasing, true);
    const double t0 = exposed.left() / pps, t1 = exposed.right() / pps;
    // The bars run 8 pixels past the view, more than their corner radius of 4, so rounded ends
    // show just where the content really begins or ends.
    const double left = std::max(0.0, exposed.left() - 8), right = std::min(contentWidth, exposed.right() + 8);
    QFont font;
    font.setPixelSize(9);
    p.setFont(font);
    const QColor ink(255, 255, 255, 235), bar = AppThemes::quaternaryFill(theme, 0.35);
    auto rowBar = [&](const TimelineRowLayout& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(left, r.minY, right - left, r.maxY - r.minY), 4, 4);
    };
    auto labelled = [&](QRectF r, const QColor& fill, const QString& label) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 4, 4);
        // The text loses 5 pixels on each side, so a block under 12 wide has no useful room for
        // it.
        if (label.isEmpty() || r.width() < 12) return;
        p.setPen(ink);
        p.drawText(r.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    };
    auto pin = [&](double x, double top, const QColor& color) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QPointF tip[] = {{x - 4, top}, {x + 4, top}, {x, top + 6}};
        p.drawPolygon(tip, 3);
    };

    for (const TimelineRowLayout& r : rows) {
        // The ruler is drawn after the rows, since it has to cover them.
        if (r.spec.isRuler) continue;
        const double h = r.maxY - r.minY;
        if (r.spec.slot) {
            rowBar(r);
            const bool audio = r.spec.slot->kind == TrackSlot::Kind::audio;
            const QColor fill = AppThemes::laneFill(theme, r.spec.slot->index, audio, QColor(90, 140, 200, 110));
            const auto& clips = *bareLane(s, *r.spec.slot);
            // Twice the clip length is a margin over the scene's two-second clips; longer clips in
            // a lane would need a larger value here.
            meeting(clips, t0, t1, 2 * bench::kClipLength, [](const EditClip& c) { return c.timelineStart; },
                    [&](const EditClip& c) {
                // Short or zoomed-out clips keep 6 pixels: at 2 pixels a second a two-second clip
                // would be 4 wide.
                const QRectF block(c.timelineStart * pps, r.minY, std::max(c.timelineDuration() * pps, 6.0), h);
                // Cutting the block to the view keeps the shapes small at high zoom. The 8 spare
                // pixels push the rounded corners of a cut edge out of sight, and a row scrolled
                // off above or below gives an empty rectangle and is skipped.
                const QRectF shown = block.intersected(exposed.adjusted(-8, 0, 8, 0));
                if (shown.isEmpty()) return;
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(shown, 5, 5);
                p.save();
                p.setClipRect(shown);
                p.setPen(ink);
                p.drawText(QRectF(block.left() + 5, block.top() + 2, block.width() - 10, 12),
                           Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("shot.mp4"));
                QRectF wave;
                if (audio) {
                    wave = QRectF(block.left(), block.top() + R::labelHeight, block.width(), h - R::labelHeight - 2);
                } else {
                    // Shares the height between the thumbnail strip and the waveform; a wave share
                    // of zero leaves `wave` empty, and the waveform step below is passed over.
                    const R::ContentSplit split = R::pictureSplit(h, true, false);
                    const QRectF strip(block.left() + 2, block.top() + R::labelHeight, block.width() - 4, split.strip);
                    const QImage& thumb = images.thumbnail.at(c.sourceURL);
                    // Tiles are 16:9 but at least 24 wide, which limits their number on low rows:
                    // a strip 36 high gives 64, one 9 high would give 16 and gets 24.
                    const double tile = std::max(strip.height() * 16 / 9, 24.0);
                    p.save();
                    p.setClipRect(strip.intersected(shown), Qt::IntersectClip);
                    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                    // Starts at the first tile in view while keeping the tiles anchored to the
                    // strip, so they don't slide when scrolling. With the strip at 2, tiles of 64
                    // and the view cut at 202, three whole tiles are skipped and drawing begins at
                    // 194.
                    const double from = strip.left() + tile * std::floor(std::max(shown.left() - strip.left(), 0.0) / tile);
                    for (double x = from; x < std::min(strip.right(), shown.right()); x += tile)
                        p.drawImage(QRectF(x, strip.top(), tile, strip.height()), thumb);
                    // Drops the strip's clip and the smoothing, so neither applies to the waveform
                    // and pins that follow.
                    p.restore();
                    if (split.wave > 0)
                        wave = QRectF(block.left(), strip.bottom(), block.width(), split.wave);
                }
                if (!wave.isEmpty()) {
                    const QImage& w = images.waveform.at(c.sourceURL);
                    const QRectF part = wave.intersected(shown);
                    // The column of the cached image where the visible part begins; the image must
                    // have been made at this zoom, as it is copied unscaled. With sourceStart 1.5,
                    // waveFrom 1, 100 pixels a second and 30 pixels of the block hidden, it is 50
                    // + 30 = 80.
                    const double sx = (c.sourceStart - images.waveFrom) * pps + (part.left() - wave.left());
                    p.drawImage(part.topLeft(), w, QRectF(sx, 0, part.width(), std::min(part.height(), double(w.height()))));
                    if (!c.volumeCurve.empty()) {
                        p.setPen(QPen(QColor(255, 200, 40), 1.25));
                        const double y = wave.top() + wave.height() * 0.3;
                        p.drawLine(QPointF(part.left(), y), QPointF(part.right(), y));
                    }
                }
                // Marker times count in source seconds, so the clip's sourceStart is taken off
                // first: a marker 0.7 seconds in lies 70 pixels from the block's edge at 100
                // pixels a second.
                for (const ClipMarker& m : c.markers) pin(block.left() + (m.sourceTime - c.sourceStart) * pps, block.top(), QColor(60, 130, 255));
                if (c.animation && !audio) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(Qt::white);
                    // These are the offsets of the two opacity keyframes sceneClip sets; they are
                    // not read from the clip, so the two places have to change together.
                    for (double x : {0.2, 1.2}) {
                        const double cx = block.left() + x * pps, b = block.bottom() - 2;
                        const QPointF d[] = {{cx, b - 6}, {cx + 3, b - 3}, {cx, b}, {cx - 3, b - 3}};
                        p.drawPolygon(d, 4);
                    }
                }
                p.restore();
            });
            // A second pass, because a mask straddles the seam: drawn with its own clip it would
            // be cut at the block's edge and then covered by the next block.
            if (r.spec.slot->kind == TrackSlot::Kind::main)
                meeting(clips, t0, t1, 2 * bench::kClipLength, [](const EditClip& c) { return c.timelineStart; },
                        [&](const EditClip& c) {
                    if (c.transitionAfter == ClipTransition::none) return;
                    // A half-second fade at 100 pixels a second, on a clip ending at 4 seconds,
                    // spans 375 to 425.
                    const QRectF mask(c.timelineEnd() * pps - c.transitionDuration * pps / 2, r.minY + 4,
                                      std::max(c.transitionDuration * pps, 18.0), h - 8);
                    p.setPen(QPen(QColor(255, 255, 255, 191), 1));
                    p.setBrush(QColor(0, 0, 0, 89));
                    p.drawRoundedRect(mask, 4, 4);
                });
            continue;
        }
        rowBar(r);
        // Just the top and height of this rectangle are used; each item brings its own left edge
        // and width.
        const QRectF band(0, r.minY + 3, 0, h - 6);
        auto item = [&](double start, double duration, const QColor& fill, const QString& label, bool marked) {
            const QRectF b(start * pps, band.top(), std::max(duration * pps, 6.0), band.height());
            labelled(b, fill, label);
            if (marked) pin(b.left() + 8, b.top(), QColor(255, 150, 40));
        };
        // The lengths passed to meeting must be no less than the longest item of each list:
        // sceneTimeline makes looks of 4 seconds, shapes and texts of 3 and cues of 1.5.
        if (r.spec.filterLayer)
            meeting(s.filters, t0, t1, 4, [](const FilterClip& f) { return f.timelineStart; }, [&](const FilterClip& f) {
                item(f.timelineStart, f.duration, QColor(150, 90, 200, 180), QStringLiteral("Look"), !f.markers.empty());
            });
        else if (r.spec.isShapes)
            meeting(s.shapes, t0, t1, 3, [](const ShapeAnnotation& x) { return x.timelineStart; }, [&](const ShapeAnnotation& x) {
                item(x.timelineStart, x.duration, QColor(230, 190, 40, 180), QStringLiteral("Rectangle"), !x.markers.empty());
            });
        else if (r.spec.textRow)
            meeting(s.textOverlays, t0, t1, 3, [](const TextOverlay& x) { return x.timelineStart; }, [&](const TextOverlay& x) {
                item(x.timelineStart, x.duration, QColor(60, 170, 150, 180), QString::fromStdString(x.text), !x.markers.empty());
            });
        else if (r.spec.subtitleKind && s.subtitle)
            meeting(s.subtitle->cues, t0, t1, 2, [](const SubtitleCue& c) { return c.start; }, [&](const SubtitleCue& c) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(90, 160, 230, 150));
                p.drawRoundedRect(QRectF(c.start * pps, band.top(), std::max((c.end - c.start) * pps, 4.0), band.height()), 3, 3);
            });
    }

    // Tied to the top of the exposed area and painted over the rows, so the ruler stays put while
    // they scroll beneath it.
    const QRectF ruler(exposed.left(), exposed.top() + 2, exposed.width(), 26);
    p.fillRect(QRectF(ruler.left(), ruler.top() - 2, ruler.width(), 33), AppThemes::windowBackground(theme));
    const RulerScale scale = RulerScale::choose(s.frameRate, pps);
    const double step = scale.major * pps;
    // Begins one major step early, so a label whose start is left of the view still shows its
    // tail, but never below zero: at left edge 450 and a step of 100 the first k is 3.
    for (double k = std::max(std::floor(exposed.left() / step) - 1, 0.0); k <= std::ceil(exposed.right() / step); ++k) {
        const double x = k * step;
        p.setPen(QColor(25, 34, 29, 140));
        p.drawText(QPointF(x + 2, ruler.center().y() + 3), TimelineRulerItem::labelText(k * scale.major, s.frameRate, scale.showsFrames));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(25, 34, 29, 70));
        // The label takes the place of dot 0, so a minorCount of 5 gives four dots, at 20, 40, 60
        // and 80 of a 100-pixel step.
        for (int i = 1; i < scale.minorCount; ++i)
            p.drawEllipse(QRectF(x + step * i / scale.minorCount - 1, ruler.center().y() - 1, 2, 2));
    }
    // Markers are points in time, so there is no length to look back for.
    meeting(s.rulerMarkers, t0, t1, 0, [](const ClipMarker& m) { return m.sourceTime; },
            [&](const ClipMarker& m) { pin(m.sourceTime * pps, ruler.top(), QColor(230, 60, 60)); });
    // Drawn last to lie over rows and ruler alike, and centred on its time by half of its 1.5
    // width.
    p.fillRect(QRectF(playhead * pps - 0.75, exposed.top(), 1.5, exposed.height()), TimelinePlayheadLines::lineColor(theme));
    p.restore();
}

}  // namespace bench
