#pragma once
// What a text overlay's animation does to it at one moment, and the timing rules behind
// it (windows, the per-character schedule, how far the motion reaches beyond the box).

#include "model/timeline/FadeWindow.h"
#include "core/media/ProjectFrameRate.h"
#include "model/timeline/TextAnimation.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/media/text/NumberOdometer.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen {

// The English display title of a kind; callers translate it.
std::string_view title(TextAnimationKind kind);

bool usesFocus(const TextAnimation& animation);
// Entrance and exit windows fitted into `duration`.
FadeWindow window(const TextAnimation& animation, double duration);
// Progress of each character (grapheme) of the overlay's own text.
std::vector<double> glyphSchedule(const TextOverlay& overlay, double progress, bool eased);

struct TextBleed {
    double margin = 0;        // pixels on every side
    double largestScale = 1;  // about the box centre
    friend bool operator==(const TextBleed&, const TextBleed&) = default;
};
TextBleed bleed(const TextOverlay& overlay, double canvasHeight);

struct TextAnimationState {
    struct StrokeDraw {
        double strokeWipe = 0;
        double fillOpacity = 0;
        friend bool operator==(const StrokeDraw&, const StrokeDraw&) = default;
    };
    struct PerGlyph {
        std::vector<double> progress;
        double riseY = 0;
        bool hardCut = false;
        friend bool operator==(const PerGlyph&, const PerGlyph&) = default;
    };

    double opacity = 1;
    double offsetY = 0;  // canvas pixels, positive moves down
    double scale = 1;
    double blur = 0;     // canvas pixels
    std::optional<double> wipe;
    std::optional<StrokeDraw> strokeDraw;
    std::optional<PerGlyph> perGlyph;
    std::optional<std::string> textOverride;
    std::optional<OdometerFrame> odometer;

    static TextAnimationState evaluate(const TextOverlay& overlay, ProjectFrameRate frameRate, double time,
                                       double canvasHeight);
    // One kind at a progress (clamped into 0...1), applied in place.
    void apply(TextAnimationKind kind, bool isExit, double progress, const TextOverlay& overlay,
               double canvasHeight);

    friend bool operator==(const TextAnimationState&, const TextAnimationState&) = default;
};

}  // namespace tavlen
