#pragma once
// A rectangle of whole pixels in a picture, and where two of them meet; what the captures cut
// their pictures with.
#include <algorithm>
#include <vector>

namespace platform::capture {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    PixelRect intersected(const PixelRect& o) const {
        const int left = std::max(x, o.x), top = std::max(y, o.y);
        const int right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
        return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    }
};

// `pieces` without `hole`: each piece it cuts is replaced by the up to four bands around it.
inline void subtractRect(std::vector<PixelRect>& pieces, const PixelRect& hole) {
    std::vector<PixelRect> kept;
    kept.reserve(pieces.size() + 4);
    for (const PixelRect& p : pieces) {
        const PixelRect cut = p.intersected(hole);
        if (cut.empty()) {
            kept.push_back(p);
            continue;
        }
        const int bottom = p.y + p.height, cutBottom = cut.y + cut.height;
        if (cut.y > p.y) kept.push_back({p.x, p.y, p.width, cut.y - p.y});
        if (cutBottom < bottom) kept.push_back({p.x, cutBottom, p.width, bottom - cutBottom});
        if (cut.x > p.x) kept.push_back({p.x, cut.y, cut.x - p.x, cut.height});
        if (cut.x + cut.width < p.x + p.width)
            kept.push_back({cut.x + cut.width, cut.y, p.x + p.width - cut.x - cut.width, cut.height});
    }
    pieces = std::move(kept);
}

}  // namespace platform::capture
