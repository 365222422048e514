#pragma once
// Blur and mosaic covers: the covers active at a time, their pixel rectangles, their effect on
// a still picture (our own filters) and their statements in the export's ffmpeg filter graph.
// The strength scales with the picture's height ÷ 1080.
#include "model/timeline/ShapeAnnotation.h"
#include "platform/media/AffineTransform.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineState;

struct CoverPixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const CoverPixelRect&, const CoverPixelRect&) = default;
};

struct CoverStack {
    struct Entry {
        ShapeKind kind = ShapeKind::blur;
        platform::media::MediaRect rect;  // canvas fractions, top-left origin
        double amount = 0;                // unscaled
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> entries;

    CoverStack() = default;
    // The visible covers of the timeline active at `time` (start included, end excluded).
    CoverStack(const TimelineState& state, double time);
    static CoverStack empty() { return {}; }

    // The even-aligned pixel rectangle of a cover on a W × H canvas; none below 2 × 2.
    static std::optional<CoverPixelRect> pixelRect(const ShapeAnnotation& shape, double width, double height);
    // The covers drawn onto a picture in order, each on what the previous ones left.
    static QImage apply(const std::vector<ShapeAnnotation>& covers, const QImage& image);
    // This stack's entries drawn onto a frame in order (a strength of 0 or less leaves its
    // area as it is).
    void drawOnto(QImage& frame) const;
    // The area of an entry in a W × H picture, cut to the picture; none below 2 × 2.
    static std::optional<QRect> entryArea(const Entry& entry, int width, int height);
    // One cover's effect on the picture of its area, `amount` already scaled to the picture.
    static void applyEffect(QImage& area, ShapeKind kind, double amount);

    struct Steps {
        std::vector<std::string> statements;
        std::string label;
    };
    // The three statements of one cover (split, crop and filter, timed overlay) and the new label.
    static std::optional<Steps> ffmpegSteps(const ShapeAnnotation& shape, const std::string& label, int& counter,
                                            int width, int height, double totalDuration);
    // Every cover in turn, chaining `label` and appending to `statements`.
    static void ffmpegFilter(const std::vector<ShapeAnnotation>& covers, std::string& label,
                             std::vector<std::string>& statements, int& counter, int width, int height,
                             double totalDuration);

    friend bool operator==(const CoverStack&, const CoverStack&) = default;
};

}  // namespace tavlen
