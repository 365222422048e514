#include "Tavlen/editor/timelineview/TimelineItemImageCache.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// Room around an item's frame for what its drawing spills (a selection glow, antialiased
// edges), in points.
constexpr double kSpill = 6;
// An item up to this many device pixels wide is kept whole, a wider one in pieces this wide.
constexpr long long kWholeWidth = 2048, kPieceWidth = 1024;
// Taller than any row: such an item is painted directly.
constexpr long long kTallest = 4096;

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

std::size_t TimelineItemImageCache::KeyHash::operator()(const Key& k) const noexcept {
    std::size_t h = std::hash<const void*>()(k.type) ^ std::hash<const void*>()(k.look) ^
                    std::hash<platform::Uuid>()(k.id);
    h = h * 1099511628211ull ^ static_cast<std::size_t>(k.part);
    return h * 1099511628211ull ^ static_cast<std::size_t>(k.piece);
}

TimelineItemImageCache::TimelineItemImageCache(std::size_t byteLimit) : limit_(byteLimit) {}

TimelineItemImageCache::~TimelineItemImageCache() = default;

void TimelineItemImageCache::setEnabled(bool on) {
    enabled_ = on;
    if (!on) clear();
}

void TimelineItemImageCache::clear() {
    index_.clear();
    entries_.clear();
    bytes_ = 0;
}

void TimelineItemImageCache::drop(List::iterator it) {
    bytes_ -= it->bytes;
    index_.erase(it->key);
    entries_.erase(it);
}

bool TimelineItemImageCache::matches(const Entry& e, const TimelineItemLook& look, const QRectF& frame,
                                     const TimelinePaintContext& context, const QPainter& painter) const {
    return e.frame == frame && e.pps == context.pps && e.theme == context.theme && e.ratio == context.devicePixelRatio &&
           e.hints == static_cast<int>(painter.renderHints()) && e.font == painter.font() && e.look->sameAs(look);
}

void TimelineItemImageCache::paint(const TimelineCanvasItem& item, QPainter& painter, const TimelinePaintContext& context) {
    std::unique_ptr<TimelineItemLook> look = enabled_ ? item.itemLook() : nullptr;
    const double ratio = context.devicePixelRatio;
    const QTransform t = painter.deviceTransform();
    const QRectF frame = item.drawnFrame();
    // Only where the content lands on whole device pixels at the context's ratio does a
    // copied image give the same pixels as painting.
    const bool plain = look && ratio > 0 && std::isfinite(ratio) && t.type() <= QTransform::TxScale && t.m11() == ratio &&
                       t.m22() == ratio && whole(t.dx()) && whole(t.dy()) &&
                       painter.compositionMode() == QPainter::CompositionMode_SourceOver && frame.isValid() &&
                       std::isfinite(frame.left()) && std::isfinite(frame.right()) && std::isfinite(frame.top()) &&
                       std::isfinite(frame.bottom()) && !context.exposed.isNull();
    if (!plain) {
        item.paint(painter, context);
        return;
    }
    const QRectF spilled = frame.adjusted(-kSpill, -kSpill, kSpill, kSpill);
    const QRectF shown = spilled.intersected(context.exposed.adjusted(-1, -1, 1, 1));
    if (shown.isEmpty()) return;
    // Device pixels on the content (the painter's own translation comes on top).
    const long long left = static_cast<long long>(std::floor(spilled.left() * ratio));
    const long long right = static_cast<long long>(std::ceil(spilled.right() * ratio));
    const long long top = static_cast<long long>(std::floor(spilled.top() * ratio));
    const long long bottom = static_cast<long long>(std::ceil(spilled.bottom() * ratio));
    if (bottom - top > kTallest || bottom <= top || right <= left) {
        item.paint(painter, context);
        return;
    }
    struct Piece {
        long long index, left, right;
    };
    Piece pieces[4];
    int count = 0;
    if (right - left <= kWholeWidth) {
        pieces[count++] = {-1, left, right};
    } else {
        const long long from = static_cast<long long>(std::floor(shown.left() * ratio)) / kPieceWidth;
        const long long to = (static_cast<long long>(std::ceil(shown.right() * ratio)) - 1) / kPieceWidth;
        if (to - from >= static_cast<long long>(std::size(pieces))) {
            // A view wider than the pieces it may take: paint it directly.
            item.paint(painter, context);
            return;
        }
        for (long long k = from; k <= to; ++k)
            pieces[count++] = {k, std::max(left, k * kPieceWidth), std::min(right, (k + 1) * kPieceWidth)};
    }

    for (int i = 0; i < count; ++i) {
        const Piece& piece = pieces[i];
        if (piece.right <= piece.left) continue;
        const Key key{&typeid(item), &typeid(*look), look->id, look->part, piece.index};
        const QRectF place(piece.left / ratio, top / ratio, (piece.right - piece.left) / ratio, (bottom - top) / ratio);
        auto found = index_.find(key);
        if (found != index_.end() && matches(*found->second, *look, frame, context, painter)) {
            entries_.splice(entries_.begin(), entries_, found->second);
            ++reuses_;
            painter.drawImage(place.topLeft(), found->second->image);
            continue;
        }
        if (found != index_.end()) drop(found->second);
        const QSize size(static_cast<int>(piece.right - piece.left), static_cast<int>(bottom - top));
        const std::size_t bytes = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
        Entry e;
        e.key = key;
        e.frame = frame;
        e.pps = context.pps;
        e.theme = context.theme;
        e.ratio = ratio;
        e.font = painter.font();
        e.hints = static_cast<int>(painter.renderHints());
        e.bytes = bytes;
        e.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        e.image.fill(Qt::transparent);
        {
            QPainter p(&e.image);
            p.setRenderHints(painter.renderHints());
            p.setFont(painter.font());
            p.setTransform(QTransform(ratio, 0, 0, ratio, -static_cast<double>(piece.left), -static_cast<double>(top)));
            TimelinePaintContext own = context;
            own.exposed = place;
            item.paint(p, own);
        }
        e.image.setDevicePixelRatio(ratio);
        ++paints_;
        painter.drawImage(place.topLeft(), e.image);
        if (bytes > limit_) continue;
        // The look moves over only for the last piece; the others take a copy of it from the
        // item again (an item's look is cheap to make).
        e.look = i + 1 == count ? std::move(look) : item.itemLook();
        entries_.push_front(std::move(e));
        index_[key] = entries_.begin();
        bytes_ += bytes;
        while (bytes_ > limit_ && entries_.size() > 1) drop(std::prev(entries_.end()));
    }
}

}  // namespace tavlen
