#pragma once
// Letterbox and pillarbox bars: uniform black bands along the edges of a picture, measured on
// a small grey copy of the frame (the luma buffer) as fractions of the frame they cover. Pure
// functions of their inputs, apart from drawing the picture into the buffer.
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <vector>

class QImage;

namespace tavlen {

struct AIBlackBars {
    // A grey copy of a frame: one byte per pixel (0 black), rows from the top.
    struct Luma {
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        friend bool operator==(const Luma&, const Luma&) = default;
    };
    // One frame's measure; an absent side is unclear (a dark band without a clear step into
    // the picture, which may be dark content rather than a bar).
    struct Reading {
        std::optional<double> top, bottom, left, right;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    struct Bars {
        double top = 0, bottom = 0, left = 0, right = 0;
        friend bool operator==(const Bars&, const Bars&) = default;
    };

    // The side every caller uses.
    static constexpr int lumaSide = 256;

    // The picture scaled down (never up) to at most maxSide on its longer side, smoothly, as
    // grey levels; transparent parts are black. Nothing when the buffer cannot be made.
    static std::optional<Luma> luma(const QImage& picture, int maxSide = lumaSide);
    // Nothing when the frame is too dark to measure (nine tenths black in either direction).
    static std::optional<Reading> read(const Luma& luma);
    // One frame: unclear sides count as 0.
    static std::optional<Bars> bars(const Luma& luma);
    // Several frames of a clip: each side as far as it covers every frame that shows it clearly.
    static std::optional<Bars> combine(const std::vector<std::optional<Reading>>& readings);
    // "could not tell: …", "none", or {"top", "bottom", "left", "right"} rounded to 3 decimals.
    static mcpkit::JSONValue describe(const std::optional<Bars>& bars);
};

}  // namespace tavlen
