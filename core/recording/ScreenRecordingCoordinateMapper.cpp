#include "core/recording/ScreenRecordingCoordinateMapper.h"

#include "core/subtitles/SubtitleHashing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

namespace {

using Mapper = ScreenRecordingCoordinateMapper;

// Sizes come from the display server (modes, window rectangles); a side past 2^53 pixels, where
// doubles stop holding every whole number, is held there, and a side that is not a number counts
// as none. So the size rules always answer whole, finite numbers.
double boundedPixelSide(double side) {
    constexpr double largest = 9007199254740992.0;  // 2^53
    if (std::isnan(side)) return 0;
    return std::clamp(side, -largest, largest);
}

double evenPixelSide(double side) {
    double whole = std::floor(boundedPixelSide(side));
    whole -= std::fmod(whole, 2.0);  // toward zero: 5 becomes 4
    return whole > 2 ? whole : 2;
}

constexpr double defaultRegionRatio = 16.0 / 9.0;
constexpr double defaultRegionShare = 0.6;

bool hasRatio(std::optional<double> ratio) { return ratio && *ratio > 0; }

}  // namespace

double Mapper::DisplayGeometry::pointPixelScale() const {
    const double widthInPoints = std::fabs(boundsInPoints.width);
    return widthInPoints > 0 ? pixelSize.width / widthInPoints : 1.0;
}

ScreenRect Mapper::appKitRect(const ScreenRect& fromCG, double mainDisplayHeightInPoints) {
    if (fromCG.isNull()) return ScreenRect::null();
    return {fromCG.minX(), mainDisplayHeightInPoints - fromCG.maxY(), std::fabs(fromCG.width),
            std::fabs(fromCG.height)};
}

ScreenRect Mapper::cgRect(const ScreenRect& fromAppKit, double mainDisplayHeightInPoints) {
    return appKitRect(fromAppKit, mainDisplayHeightInPoints);
}

std::optional<ScreenRect> Mapper::displayLocalRect(const ScreenRect& fromAppKit, const DisplayGeometry& display,
                                                   double mainDisplayHeightInPoints) {
    const ScreenRect global = cgRect(fromAppKit, mainDisplayHeightInPoints);
    if (global.width == 0 || global.height == 0) return std::nullopt;
    if (!display.boundsInPoints.contains(global)) return std::nullopt;
    return displayLocalRect(global, display);
}

ScreenRect Mapper::displayLocalRect(const ScreenRect& fromGlobalCG, const DisplayGeometry& display) {
    return fromGlobalCG.offsetBy(-display.boundsInPoints.minX(), -display.boundsInPoints.minY());
}

ScreenRect Mapper::appKitRect(const ScreenRect& fromDisplayLocal, const DisplayGeometry& display,
                              double mainDisplayHeightInPoints) {
    const ScreenRect global =
        fromDisplayLocal.offsetBy(display.boundsInPoints.minX(), display.boundsInPoints.minY());
    return appKitRect(global, mainDisplayHeightInPoints);
}

bool Mapper::isWithinDisplay(const ScreenRect& rect, const DisplayGeometry& display) {
    const ScreenRect local{0, 0, std::fabs(display.boundsInPoints.width), std::fabs(display.boundsInPoints.height)};
    return local.contains(rect);
}

ScreenRect Mapper::clamp(const ScreenRect& rect, const DisplayGeometry& display) {
    return rect.intersection(display.boundsInPoints);
}

ScreenSize Mapper::evenPixels(const ScreenSize& size) {
    return {evenPixelSide(size.width), evenPixelSide(size.height)};
}

ScreenSize Mapper::fitToHardwareEncoder(const ScreenSize& size, double maxSide) {
    const double width = boundedPixelSide(size.width);
    const double height = boundedPixelSide(size.height);
    const double longest = width > height ? width : height;
    if (maxSide < longest && longest > 0) {
        const double factor = maxSide / longest;
        return evenPixels({std::floor(width * factor), std::floor(height * factor)});
    }
    return evenPixels({width, height});
}

ScreenSize Mapper::captureSize(const ScreenSize& forRegionInPoints, const DisplayGeometry& display) {
    const double scale = display.pointPixelScale();
    return fitToHardwareEncoder({forRegionInPoints.width * scale, forRegionInPoints.height * scale},
                                hardwareEncoderMaxSide);
}

ScreenSize Mapper::captureSize(const DisplayGeometry& forFullDisplay) {
    return fitToHardwareEncoder(forFullDisplay.pixelSize, hardwareEncoderMaxSide);
}

ScreenRect Mapper::defaultRegion(const ScreenRect& in, std::optional<double> ratio) {
    const ScreenRect bounds = in.standardized();
    if (in.isNull() || !(bounds.width > 0) || !(bounds.height > 0)) return {0, 0, 0, 0};
    const double r = hasRatio(ratio) ? *ratio : defaultRegionRatio;
    double w = defaultRegionShare * bounds.width;
    double h = w / r;
    if (defaultRegionShare * bounds.height < h) {
        h = defaultRegionShare * bounds.height;
        w = r * h;
    }
    // std::round takes halves away from zero.
    return {std::round(bounds.midX() - w / 2), std::round(bounds.midY() - h / 2), std::round(w), std::round(h)};
}

ScreenRect Mapper::regionRect(const ScreenPoint& anchor, const ScreenPoint& current, std::optional<double> ratio) {
    const double dx = current.x - anchor.x;
    const double dy = current.y - anchor.y;
    if (!hasRatio(ratio))
        return {std::min(anchor.x, current.x), std::min(anchor.y, current.y), std::fabs(dx), std::fabs(dy)};
    const double r = *ratio;
    const double width = std::min(std::fabs(dx), std::fabs(dy) * r);
    const double height = width / r;
    const double x = dx >= 0 ? anchor.x : anchor.x - width;
    const double y = dy >= 0 ? anchor.y : anchor.y - height;
    return ScreenRect{x, y, width, height}.standardized();
}

ScreenRect Mapper::regionRect(const ScreenPoint& anchor, const ScreenPoint& current, std::optional<double> ratio,
                              const ScreenRect& bounds) {
    const ScreenRect b = bounds.standardized();
    if (bounds.isNull() || !(b.width > 0) || !(b.height > 0)) return regionRect(anchor, current, ratio);
    const ScreenPoint held{std::clamp(current.x, b.minX(), b.maxX()), std::clamp(current.y, b.minY(), b.maxY())};
    const ScreenRect rect = regionRect(anchor, held, ratio);
    if (b.contains(anchor)) return rect;
    return rect.intersection(b);
}

double Mapper::ratioDeviation(const ScreenSize& size, double expected) {
    if (size.height > 0 && expected > 0) return std::fabs(size.width / size.height - expected) / expected;
    return std::numeric_limits<double>::infinity();
}

bool Mapper::isUsableRegion(const ScreenRect& rect) {
    return std::fabs(rect.width) >= minimumRegionSide && std::fabs(rect.height) >= minimumRegionSide;
}

bool Mapper::DisplayGeometry::operator==(const DisplayGeometry& other) const {
    return boundsInPoints.standardized() == other.boundsInPoints.standardized() && pixelSize == other.pixelSize;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::ScreenRecordingCoordinateMapper::DisplayGeometry>::operator()(
    const tavlen::ScreenRecordingCoordinateMapper::DisplayGeometry& d) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, d.boundsInPoints.standardized());
    tavlen::hashCombine(seed, d.pixelSize);
    return seed;
}
