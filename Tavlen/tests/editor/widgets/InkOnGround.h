#pragma once
// How a text or a symbol reads on drawn pixels: the ground is the colour most pixels of the
// area have, the ink the pixel that stands out most from it.
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <map>

namespace tavlen::testing {

inline QColor mostCommonColour(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
    if (counts.empty()) return {};
    return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
}

// The largest contrast of any pixel of the area against `ground`.
inline double strongestInk(const QImage& image, const QRect& area, const QColor& ground) {
    double best = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, AppThemes::contrastRatio(QColor(image.pixel(x, y)), ground));
    return best;
}

// The ink's contrast on the area's own ground.
inline double inkOnGround(const QImage& image, const QRect& area) {
    return strongestInk(image, area, mostCommonColour(image, area));
}

}  // namespace tavlen::testing
