#include "core/recording/ScreenGeometry.h"

#include "core/subtitles/SubtitleHashing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

ScreenRect ScreenRect::null() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, 0, 0};
}

bool ScreenRect::isNull() const { return std::isinf(x) || std::isinf(y); }

bool ScreenRect::isEmpty() const { return isNull() || width == 0 || height == 0; }

double ScreenRect::minX() const { return width < 0 ? x + width : x; }
double ScreenRect::maxX() const { return width < 0 ? x : x + width; }
double ScreenRect::midX() const { return x + width / 2; }
double ScreenRect::minY() const { return height < 0 ? y + height : y; }
double ScreenRect::maxY() const { return height < 0 ? y : y + height; }
double ScreenRect::midY() const { return y + height / 2; }

ScreenRect ScreenRect::standardized() const {
    if (isNull()) return null();
    return {minX(), minY(), std::fabs(width), std::fabs(height)};
}

ScreenRect ScreenRect::offsetBy(double dx, double dy) const {
    if (isNull()) return null();
    const ScreenRect r = standardized();
    return {r.x + dx, r.y + dy, r.width, r.height};
}

bool ScreenRect::contains(const ScreenRect& other) const {
    if (isNull() || other.isNull()) return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

bool ScreenRect::contains(const ScreenPoint& p) const {
    if (isNull()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

ScreenRect ScreenRect::intersection(const ScreenRect& other) const {
    if (isNull() || other.isNull()) return null();
    // Written so that a NaN edge also gives no common area.
    if (!(maxX() > other.minX() && other.maxX() > minX() && maxY() > other.minY() &&
          other.maxY() > minY()))
        return null();
    const double left = std::max(minX(), other.minX());
    const double top = std::max(minY(), other.minY());
    const double right = std::min(maxX(), other.maxX());
    const double bottom = std::min(maxY(), other.maxY());
    return {left, top, right - left, bottom - top};
}

}  // namespace tavlen

std::size_t std::hash<tavlen::ScreenPoint>::operator()(const tavlen::ScreenPoint& p) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, p.x);
    tavlen::hashCombine(seed, p.y);
    return seed;
}

std::size_t std::hash<tavlen::ScreenSize>::operator()(const tavlen::ScreenSize& s) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, s.width);
    tavlen::hashCombine(seed, s.height);
    return seed;
}

std::size_t std::hash<tavlen::ScreenRect>::operator()(const tavlen::ScreenRect& r) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, r.x);
    tavlen::hashCombine(seed, r.y);
    tavlen::hashCombine(seed, r.width);
    tavlen::hashCombine(seed, r.height);
    return seed;
}
