#pragma once
// A size in whole pixels: render sizes of the canvas and of encodes.

namespace tavlen {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

}  // namespace tavlen
