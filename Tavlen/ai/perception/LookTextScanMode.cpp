/*
 * Finds text that stays on screen by reading the words in frames spread over a video or a clip's
 * part of it. A run settles the target and its label on the main thread, scans on the analysis
 * queue and posts the outcome back to finish, which writes the answer. A scan reports trouble
 * through the failure text in its result, and finish turns that into the error. For a clip, finish
 * also adds cover advice and the project's own subtitles that overlap the text, both measured
 * against the timeline as it is by then.
 */
#include "Tavlen/ai/perception/LookTextScanMode.h"

#include "Tavlen/ai/subtitles/AISubtitleOverlaps.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/perception/AILookTarget.h"
#include "Tavlen/ai/perception/AITextCoverAdvice.h"
#include "Tavlen/ai/perception/AITextRegionsAnswer.h"
#include "Tavlen/ai/perception/PictureDiagnosis.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perception/AIFrameSampler.h"
#include "Tavlen/media/perception/AIVision.h"
#include "Tavlen/media/perception/FrameGenerator.h"
#include "core/media/FileURL.h"
#include "platform/media/MediaAsset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

const char* const kNoMovingPicture =
    " has no moving picture to scan; look at it without text_scan (the description lists its words and where they "
    "are).";

}  // namespace

// Works only on its arguments and local objects, as it runs off the main thread. When failure is
// set, the other fields are not meant to be used for an answer.
LookTextScanMode::ScanResult LookTextScanMode::scan(const std::filesystem::path& file, double lower, double upper) {
    ScanResult out;
    double duration = 0;
    try {
        duration = platform::media::loadAsset(file).duration;
    } catch (const std::exception&) {
        duration = 0;  // a failed load counts as nothing to scan
    }
    // An infinite length would leave an open window ending at the largest double, so the length is
    // taken from the frame reader instead.
    if (!std::isfinite(duration)) duration = FrameReading::duration(file);
    // The end is cut to the file first, then the start to that end. For a 60 s file, 70 to 80
    // becomes 60 to 60 and is refused just below.
    out.end = std::min(duration, upper);
    out.start = std::min(out.end, lower);
    if (out.end - out.start <= 0.2) {
        out.failure = "There is nothing to scan between " + decimalWithFraction(out.start) + " and " +
                      decimalWithFraction(out.end) + " s.";
        return out;
    }
    out.sampleCount = LookTextScanMode::sampleCount(out.start, out.end);
    // Pictures upright, at most 1280 pixels on the longer side; a sound file gives none.
    FrameGenerator generator(file, FrameGeneratorSettings::textScan());
    // A window from 0 to 10 gives five samples, at 1, 3, 5, 7 and 9 s.
    for (double t : AIFrameSampler::times(out.sampleCount, out.start, out.end)) {
        const std::optional<QImage> picture = generator.image(std::max(t, 0.0));
        if (!picture) continue;  // a time without a picture is left out
        // A picture without words is added too, because in_frames is a share of all the frames
        // scanned.
        out.frames.push_back({t, AIVision::findings(*picture, {AIVision::Want::text}).texts});
    }
    // Single gaps are tolerated; only a window without one readable picture is a failure.
    if (out.frames.empty())
        out.failure = unreadablePictureMessage(file.filename().string(), pictureDiagnosis(file));
    return out;
}

int LookTextScanMode::sampleCount(double start, double end) {
    // 7 s gives 3.5, rounded up to 4 samples; 2 s is raised to 3 and 100 s is held at 24. Clamping
    // comes before the conversion, so a huge window cannot overflow the int.
    const double n = std::ceil((end - start) * 0.5);
    return int(std::clamp(n, 3.0, 24.0));
}

AILookTarget::Resolution LookTextScanMode::target(const LookRequest& request, const std::string& mode) {
    const AIToolArguments& a = request.arguments;
    // A file wins over clip_id when both are passed.
    if (const auto file = a.string("file")) {
        auto resolved = AILook::resolveFile(*file, request);
        if (auto* ask = std::get_if<AIToolResult>(&resolved)) return *ask;
        const std::filesystem::path url = std::get<std::filesystem::path>(resolved);
        if (isStillImageExtension(url)) throw AIToolError(url.filename().string() + kNoMovingPicture);
        AILookTarget t;
        t.url = url;
        t.rangeStart = std::max(a.number("source_in").value_or(0), 0.0);
        // Without source_out the window stays open until scan cuts it to the file's length. A
        // source_out before source_in is raised to it, which scan then refuses as nothing to scan.
        t.rangeEnd = std::max(a.number("source_out").value_or(std::numeric_limits<double>::max()), t.rangeStart);
        return t;
    }
    const auto clipID = a.string("clip_id");
    if (!clipID) throw AIToolError("With " + mode + "=true pass file (a video) or clip_id.");
    // Clips exist only in a project, so the id is refused here, before the project pointer is
    // used.
    if (!request.project) throw AIToolError(*clipID + " is not a clip.");
    const EditClip clip = AILook::resolveClip(*clipID, request.project->state());
    if (clip.isAudioOnly || clip.isStillImage()) throw AIToolError(AILook::clipFileStem(clip) + kNoMovingPicture);
    AILookTarget t;
    t.url = FileURL::toPath(clip.sourceURL.get()).value_or(std::filesystem::path(clip.sourceURL.get()));
    // The window is in source seconds and covers only what the clip uses; source_in and source_out
    // of the call are not read for a clip.
    t.rangeStart = clip.sourceStart;
    t.rangeEnd = clip.sourceStart + clip.sourceDuration;
    // A target with a clip is what later makes finish add the cover advice and call the times
    // timeline seconds.
    t.clip = clip;
    return t;
}

void LookTextScanMode::run(LookRequest request) {
    AILookTarget target;
    try {
        AILookTarget::Resolution resolution = LookTextScanMode::target(request, "text_scan");
        if (auto* ask = std::get_if<AIToolResult>(&resolution)) return request.done(*ask);
        target = std::get<AILookTarget>(resolution);
    } catch (const AIToolError& e) {
        return request.done(e);
    }
    // Worked out before the request is moved away below, and on the main thread, because it reads
    // the project or the workspace.
    const std::string lookedAt = target.clip && request.project
                                     ? AILook::clipLabel(*target.clip, request.project->state())
                                     : request.services.workspace->displayPath(target.url, request.context);
    auto shared = std::make_shared<LookRequest>(std::move(request));
    // The scan gets only the file and the window. The request travels along in a shared pointer
    // and is not used until finish runs on the main thread.
    MediaRead::analysis().add([shared, target, lookedAt] {
        // Held by pointer so that posting the outcome does not copy every frame's findings.
        auto outcome = std::make_shared<ScanResult>(scan(target.url, target.rangeStart, target.rangeEnd));
        MainThread::post([shared, target, lookedAt, outcome] { finish(*shared, target, lookedAt, *outcome); });
    });
}

void LookTextScanMode::finish(LookRequest& request, const AILookTarget& target, const std::string& lookedAt,
                              const ScanResult& outcome) {
    if (outcome.failure) return request.done(AIToolError(*outcome.failure));
    const auto timelineTime = [&target](double s) { return target.timelineTime(s); };
    const AITextRegions::Report report = AITextRegions::report(outcome.frames);
    JSONValue::Object answer = AITextRegionsAnswer::answer(report, timelineTime);
    if (target.clip && request.project) {
        // The timeline of the moment the answer is made: the clip as it is placed now.
        const TimelineState& timeline = request.project->state();
        // The clip is looked up again because it may have been moved or deleted during the scan.
        // When it is gone, the copy taken at the start of the call is used.
        const EditClip* current = timeline.clip(target.clip->id);
        const PixelSize canvas = timeline.canvasSize();
        AITextCoverAdvice::addCoverAdvice(answer, report, current ? *current : *target.clip, timelineTime,
                                          canvas.width, canvas.height);
        // The project's own subtitle lines that would be drawn over that text, with the look in effect.
        const BurnInStyle style =
            timeline.projectSubtitleStyle ? *timeline.projectSubtitleStyle : AISubtitleTools::pageStyle();
        AISubtitleOverlaps::report(answer, report, current ? *current : *target.clip, timeline, style,
                                   AIShortIDs(timeline), canvas.width, canvas.height);
    }
    answer["looked_at"] = lookedAt;
    // Counts the pictures that could be read, which can be fewer than the samples planned.
    answer["scanned_frames"] = double(outcome.frames.size());
    // The spacing comes from the planned samples: 100 s with 24 samples gives 4.167. The count is
    // at least 3 whenever the scan has not failed, so this never divides by zero.
    answer["every_seconds"] = std::round((outcome.end - outcome.start) / outcome.sampleCount * 1000) / 1000;
    answer["note"] = std::string("Boxes are [x, y, width, height] as fractions of the source picture from its top "
                                 "left; in_frames is the share of scanned frames that show it. Times are ") +
                     (target.clip ? "timeline seconds." : "seconds in the file.");
    request.done(AIToolResult::ok(JSONValue(std::move(answer))));
}

}  // namespace tavlen
