/*
 * Builds, edits, saves and reads the four insets that crop a clip's picture, as fractions of the
 * source frame. A crop comes from a visible rectangle, from a wanted aspect ratio or from JSON,
 * and setting changes one edge at a time against the limit that maximum derives from the opposite
 * edge. Reading reuses the rectangle check to decide whether saved insets can stand as they are.
 */
#include "model/timeline/ClipCrop.h"
#include "model/timeline/JsonRead.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
// NaN fails the comparison and becomes 0. The cap of 0.45 leaves at least a tenth of the frame
// visible between two opposite insets.
double clampInset(double v) { return v > 0 ? std::min(v, 0.45) : 0.0; }
}  // namespace

std::optional<ClipCrop> ClipCrop::fromVisibleRect(const TimelineRect& r) {
    // Standardise a negative size the way a rectangle type would.
    double x = r.x, y = r.y, w = r.width, h = r.height;
    if (w < 0) { x += w; w = -w; }
    if (h < 0) { y += h; h = -h; }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    if (x < 0 || y < 0) return std::nullopt;
    if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
    const double right = x + w, bottom = y + h;
    // The small excess allows for rounding in x + w; the max below then keeps the inset from going
    // slightly negative. A rectangle at (0.1, 0.2) of size 0.5 by 0.6 gives top 0.2, bottom 0.2,
    // leading 0.1 and trailing 0.4.
    if (right > 1.000000000001 || bottom > 1.000000000001) return std::nullopt;
    return ClipCrop{y, std::max(0.0, 1.0 - bottom), x, std::max(0.0, 1.0 - right)};
}

// Trims the sides when the wanted aspect is narrower than the source, else top and bottom. For
// aspect 1 on 1920 by 1080, each side loses (1 - 0.5625) / 2 = 0.21875, which leaves 1080 pixels
// of width. Below a tenth of the source aspect the 0.45 cap applies, and the result is wider than
// asked.
ClipCrop ClipCrop::centered(double aspect, double sourceWidth, double sourceHeight) {
    if (!(aspect > 0) || !(sourceWidth > 0) || !(sourceHeight > 0)) return {};
    const double r = sourceWidth / sourceHeight;
    ClipCrop c;
    if (aspect < r) {
        c.leading = c.trailing = clampInset((1.0 - aspect / r) / 2.0);
    } else {
        c.top = c.bottom = clampInset((1.0 - r / aspect) / 2.0);
    }
    return c;
}

bool ClipCrop::isActive() const { return top > 1e-12 || bottom > 1e-12 || leading > 1e-12 || trailing > 1e-12; }

double ClipCrop::value(Edge e) const {
    switch (e) {
        case Edge::top: return top;
        case Edge::bottom: return bottom;
        case Edge::leading: return leading;
        case Edge::trailing: return trailing;
    }
    return 0;
}

double ClipCrop::maximum(Edge e) const {
    Edge opposite = e == Edge::top ? Edge::bottom
                  : e == Edge::bottom ? Edge::top
                  : e == Edge::leading ? Edge::trailing
                                       : Edge::leading;
    // Keeps a sliver of one millionth of the frame between opposite edges: with trailing at 0.3,
    // leading can reach 0.699999.
    return std::max(0.0, 1.0 - value(opposite) - 0.000001);
}

ClipCrop ClipCrop::setting(Edge e, double v) const {
    const double m = maximum(e);
    // Written as a negated test so that NaN is stored as 0, like a negative value.
    const double stored = !(v > 0) ? 0.0 : std::min(v, m);
    ClipCrop c = *this;
    switch (e) {
        case Edge::top: c.top = stored; break;
        case Edge::bottom: c.bottom = stored; break;
        case Edge::leading: c.leading = stored; break;
        case Edge::trailing: c.trailing = stored; break;
    }
    return c;
}

namespace {

const auto& cropFields() {
    using R = ClipCrop;
    using coding::field;
    static const auto t = coding::table(field("top", &R::top), field("bottom", &R::bottom), field("leading", &R::leading),
                                        field("trailing", &R::trailing));
    return t;
}

}  // namespace

json::Json ClipCrop::toJson() const { return coding::writeRecord(*this, cropFields()); }

ClipCrop ClipCrop::fromJson(const json::Json& j) {
    ClipCrop c = json::readRecord<ClipCrop>(j, cropFields(), "a crop");
    const bool nonNegative = c.top >= 0 && c.bottom >= 0 && c.leading >= 0 && c.trailing >= 0;
    // Insets that leave a visible rectangle are kept even above 0.45, such as leading 0.7 with
    // trailing 0.1. Leading 0.7 with trailing 0.5 leaves no width, so all four are clamped and
    // that pair becomes 0.45 each.
    if (nonNegative &&
        fromVisibleRect({c.leading, c.top, 1.0 - c.leading - c.trailing, 1.0 - c.top - c.bottom}))
        return c;
    const ClipCrop kept{clampInset(c.top), clampInset(c.bottom), clampInset(c.leading), clampInset(c.trailing)};
    cropFields().each([&](const auto& f) { coding::ReadAdjustments::note(f.key, c.*(f.member), kept.*(f.member)); });
    return kept;
}

bool repairNonFinite(ClipCrop& value) { return coding::repairFields(value, cropFields()); }

}  // namespace tavlen
