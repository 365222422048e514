#pragma once
// Glyph outlines, and their outlines stroked at a width with round joins and caps, traced
// once and kept for the process: an animated text redraws the same glyphs every frame.
// Safe from any thread.

#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <cstddef>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace tavlen {

class GlyphOutlines {
public:
    static GlyphOutlines& shared();
    // The glyph's outline (y down about its origin); with a width above 0, the area that
    // stroking it at that width covers.
    QPainterPath outline(const QRawFont& font, quint32 glyph, double strokeWidth);

    static constexpr std::size_t kMaxEntries = 8192;

private:
    struct Key {
        QString family, style;
        double pixelSize;
        quint32 glyph;
        double strokeWidth;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    std::mutex mutex_;
    std::unordered_map<Key, QPainterPath, KeyHash> entries_;
};

}  // namespace tavlen
