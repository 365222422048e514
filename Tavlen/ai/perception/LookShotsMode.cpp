/*
 * Splits a video, or the part of it that a clip uses, into shots and answers with one page of
 * them. A run settles the target first, then asks for the shot scan and waits a limited time for
 * it. A finished scan goes on to the page, a scan still under way is answered with a job id to
 * poll, and otherwise the file is examined for a reason. Request and target live in one shared
 * state that the callbacks pass along. All calculation is in file seconds; times become timeline
 * seconds only as the answer is written.
 */
#include "Tavlen/ai/perception/LookShotsMode.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/perception/AIContactSheet.h"
#include "Tavlen/ai/perception/AILookTarget.h"
#include "Tavlen/ai/perception/AIShotScan.h"
#include "Tavlen/ai/perception/PictureDiagnosis.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perception/AIFrameDescription.h"
#include "Tavlen/media/perception/FrameGenerator.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// How long the scan may hold back the answer before the call falls back to a job id.
constexpr double kScanWaitSeconds = 20;
constexpr int kPageSize = 24;

// The shortest decimal that reads back as the number, with at least one decimal (12.5, 0.0).
std::string secondsText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The buffer has ample room for the shortest form of a double, so the fallback is only a
    // guard.
    std::string text = error == std::errc() ? std::string(buffer, end) : "0";
    // 12 becomes "12.0", while "12.5" and an exponent form such as "1e+20" stay as they are.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

double r3(double v) { return AILook::roundedDecimals(v, 3); }

// Keeps the request and its target alive across the scan, the frame reading and the final answer.
// The target is set first, and the request is moved in only once the target is known to be good.
struct ShotsState {
    LookRequest request;
    AILookTarget target;
};

// The empty timeline is static so that the returned reference stays valid when no project is open.
const TimelineState& timelineOf(const LookRequest& request) {
    static const TimelineState empty;
    return request.project ? request.project->state() : empty;
}

// The video the call names, the question to ask first, or a refusal (thrown).
AILookTarget::Resolution shotsTarget(const LookRequest& request, const std::string& mode) {
    const AIToolArguments& arguments = request.arguments;
    // A file wins over clip_id when both are passed.
    if (const auto file = arguments.string("file")) {
        auto resolved = AILook::resolveFile(*file, request);
        // The result holds either a path or a permission question; the question is handed back as
        // the answer to the call.
        if (auto* ask = std::get_if<AIToolResult>(&resolved)) return std::move(*ask);
        const std::filesystem::path url = std::get<std::filesystem::path>(resolved);
        if (isStillImageExtension(url))
            throw AIToolError(url.filename().string() + " has no moving picture to split into shots; look at it "
                                                        "without shots.");
        AILookTarget target;
        target.url = url;
        // A missing source_out leaves the range open, and it is cut to the file's length later in
        // answerPage. A source_out before source_in gives an empty range: 30 and 10 become 30 to
        // 30.
        target.rangeStart = std::max(arguments.number("source_in").value_or(0), 0.0);
        target.rangeEnd = std::max(target.rangeStart,
                                   arguments.number("source_out").value_or(std::numeric_limits<double>::max()));
        return target;
    }
    const auto clipID = arguments.string("clip_id");
    if (!clipID) throw AIToolError("With " + mode + "=true pass file (a video) or clip_id.");
    const TimelineState& timeline = timelineOf(request);
    EditClip clip = AILook::resolveClip(*clipID, timeline);
    if (clip.isAudioOnly || clip.isStillImage())
        throw AIToolError(AILook::clipFileStem(clip) + " has no moving picture to split into shots; look at it "
                                                       "without shots.");
    AILookTarget target;
    // A source that does not convert from a file URL is taken as a plain path.
    target.url = FileURL::toPath(clip.sourceURL.get()).value_or(std::filesystem::path(clip.sourceURL.get()));
    // Only the part of the source that the clip uses is searched: a start of 5 and a source
    // duration of 10 give 5 to 15. source_in and source_out of the call are not read for a clip.
    target.rangeStart = clip.sourceStart;
    target.rangeEnd = clip.sourceStart + clip.sourceDuration;
    // Moved last, because the lines above still read from the clip.
    target.clip = std::move(clip);
    return target;
}

std::string lookedAt(const AILookTarget& target, const LookRequest& request) {
    if (target.clip) return AILook::clipLabel(*target.clip, timelineOf(request));
    if (request.services.workspace) return request.services.workspace->displayPath(target.url, request.context);
    return target.url.string();
}

// File seconds of a clip target as timeline seconds.
double onTimeline(const AILookTarget& target, double fileSeconds) {
    if (!target.clip) return fileSeconds;
    const EditClip& c = *target.clip;
    // With a clip placed at 20, source start 5 and speed 2, file second 9 is timeline second 20 +
    // (9 - 5) / 2 = 22. The floor on the speed prevents a division by zero.
    return c.timelineStart + (fileSeconds - c.sourceStart) / std::max(c.speed, 0.05);
}

// The middle frames that could be read, each with its description, made on the analysis queue.
struct MiddleFrames {
    // The two lists run in step: a description belongs to the frame at the same index.
    std::vector<SampledFrame> frames;
    std::vector<JSONValue> descriptions;
};

// Picks the page on the main thread, reads its middle frames on the analysis queue and writes the
// answer back on the main thread. It throws AIToolError when the page is empty, so the caller must
// catch it and pass it to `done`.
void answerPage(std::shared_ptr<ShotsState> state, const AIShotScan::Result& result) {
    LookRequest& request = state->request;
    const AILookTarget& target = state->target;
    // The end is cut to the file first and the start to that end, so the range can never be
    // inverted. For a 60 s file, 70 to 80 becomes 60 to 60.
    const double hi = std::min(result.duration, target.rangeEnd);
    const double lo = std::min(target.rangeStart, hi);
    const auto shots = AIShotDetector::trim(result.shots, lo, hi);
    std::optional<double> from = request.arguments.number("from");
    // The reverse of onTimeline, since `from` for a clip is in timeline seconds while shots are in
    // file seconds. With the clip placed at 20, source start 5 and speed 2, a `from` of 22 becomes
    // 5 + 2 * 2 = 9.
    if (from && target.clip) from = target.clip->sourceStart + (*from - target.clip->timelineStart) * target.clip->speed;
    const auto page = AIShotDetector::page(shots, from, kPageSize);
    if (page.shots.empty()) throw AIToolError("There are no shots after " + secondsText(from.value_or(0)) + " s.");

    std::vector<double> middles;
    // A shot from 4 to 10 is shown by its frame at 7.
    for (const auto& [number, shot] : page.shots) middles.push_back((shot.start + shot.end) / 2);
    runThen(
        MediaRead::analysis(),
        [url = target.url, middles] {
            MiddleFrames middle;
            FrameGenerator generator(url, FrameGeneratorSettings::shotMiddles());
            // A middle that cannot be read is skipped, so there may be fewer frames than shots on
            // the page.
            for (double t : middles)
                if (auto image = generator.image(std::max(t, 0.0))) {
                    // Described before the next line moves the picture away.
                    middle.descriptions.push_back(AIFrameDescription::describePicture(*image, t));
                    middle.frames.push_back({t, std::move(*image)});
                }
            return middle;
        },
        [state, page, shotCount = shots.size()](MiddleFrames middle) {
            LookRequest& request = state->request;
            const AILookTarget& target = state->target;
            // Frames are matched to shots by time, because a skipped frame puts the indexes out of
            // step. The time compared is the requested middle, not one reported by the reader.
            auto isMiddleOf = [](const AIShotDetector::Shot& shot, double time) {
                return std::abs((shot.start + shot.end) / 2 - time) <= 0.001;
            };
            JSONValue::Array entries;
            std::vector<std::string> captions;
            for (const auto& [number, shot] : page.shots) {
                JSONValue::Object entry;
                entry["shot"] = number;
                entry["start"] = r3(onTimeline(target, shot.start));
                entry["end"] = r3(onTimeline(target, shot.end));
                if (target.clip) {
                    // Start and end above are timeline seconds for a clip, so the file's own
                    // seconds are added beside them.
                    entry["source_in"] = r3(shot.start);
                    entry["source_out"] = r3(shot.end);
                }
                // The middle frame's description adds its keys but never replaces the shot's own.
                for (std::size_t f = 0; f < middle.frames.size(); ++f) {
                    if (!isMiddleOf(shot, middle.frames[f].time)) continue;
                    if (const JSONValue::Object* description = middle.descriptions[f].objectValue())
                        for (const auto& [key, value] : *description)
                            if (key != "time" && !entry.contains(key)) entry[key] = value;
                    break;
                }
                // Every shot on the page gets a caption, even one whose frame is missing, so that
                // captions and page.shots share their indexes below.
                captions.push_back(LookShotsMode::caption(number, r3(onTimeline(target, shot.start))));
                entries.push_back(JSONValue(std::move(entry)));
            }
            // Each picture on the sheet carries the caption of the first shot whose middle it is.
            std::vector<SampledFrame> pictures;
            std::vector<std::string> labels;
            for (const SampledFrame& frame : middle.frames)
                for (std::size_t k = 0; k < page.shots.size(); ++k)
                    if (isMiddleOf(page.shots[k].second, frame.time)) {
                        // Picture and label are added together and the search stops, so each frame
                        // appears once on the sheet and the lists stay in step.
                        pictures.push_back(frame);
                        labels.push_back(captions[k]);
                        break;
                    }
            JSONValue::Object answer;
            answer["looked_at"] = lookedAt(target, request);
            // Counts the shots in the whole trimmed range, not just those on this page.
            answer["shot_count"] = double(shotCount);
            answer["shots"] = JSONValue(std::move(entries));
            answer["note"] = std::string("Each shot is described from its middle frame. Times are ") +
                                            (target.clip ? "timeline seconds (split_clip there to cut the clip into its "
                                                           "shots); source_in / source_out are the file's."
                                                         : "seconds in the file (use them as source_in / source_out in "
                                                           "add_clips).");
            // Given in the unit that `from` is read in, so the caller can pass it straight back
            // for the next page. It is absent when no page follows.
            if (page.nextStart) answer["next_from"] = r3(onTimeline(target, *page.nextStart));
            request.done(drawContactSheet(std::move(answer), pictures, labels, request.size, request.includeImage));
        });
}

}  // namespace

std::string LookShotsMode::caption(int number, double start) {
    // The start exactly as printf's "%.1f" writes it, without the locale.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, start, std::chars_format::fixed, 1);
    // If the number does not fit the buffer, the range is empty and no unwritten characters are
    // read.
    return "#" + std::to_string(number) + " " + std::string(buffer, error == std::errc() ? end : buffer) + "s";
}

void LookShotsMode::run(LookRequest request) {
    // The request stays in the local variable until the target is settled, because both early
    // returns still call its `done`.
    auto state = std::make_shared<ShotsState>();
    try {
        auto resolution = shotsTarget(request, "shots");
        if (auto* ask = std::get_if<AIToolResult>(&resolution)) return request.done(std::move(*ask));
        state->target = std::get<AILookTarget>(std::move(resolution));
    } catch (const AIToolError& error) {
        return request.done(error);
    }
    state->request = std::move(request);
    // The callback holds copies of the state and the services, so it does not depend on this
    // object still existing.
    AIShotScan::result(state->target.url, kScanWaitSeconds, [state, services = services_](AIShotScan::Outcome outcome) {
        LookRequest& request = state->request;
        const std::filesystem::path url = state->target.url;
        // The callback needs its own try: the one in run covers only the target, and answerPage
        // throws for an empty page.
        try {
            if (auto* failure = std::get_if<std::string>(&outcome)) throw AIToolError(*failure);
            if (auto* result = std::get_if<AIShotScan::Result>(&outcome)) return answerPage(state, *result);
            // Neither a failure nor a result came back, so a scan that is still known as a job is
            // offered for polling.
            if (services.jobs)
                if (auto job = AIShotScan::job(url, *services.jobs, request.context))
                    return request.done(AIToolResult::ok(JSONValue::object(
                        {{"job_id", job->id},
                         {"status", "running"},
                         {"next_step", "Orvik is going through every frame of this video to find its shots; long "
                                       "videos take a while. Call get_job with this job_id and wait_seconds 30 until "
                                       "the status is done, then call look again with the same arguments (it answers "
                                       "at once then)."}})));
            // With no job to name, a result may still have reached the cache in the meantime; it
            // is answered like a direct one.
            if (auto cached = AIShotScan::cachedResult(url)) return answerPage(state, *cached);
        } catch (const AIToolError& error) {
            return request.done(error);
        }
        // Why the file gave no shots, found off the main thread (it opens the file).
        runThen(
            MediaRead::analysis(), [url] { return unreadablePictureMessage(url); },
            [state, url](std::optional<std::string> message) {
                // When the diagnosis has nothing to say, a general sentence is used, so the call
                // still ends with an answer.
                state->request.done(AIToolError(
                    message.value_or("Orvik could not find the shots in " + url.filename().string() + ".")));
            });
    });
}

}  // namespace tavlen
