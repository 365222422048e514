#pragma once
// Where a clip's picture sits on the canvas, in fractions of the canvas.

#include "model/timeline/JsonCoding.h"

#include <cstddef>
#include <functional>

namespace tavlen {

struct ClipPlacement {
    double centerX = 0.5;
    double centerY = 0.5;
    double width = 1.0;
    double height = 1.0;

    json::Json toJson() const;
    static ClipPlacement fromJson(const json::Json& j);

    friend bool operator==(const ClipPlacement&, const ClipPlacement&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(ClipPlacement& value);

}  // namespace tavlen

template <>
struct std::hash<tavlen::ClipPlacement> {
    std::size_t operator()(const tavlen::ClipPlacement& p) const noexcept {
        std::size_t h = 0;
        // + 0.0 folds -0 into 0 so equal placements hash alike.
        for (double v : {p.centerX, p.centerY, p.width, p.height})
            h = h * 1099511628211ull ^ std::hash<double>{}(v + 0.0);
        return h;
    }
};
