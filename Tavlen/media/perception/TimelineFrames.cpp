/*
 * Paints stills of a timeline in two stages: a platform renderer supplies the base picture, and a
 * painter pass lays the rest over it. renderTimelineFrames moves the job to a media-read queue,
 * render builds and checks the composition once and then loops over the times, and compose paints
 * one canvas per time. The drawing order is the stacking order: graded and covered base, shapes,
 * texts, subtitles. A composition that fails isValid leaves render as an exception and reaches the
 * callback as a value of the outcome.
 */
#include "Tavlen/media/perception/TimelineFrames.h"

#include "model/rules/VisibleItems.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/composition/CoverStack.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/looks/FilterGrade.h"
#include "Tavlen/media/overlays/OverlayPictureWriters.h"
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "Tavlen/media/text/RenderedText.h"
#include "Tavlen/media/text/TextAnimationState.h"
#include "core/subtitles/SubtitleTimeSlicing.h"
#include "platform/media/Composition.h"
#include "platform/media/VideoComposition.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavlen {

TimelineFrameError::TimelineFrameError() : std::runtime_error(TimelineFrames::invalidCompositionMessage()) {}

namespace TimelineFrames {

std::string invalidCompositionMessage() {
    return "Orvik could not render the timeline: its preview composition is invalid, so the preview would be "
           "black. This is a Orvik bug, not the footage; save the project and report it.";
}

// Rounds down to a whole frame: at 30 fps, 1.99 s is frame 59.7, so the result is 59/30, about
// 1.967 s. A frame rate of zero or less, or a time that is not finite, gives the time back
// unchanged, which also keeps the division away from zero.
double animationTime(double t, int fps) {
    if (fps <= 0 || !std::isfinite(t)) return t;
    return std::floor(t * fps) / fps;
}

bool isValid(const platform::media::Composition& composition, const platform::media::VideoComposition& video) {
    using platform::media::MediaTime;
    const MediaTime length = composition.duration();
    // With no instructions at all, only a composition of no length passes.
    if (video.instructions.empty()) return length.value <= 0;
    // `at` is where the next instruction must start. For a length of 10, ranges 0 to 4 and 4 to 10
    // pass; a second range starting at 5 leaves a gap and one starting at 3 overlaps, and both
    // fail. The last range may run past the end.
    MediaTime at{0};
    for (const auto& instruction : video.instructions) {
        if (instruction.range.start != at || instruction.range.duration.value <= 0) return false;
        for (const auto& layer : instruction.layers) {
            const auto* track = composition.track(layer.trackID);
            if (!track || !track->isVideo()) return false;
        }
        at = instruction.range.end();
    }
    return at >= length;
}

namespace {

// The end is exclusive, so of two items that meet at a time only the later one shows there: a
// start of 2 with a duration of 3 covers 2 but not 5.
bool covers(double start, double duration, double t) { return start <= t && t < start + duration; }

}  // namespace

std::optional<QImage> compose(const std::optional<QImage>& base, const TimelineState& state, double t,
                              const BurnInStyle& style, double canvasWidth, double canvasHeight) {
    // The negated comparisons turn away NaN as well as sizes under one pixel. Infinity must be
    // refused before the casts below, since converting it to int is undefined.
    if (!(canvasWidth >= 1) || !(canvasHeight >= 1) || !std::isfinite(canvasWidth) || !std::isfinite(canvasHeight))
        return std::nullopt;
    const int w = static_cast<int>(canvasWidth), h = static_cast<int>(canvasHeight);
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return std::nullopt;
    canvas.fill(QColor(0, 0, 0, 255));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);

    // The looks go on first, so the covers work on pixels that are already graded. If either step
    // gives a null image, the picture from before it is drawn instead. Without a base the covers
    // are skipped too, and the canvas stays black here.
    if (base && !base->isNull()) {
        std::vector<ShapeAnnotation> active;
        for (const ShapeAnnotation& cover : VisibleItems::visibleCoverShapes(state))
            if (covers(cover.timelineStart, cover.duration, t)) active.push_back(cover);
        QImage graded = FilterGrade::graded(*base, VisibleItems::filterStack(state, t));
        if (graded.isNull()) graded = *base;
        QImage covered = CoverStack::apply(active, graded);
        painter.drawImage(QRectF(0, 0, w, h), covered.isNull() ? graded : covered);
    }

    const int fps = state.frameRate.fps();
    // Whether an item shows is decided by the exact `t`, but its animation is measured at the
    // frame's start. An item starting at 1.01 s and asked for at 1.02 s with 30 fps is drawn with
    // an animation time of 1.0, slightly before its own start.
    const double ft = animationTime(t, fps);
    for (const ShapeAnnotation& shape : VisibleItems::visibleDrawnShapes(state)) {
        if (!covers(shape.timelineStart, shape.duration, t)) continue;
        if (auto picture = OverlayPictureWriters::renderImage(shape, shape.appearance(ft), canvasWidth, canvasHeight))
            painter.drawImage(QRectF(0, 0, w, h), *picture);
    }
    for (const TextOverlay& text : VisibleItems::visibleTextOverlays(state)) {
        if (!covers(text.timelineStart, text.duration, t)) continue;
        const TextAnimationState animation = TextAnimationState::evaluate(text, state.frameRate, ft, canvasHeight);
        auto picture = RenderedText::render(text, animation, canvasWidth, canvasHeight);
        if (!picture || picture->image.isNull()) continue;
        // A text drawn smaller to stay in memory still covers its full size on the canvas.
        const double scale = picture->scale > 0 ? picture->scale : 1;
        // An image 500 pixels wide with a scale of 0.5 is drawn 1000 wide. A scale of zero or less
        // counts as 1, so the division holds.
        painter.drawImage(QRectF(picture->origin.x(), picture->origin.y(), picture->image.width() / scale,
                                 picture->image.height() / scale),
                          picture->image);
    }
    const QSizeF box(canvasWidth, canvasHeight);
    const double subtitleScale = canvasHeight / BurnInStyle::referenceHeight;
    for (const SubtitleScreenBlock& block : subtitleScreenBlocks(state)) {
        const auto shown = SubtitleTimeSlicing::display(t, block.layers, block.highlight.has_value());
        if (!shown) continue;
        const BurnInSubtitleOverlay overlay{shown->text, shown->highlights, block.highlight, style,
                                            subtitleScale, box, block.layout};
        // Painter state changed by one block, such as its transform or pen, must not carry over to
        // the next.
        painter.save();
        overlay.paint(painter);
        painter.restore();
    }
    // Painting has to end before the return moves the image away from under the painter.
    painter.end();
    return canvas;
}

std::vector<SampledFrame> render(const TimelineState& state, const std::vector<double>& times,
                                 const BurnInStyle& style) {
    const PixelSize canvas = state.canvasSize();
    // The pictures come from the source files themselves, never from optimized copies.
    std::shared_ptr<const PreviewComposition> preview = PreviewComposition::build(state, {});
    std::unique_ptr<platform::media::FrameRenderer> renderer;
    // Without video there is no renderer, and the pictures are composed on black. The check runs
    // before the loop, so a bad composition throws before a picture is made.
    if (preview && preview->hasVideo()) {
        const CompositionBuild& build = preview->composition();
        if (!build.composition || !isValid(*build.composition, *build.videoComposition)) throw TimelineFrameError();
        renderer = preview->makeRenderer();
    }
    const double duration = state.duration();
    std::vector<SampledFrame> frames;
    frames.reserve(times.size());
    for (double t : times) {
        std::optional<QImage> base;
        // At or past the end there is no base, yet compose still runs. A negative time takes the
        // base of time 0, while compose gets the time as asked.
        if (renderer && t < duration) {
            QImage picture = renderer->render(std::max(t, 0.0));
            if (!picture.isNull()) base = picture.copy();
        }
        // A time without a picture is left out, so results are matched to requests by their time,
        // not by index.
        if (auto picture = compose(base, state, t, style, canvas.width, canvas.height))
            frames.push_back({t, std::move(*picture)});
    }
    return frames;
}

void renderTimelineFrames(TimelineState state, std::vector<double> times, BurnInStyle style,
                          std::function<void(Outcome)> done) {
    // The job owns its inputs through the moved captures, so nothing the caller holds has to
    // outlive this call.
    runThen(
        MediaRead::analysis(),
        [state = std::move(state), times = std::move(times), style = std::move(style)]() -> Outcome {
            try {
                return render(state, times, style);
            } catch (const TimelineFrameError& error) {
                return error;
            }
        },
        [done = std::move(done)](Outcome outcome) { done(std::move(outcome)); });
}

}  // namespace TimelineFrames
}  // namespace tavlen
