/*
 * Turns an overlay's animation settings and a moment in time into the opacity, offset, scale, blur
 * and reveal values for one frame. The evaluate step picks the entrance or exit window and turns
 * the time into a progress where 1 means the text at rest; apply then writes the fields that the
 * kind needs. Breathing is multiplied in last. The bleed figures come from the same lengths as the
 * motion, so a changed curve or factor has to be matched there.
 */
#include "Tavlen/media/text/TextAnimationState.h"

#include "platform/text/Graphemes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen {

namespace {

// Cubic ease-out: 0.5 gives 0.875. The clamp lets callers pass values outside 0...1, as the fill
// of strokeDraw does.
double eoc(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return 1 - (1 - x) * (1 - x) * (1 - x);
}

// Runs from 0 to 1 but overshoots, peaking at about 1.1 near t = 0.58.
double back(double t) { return 1 + 2.70158 * std::pow(t - 1, 3) + 1.70158 * std::pow(t - 1, 2); }

// Sizes are given for a canvas 1080 high, so 2160 doubles them; a height of zero or less leaves
// them unscaled.
double pictureScale(double canvasHeight) { return canvasHeight > 0 ? canvasHeight / 1080 : 1; }

// At font size 100, intensity 1 and a 1080 canvas this is 55 pixels.
double riseLength(const TextOverlay& o, double canvasHeight) {
    return pictureScale(canvasHeight) * o.style.fontSize * 0.55 * o.animation.intensity;
}

double blurLength(const TextOverlay& o, double canvasHeight) {
    return pictureScale(canvasHeight) * o.style.fontSize * 0.22 * o.animation.intensity;
}

bool either(const TextAnimation& a, TextAnimationKind k1, TextAnimationKind k2) {
    return a.entrance == k1 || a.exit == k1 || a.entrance == k2 || a.exit == k2;
}

}  // namespace

std::string_view title(TextAnimationKind kind) {
    switch (kind) {
        case TextAnimationKind::none: return "None";
        case TextAnimationKind::fade: return "Fade";
        case TextAnimationKind::rise: return "Rise";
        case TextAnimationKind::pop: return "Pop";
        case TextAnimationKind::typewriter: return "Typewriter";
        case TextAnimationKind::cascade: return "Cascade";
        case TextAnimationKind::blur: return "Blur";
        case TextAnimationKind::focus: return "Focus";
        case TextAnimationKind::wipe: return "Wipe";
        case TextAnimationKind::strokeDraw: return "Draw on";
    }
    return "None";
}

bool usesFocus(const TextAnimation& a) {
    return a.entrance == TextAnimationKind::focus || a.exit == TextAnimationKind::focus;
}

// A side without an animation asks for zero length, which evaluate skips before dividing by it.
FadeWindow window(const TextAnimation& a, double duration) {
    FadeWindow requested{a.entrance == TextAnimationKind::none ? 0 : a.entranceDuration,
                         a.exit == TextAnimationKind::none ? 0 : a.exitDuration};
    return requested.clamped(duration);
}

std::vector<double> glyphSchedule(const TextOverlay& overlay, double progress, bool eased) {
    const std::size_t n = platform::text::graphemeCount(overlay.text);
    const double t = std::clamp(progress, 0.0, 1.0);
    std::vector<double> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Starts are spread over the first 0.55 of the progress and each character takes 0.45, so
        // the last ends exactly at 1. Three characters at t = 0.5 give 1, 0.5 and 0. A single
        // character takes the whole range, which also avoids dividing by zero.
        double p = n == 1 ? t : std::clamp((t - 0.55 * double(i) / double(n - 1)) / 0.45, 0.0, 1.0);
        out.push_back(eased ? eoc(p) : p);
    }
    return out;
}

TextBleed bleed(const TextOverlay& o, double canvasHeight) {
    const TextAnimation& a = o.animation;
    if (a.isNone()) return {};
    using K = TextAnimationKind;
    TextBleed b;
    if (either(a, K::rise, K::cascade)) b.margin = std::max(riseLength(o, canvasHeight), 0.0);
    if (either(a, K::blur, K::focus)) b.margin = std::max(b.margin, 1.5 * blurLength(o, canvasHeight));
    if (a.entrance == K::pop || a.exit == K::pop) b.largestScale = 1.1;
    // Only a focus exit swells, towards 1 + 0.3 × intensity; the entrance grows from below 1 up to
    // 1 and needs no extra room.
    if (a.exit == K::focus) b.largestScale = std::max(b.largestScale, 1 + 0.3 * a.intensity);
    if (a.emphasis == TextEmphasisKind::breathe) b.largestScale = std::max(b.largestScale, 1 + 0.035 * a.intensity);
    return b;
}

// Writes only the fields its kind uses and leaves the rest as they were. An exit runs the same
// curves with progress falling from 1 to 0; a progress that isn't finite counts as 0.
void TextAnimationState::apply(TextAnimationKind kind, bool isExit, double progress, const TextOverlay& o,
                               double canvasHeight) {
    const double t = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    const double intensity = o.animation.intensity;
    const double kRise = riseLength(o, canvasHeight);
    const double kBlur = blurLength(o, canvasHeight);
    const double inv3 = (1 - t) * (1 - t) * (1 - t);
    switch (kind) {
        case TextAnimationKind::none: break;
        case TextAnimationKind::fade: opacity = eoc(t); break;
        case TextAnimationKind::rise:
            opacity = eoc(t);
            // An entrance comes up from below and an exit carries on upwards. At t = 0.5 an eighth
            // of the length is left.
            offsetY = (isExit ? -1 : 1) * inv3 * kRise;
            break;
        case TextAnimationKind::pop: {
            opacity = eoc(t);
            const double s0 = 1 - 0.35 * intensity;
            // Only the entrance overshoots: at intensity 1 it goes from 0.65 to about 1.035 before
            // settling at 1.
            scale = s0 + (1 - s0) * (isExit ? eoc(t) : back(t));
            break;
        }
        case TextAnimationKind::typewriter: perGlyph = PerGlyph{glyphSchedule(o, t, false), 0, true}; break;
        case TextAnimationKind::cascade:
            perGlyph = PerGlyph{glyphSchedule(o, t, true), isExit ? -kRise : kRise, false};
            break;
        case TextAnimationKind::blur:
            opacity = eoc(t);
            blur = inv3 * kBlur;
            break;
        case TextAnimationKind::focus: {
            // Half a cosine wave, slow at both ends; with a start opacity of 0.2, t = 0.5 gives an
            // opacity of 0.6.
            const double f = (1 - std::cos(std::numbers::pi * t)) / 2;
            const double h = std::clamp(o.animation.focusStartOpacity, 0.0, 1.0);
            opacity = h + f * (1 - h);
            scale = isExit ? 1 + (1 - f) * 0.3 * intensity : 1 - (1 - f) * 0.3 * intensity;
            blur = (1 - f) * kBlur;
            break;
        }
        case TextAnimationKind::wipe: wipe = t; break;
        case TextAnimationKind::strokeDraw:
            // The outline is complete at t = 0.71 or so, while the fill starts at 0.35, so the two
            // overlap.
            strokeDraw = StrokeDraw{std::min(1.4 * t, 1.0), eoc((t - 0.35) / 0.65)};
            break;
    }
}

TextAnimationState TextAnimationState::evaluate(const TextOverlay& o, ProjectFrameRate frameRate, double time,
                                                double canvasHeight) {
    TextAnimationState state;
    const double local = time - o.timelineStart;
    if (o.number) {
        const NumberRoll& roll = *o.number;
        if (roll.style == NumberRollStyle::odometer) {
            // The text is the same at every moment of the roll; what changes with time is in the
            // odometer frame.
            state.textOverride = roll.prefix + roll.widestText() + roll.suffix;
            state.odometer = NumberOdometer(roll).frame(local);
        } else {
            state.textOverride = roll.prefix +
                                 NumberRoll::formatNumber(roll.value(local), roll.fractionDigits, roll.groupsThousands) +
                                 roll.suffix;
        }
    }
    const TextAnimation& a = o.animation;
    // Comes after the number block, so a rolling number still gets its text when nothing is
    // animated.
    if (a.isNone()) return state;
    const double d = std::max(o.duration, 0.0001);
    const FadeWindow w = window(a, d);
    // The entrance wins where both windows would apply. Exit progress counts down: with a duration
    // of 5 and a fade-out of 1, local time 4.75 gives 0.25.
    if (w.fadeIn > 0 && local < w.fadeIn) state.apply(a.entrance, false, local / w.fadeIn, o, canvasHeight);
    else if (w.fadeOut > 0 && local > d - w.fadeOut) state.apply(a.exit, true, (d - local) / w.fadeOut, o, canvasHeight);
    if (a.emphasis == TextEmphasisKind::breathe) {
        const double fps = frameRate.fps();
        // Rounded to whole frames so that each breath falls on the same frames: at 24 fps, 81.6
        // becomes 82.
        const double period = std::max(std::round(fps * 3.4), 1.0) / fps;
        // Multiplied, so a scale set by the entrance or exit survives.
        state.scale *= 1 + a.intensity * 0.035 * std::sin(2 * std::numbers::pi * local / period);
    }
    return state;
}

}  // namespace tavlen
