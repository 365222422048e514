#pragma once
// A rectangle of whole pixels in a picture, and where two of them meet; what the captures cut
// their pictures with.
#include <algorithm>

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

}  // namespace platform::capture
