/*
 * Looks a glyph up by font names, pixel size, glyph number and stroke width, and traces it on a
 * miss. The mutex covers the lookup and the insertion but not the tracing, so two threads may
 * trace the same glyph; the later emplace then leaves the stored path as it is.
 */
#include "Tavlen/media/text/GlyphOutlines.h"

#include <QHashFunctions>
#include <QPainterPathStroker>

#include <functional>

namespace tavlen {

GlyphOutlines& GlyphOutlines::shared() {
    static GlyphOutlines outlines;
    return outlines;
}

std::size_t GlyphOutlines::KeyHash::operator()(const Key& k) const noexcept {
    std::size_t h = qHash(k.family);
    h = h * 31 + qHash(k.style);
    h = h * 31 + std::hash<double>()(k.pixelSize);
    h = h * 31 + k.glyph;
    h = h * 31 + std::hash<double>()(k.strokeWidth);
    return h;
}

QPainterPath GlyphOutlines::outline(const QRawFont& font, quint32 glyph, double strokeWidth) {
    // Widths of 0 or less become 0, so unstroked requests for a glyph share one entry.
    Key key{font.familyName(), font.styleName(), font.pixelSize(), glyph, strokeWidth > 0 ? strokeWidth : 0};
    {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    }
    QPainterPath path = font.pathForGlyph(glyph);
    if (key.strokeWidth > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(key.strokeWidth);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::RoundCap);
        path = stroker.createStroke(path);
    }
    path.setFillRule(Qt::WindingFill);
    std::lock_guard lock(mutex_);
    // A bounded store: emptied when full, refilled by the texts being drawn.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.emplace(std::move(key), path);
    return path;
}

}  // namespace tavlen
