/*
 * Works out the crop and placement for one clip from a region, a fit, a fill or a manual scale and
 * position. planFraming checks that the picture size is known, looks for black bars if asked, and
 * lets FramingRun::decide choose one way. Only a fill without a fixed aim goes on to sample frames
 * for a subject, and possibly to follow it across shots. Plans and refusals both arrive through
 * the done callback, which runs before planFraming returns when no pictures are needed.
 */
#include "Tavlen/ai/clip/AIClipFraming.h"

#include "Tavlen/ai/clip/AIFramingEvidence.h"
#include "Tavlen/ai/export/AIRegionCrop.h"
#include "Tavlen/ai/perception/AIShotScan.h"
#include "Tavlen/media/perception/AIFollowSubject.h"
#include "Tavlen/media/perception/AISubjectFocus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace tavlen::AIClipEdit {

namespace {

using mcpkit::JSONValue;

std::string cannotFill(const EditClip& clip) { return "Orvik cannot fill the frame with " + clip.mediaName() + "."; }

// Turns insets into a rectangle in fractions of the picture. Insets of 0.1 left, 0.2 right and
// 0.05 bottom give {0.1, 0, 0.7, 0.95}; with no crop, or an empty one, the whole picture is
// allowed.
TimelineRect allowedWindow(const CropWindow& crop) {
    if (crop.nothingRequested || crop.empty) return {0, 0, 1, 1};
    return {crop.left, crop.top, 1 - crop.left - crop.right, 1 - crop.top - crop.bottom};
}

// Mind the order: ClipCrop is filled top, bottom, left, right, unlike the rectangle above.
std::optional<ClipCrop> cropOf(const CropWindow& w) {
    if (w.empty || w.nothingRequested) return std::nullopt;
    return ClipCrop{w.top, w.bottom, w.left, w.right};
}

// The framing of one request, once its black bars (if asked for) are known.
struct FramingRun {
    // Not owned: the caller keeps the clip alive until done has run. manual also writes its crop
    // into it.
    EditClip* working;
    AIFrameFit::Request request;
    bool clearsKeyframes;
    double canvasWidth, canvasHeight, frameStep;
    std::function<void(FramingOutcome)> done;
    FramingPlan plan;

    void fail(const AIToolError& error) { done(error); }

    void fill(const TimelineRect& window, FocusPoint point) {
        std::optional<AIFrameFit::Framing> framing = AIFrameFit::fill(*working, canvasWidth, canvasHeight, window, point);
        if (!framing) return fail(AIToolError(cannotFill(*working)));
        plan.framing = std::move(*framing);
        done(std::move(plan));
    }

    // Tries region, fit, manual and fill in that order. self keeps the run alive while the subject
    // search waits.
    void decide(const std::optional<TimelineRect>& bars, const std::shared_ptr<FramingRun>& self) {
        const CropWindow crop = cropWindow(request, bars);
        const TimelineRect window = allowedWindow(crop);
        if (request.region) {
            // A region is taken straight from the request; the crop window and any x, y or scale
            // play no part. A fill is passed along only as a flag.
            AIRegionRequest region{*request.region, request.fit == AIFrameFit::Fit::fill, clearsKeyframes, canvasWidth,
                                   canvasHeight};
            const AIRegionFraming framed = regionCrop(region, *working);
            plan.framing = {framed.crop, framed.placement, framed.replacesMotion, {}};
            plan.requestedRegion = request.region;
            return done(std::move(plan));
        }
        if (request.fit == AIFrameFit::Fit::fit) {
            plan.framing = {AIFrameFit::cropFor(window), std::nullopt, false, {}};
            return done(std::move(plan));
        }
        if (!request.fit) {
            manual(crop);
            return done(std::move(plan));
        }
        // The middle of the allowed part, not of the picture: a window from 0.2 to 1.0 across is
        // aimed at 0.6.
        const FocusPoint middle{window.x + window.width / 2, window.y + window.height / 2};
        if (request.focusPoint || request.focus == AIFrameFit::Focus::center)
            return fill(window, request.focusPoint.value_or(middle));
        subjectFraming(*working, request.focus == AIFrameFit::Focus::text, request.follow, canvasWidth, canvasHeight, window,
                       frameStep, [self, window, middle](std::optional<SubjectFraming> found) {
                           // No result means there was nothing to search or no room to move, so
                           // the fill aims at the middle.
                           if (!found) return self->fill(window, middle);
                           self->plan.findings["subject"] = found->subject;
                           // A following framing is already complete; otherwise the found point
                           // only steers an ordinary fill.
                           if (found->follow) {
                               self->plan.framing = std::move(*found->follow);
                               return self->done(std::move(self->plan));
                           }
                           self->fill(window, found->point);
                       });
    }

    void manual(const CropWindow& crop) {
        // Measured before the crop changes, so a scale or centre that was not asked for keeps its
        // present value.
        const AIFrameFit::Measurement measured = AIFrameFit::measure(*working, canvasWidth, canvasHeight);
        // An empty crop removes the clip's crop; no crop asked for keeps it.
        if (!crop.nothingRequested) working->crop = cropOf(crop);
        // Taken after the crop was set, because the scale is relative to the fitted size of the
        // newly cropped picture.
        const ClipPlacement fitted = working->fittedPlacement(canvasWidth, canvasHeight);
        const double scale = request.scale ? std::clamp(*request.scale, 0.02, 8.0) : measured.scale;
        const double x = request.x ? std::clamp(*request.x, -2.0, 3.0) : measured.centerX;
        const double y = request.y ? std::clamp(*request.y, -2.0, 3.0) : measured.centerY;
        const ClipPlacement placement{x, y, fitted.width * scale, fitted.height * scale};
        // Half a canvas pixel, about 0.00026 on a width of 1920; the max avoids dividing by zero.
        // A placement this close to the fitted one is stored as none.
        const double ex = 0.5 / std::max(canvasWidth, 1.0), ey = 0.5 / std::max(canvasHeight, 1.0);
        const bool isDefault = std::abs(x - fitted.centerX) <= ex && std::abs(placement.width - fitted.width) <= ex &&
                               std::abs(y - fitted.centerY) <= ey && std::abs(placement.height - fitted.height) <= ey;
        plan.framing = {working->crop, isDefault ? std::nullopt : std::optional<ClipPlacement>(placement), false, {}};
    }
};

}  // namespace

// Audio is tested first because it can never be framed, while a missing size may be known on a
// later try.
void requirePictureSize(const EditClip& clip) {
    if (clip.isAudioOnly) throw AIToolError(clip.mediaName() + " is audio; it has no picture to crop or place.");
    if (!clip.info) throw AIToolError("Orvik does not know the picture size of " + clip.mediaName() + " yet. Try again in a moment.");
}

std::optional<TimelineRect> blackBarWindow(const std::optional<AIBlackBars::Bars>& bars) {
    // Bars count only if at least one reaches 0.5 percent of the picture; then all four are used.
    // The lower bound of 0.01 keeps the window from collapsing.
    if (!bars || std::max({bars->top, bars->bottom, bars->left, bars->right}) < 0.005) return std::nullopt;
    return TimelineRect{bars->left, bars->top, std::max(1 - bars->left - bars->right, 0.01),
                        std::max(1 - bars->top - bars->bottom, 0.01)};
}

// An explicit crop replaces the detected bars altogether. Nothing requested and empty are kept
// apart because manual keeps the clip's crop for the first and removes it for the second.
CropWindow cropWindow(const AIFrameFit::Request& request, const std::optional<TimelineRect>& blackBars) {
    std::optional<TimelineRect> rect = blackBars;
    if (request.crop) {
        const ClipCrop& c = *request.crop;
        rect = TimelineRect{c.leading, c.top, 1 - c.leading - c.trailing, 1 - c.top - c.bottom};
    }
    CropWindow w;
    if (!rect) {
        w.nothingRequested = true;
        return w;
    }
    auto inset = [](double v) { return std::clamp(v, 0.0, AIFrameFit::maximumInset); };
    w.left = inset(rect->x);
    w.right = inset(1 - (rect->x + rect->width));
    w.top = inset(rect->y);
    w.bottom = inset(1 - (rect->y + rect->height));
    // The insets come back from sums and differences, so a tiny rounding remainder still counts as
    // zero.
    if (w.left <= 1e-12 && w.right <= 1e-12 && w.top <= 1e-12 && w.bottom <= 1e-12) {
        w = CropWindow{};
        w.empty = true;
    }
    return w;
}

// The largest part of the window with the canvas's aspect, as fractions of the picture. A
// 1920x1080 picture on a 1080x1920 canvas has 0.5625 < 1.78, so it keeps the full height and
// 0.5625 * 1080 / 1920 = 0.316 of the width.
std::pair<double, double> fillCropSize(double a, double b, double c, double d, const TimelineRect& window) {
    const double w = window.width, h = window.height;
    if (c / d < a * w / (b * h)) return {(c / d) * (b * h) / a, h};
    return {w, a * w / (c / d) / b};
}

// Must mirror the branches in planFraming and decide that may wait, since planFramingNow relies on
// it.
bool framingNeedsPictures(const AIFrameFit::Request& request) {
    if (request.removeBlackBars) return true;
    return !request.region && request.fit == AIFrameFit::Fit::fill && !request.focusPoint &&
           request.focus != AIFrameFit::Focus::center;
}

// Passes a step of 0, as only the subject search uses it. The callback writes to a local by
// reference, which holds only because it runs before planFraming returns.
FramingPlan planFramingNow(EditClip& working, const AIFrameFit::Request& request, bool clearsKeyframes, double canvasWidth,
                           double canvasHeight) {
    if (framingNeedsPictures(request)) throw std::logic_error("this framing looks at pictures of the clip");
    std::optional<FramingOutcome> outcome;
    // Without pictures to look at the plan is made before planFraming returns.
    planFraming(working, request, clearsKeyframes, canvasWidth, canvasHeight, 0,
                [&outcome](FramingOutcome o) { outcome = std::move(o); });
    if (!outcome) throw std::logic_error("the framing did not finish at once");
    if (const AIToolError* error = std::get_if<AIToolError>(&*outcome)) throw *error;
    return std::get<FramingPlan>(std::move(*outcome));
}

// Source time covered by one timeline frame: speed 2 at 30 fps gives 2/30, about 0.067 s.
double frameStep(const EditClip& clip, int framesPerSecond) { return clip.speed / std::max(framesPerSecond, 1); }

void subjectFraming(const EditClip& clip, bool aimAtText, bool follow, double canvasWidth, double canvasHeight,
                    const TimelineRect& window, double step, std::function<void(std::optional<SubjectFraming>)> done) {
    if (!clip.info) return done(std::nullopt);
    const auto [cropWidth, cropHeight] =
        fillCropSize(clip.info->displaySize.width, clip.info->displaySize.height, canvasWidth, canvasHeight, window);
    // A crop as large as the window has nowhere to move: no frame needs looking at.
    if (!(std::abs(cropWidth - window.width) > 0.001 || std::abs(cropHeight - window.height) > 0.001)) return done(std::nullopt);
    // The clip is captured by value, because the caller's reference need not last until the
    // samples arrive.
    AIFramingEvidence::subjectSamples(clip, [clip, aimAtText, follow, window, step, cropWidth, cropHeight,
                                             done = std::move(done)](std::vector<AIFollowSubject::Sample> samples) {
        std::vector<AISubjectFocus::FrameFindings> frames;
        for (const AIFollowSubject::Sample& s : samples) frames.push_back(s.findings);
        const AISubjectFocus::Choice choice = AISubjectFocus::choose(frames, aimAtText, cropWidth, cropHeight);
        const FocusPoint middle{window.x + window.width / 2, window.y + window.height / 2};
        // Without a chosen subject the point falls back to the middle. The key count is passed on
        // only when a following framing exists.
        auto answer = [choice, middle, cropWidth, cropHeight](std::optional<AIFrameFit::Framing> framing) {
            SubjectFraming result;
            result.point = choice.kind ? choice.point : middle;
            std::optional<int> keys;
            if (framing) keys = static_cast<int>(framing->follow.size());
            result.subject = AIFramingEvidence::subjectJSON(choice, keys, cropWidth, cropHeight);
            result.follow = std::move(framing);
            return std::optional<SubjectFraming>(std::move(result));
        };
        if (!follow || clip.isStillImage() || samples.empty()) return done(answer(std::nullopt));
        const AIFollowSubject::Path path = AIFollowSubject::path(samples, aimAtText, cropWidth, cropHeight);
        const auto extent = AIFollowSubject::extent(path.points);
        // Following pays off only if the subject's path spans more than 30 percent of the crop in
        // either direction; with a crop 0.316 wide that is about 0.095. It must also be found in
        // 60 percent of the samples, so 6 of 10.
        const bool moves = extent && (extent->first > 0.3 * cropWidth || extent->second > 0.3 * cropHeight);
        const bool seen = path.found >= 0.6 * static_cast<double>(samples.size());
        if (path.points.empty() || !seen || !moves) return done(answer(std::nullopt));
        // Cuts are searched last, once following is certain to be worthwhile, and are then used to
        // place the keys.
        AIShotScan::cuts(clip, [points = path.points, window, step, cropWidth, cropHeight, answer,
                                done](std::vector<double> cuts) {
            const auto keys = AIFollowSubject::positions(points, std::move(cuts), cropWidth, cropHeight, window, step);
            done(answer(AIFollowSubject::framing(keys, cropWidth, cropHeight)));
        });
    });
}

void planFraming(EditClip& working, const AIFrameFit::Request& request, bool clearsKeyframes, double canvasWidth,
                 double canvasHeight, double step, std::function<void(FramingOutcome)> done) {
    try {
        requirePictureSize(working);
    } catch (const AIToolError& error) {
        return done(error);
    }
    auto run = std::make_shared<FramingRun>(
        FramingRun{&working, request, clearsKeyframes, canvasWidth, canvasHeight, step, std::move(done), {}});
    // Errors are caught here because after a wait there is no caller left to receive a throw; they
    // go through done instead.
    auto decide = [run](const std::optional<TimelineRect>& bars) {
        try {
            run->decide(bars, run);
        } catch (const AIToolError& error) {
            run->fail(error);
        }
    };
    if (!request.removeBlackBars) return decide(std::nullopt);
    AIFramingEvidence::blackBars(working, [run, decide](std::optional<AIBlackBars::Bars> bars) {
        // Reported even when the bars are too thin to crop, so the answer still says what was
        // found.
        run->plan.findings["black_bars"] = AIBlackBars::describe(bars);
        decide(blackBarWindow(bars));
    });
}

}  // namespace tavlen::AIClipEdit
